// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef STYLED_COMBOBOX_H
#define STYLED_COMBOBOX_H

#include <QComboBox>

// A flat light-grey combo box with an image arrow whose drop-down list is a
// menu-like popup painted by ComboStyle.
class StyledComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit StyledComboBox(QWidget* parent = nullptr);
    ~StyledComboBox() override;

private:
    Q_DISABLE_COPY(StyledComboBox)
};

#endif // STYLED_COMBOBOX_H
