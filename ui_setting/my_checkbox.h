// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MY_CHECKBOX_H
#define MY_CHECKBOX_H

#include <QCheckBox>

// A check box whose indicator is drawn from the embedded icon images. The look
// is set in the constructor, so every form that promotes a QCheckBox to this
// class gets it without further code.
class MyCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit MyCheckBox(QWidget* parent = nullptr);
    explicit MyCheckBox(const QString& text, QWidget* parent = nullptr);
    ~MyCheckBox() override;

    void init_style();

private:
    Q_DISABLE_COPY(MyCheckBox)
};

#endif // MY_CHECKBOX_H
