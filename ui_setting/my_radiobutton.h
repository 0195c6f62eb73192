// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MY_RADIOBUTTON_H
#define MY_RADIOBUTTON_H

#include <QRadioButton>

// A radio button whose indicator is drawn from the embedded icon images.
class MyRadioButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit MyRadioButton(QWidget* parent = nullptr);
    ~MyRadioButton() override;

private:
    Q_DISABLE_COPY(MyRadioButton)
};

#endif // MY_RADIOBUTTON_H
