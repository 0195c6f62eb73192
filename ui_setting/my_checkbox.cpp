// SPDX-License-Identifier: GPL-2.0-or-later
#include "my_checkbox.h"

namespace
{
// The disabled rule comes after the checked rule and weighs the same, so a disabled box shows the
// disabled image whether it is checked or not, and its text turns grey.
const char* const kCheckBoxStyle =
    "QCheckBox{spacing:5px;}"
    "QCheckBox:indicator{width:18px; height:18px;}"
    "QCheckBox:indicator:unchecked{image:url(:/icons/icons/checkbox.png);}"
    "QCheckBox::indicator:checked{ image:url(:/icons/icons/checkbox_checked.png);}"
    "QCheckBox::indicator:disabled{ image:url(:/icons/icons/checkbox_disabled.png);}"
    "QCheckBox::disabled{color:gray}";
} // namespace

MyCheckBox::MyCheckBox(QWidget* parent)
    : QCheckBox(parent)
{
    init_style();
}

MyCheckBox::MyCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
    init_style();
}

MyCheckBox::~MyCheckBox() = default;

void MyCheckBox::init_style()
{
    // Replaces any style sheet the box had of its own; both constructors call this.
    setStyleSheet(QString::fromLatin1(kCheckBoxStyle));
}
