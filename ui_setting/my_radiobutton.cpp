// SPDX-License-Identifier: GPL-2.0-or-later
#include "my_radiobutton.h"

namespace
{
// No rule for the disabled state: a disabled radio button keeps the image of
// its checked or unchecked state.
const char* const kRadioButtonStyle =
    "QRadioButton{spacing:5px;}"
    "QRadioButton:indicator{width:18px; height:18px;}"
    "QRadioButton:indicator:unchecked{image:url(:/icons/icons/radio.png);}"
    "QRadioButton::indicator:checked{ image:url(:/icons/icons/radio_checked.png);}";
} // namespace

MyRadioButton::MyRadioButton(QWidget* parent)
    : QRadioButton(parent)
{
    setStyleSheet(QString::fromLatin1(kRadioButtonStyle));
}

MyRadioButton::~MyRadioButton() = default;
