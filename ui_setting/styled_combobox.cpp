// SPDX-License-Identifier: GPL-2.0-or-later
#include "styled_combobox.h"

#include "combo_style.h"

namespace
{
// "combobox-popup:1" makes the popup a menu-like list whose rows are drawn as
// CE_MenuItem, which is what ComboStyle paints.
const char* const kComboBoxStyle =
    "QComboBox{border:none;background:#F5F5F5;color:black;border-radius:3px;combobox-popup:1;}"
    "QComboBox::drop-down{border:none; width:30px;}"
    "QComboBox::down-arrow{image:url(:/icons/icons/pull_down.png);width:16px; height:16px;}"
    "QComboBox::down-arrow:disabled{image:url(:/icons/icons/pull_down_disabled.png);}"
    "QComboBox::disabled{color:gray;}"
    "QComboBox::down-arrow:pressed {image:url(:/icons/icons/pull_down.png);}"
    "QAbstractItemView{background-color: white; border:1px solid white; border-radius:3px;}";
} // namespace

StyledComboBox::StyledComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setStyleSheet(QString::fromLatin1(kComboBoxStyle));
    // setStyle() does not take ownership; the combo box owns its style as a
    // child object, so the style lives exactly as long as the combo box. The
    // style sheet stays in force and falls back to this style for the popup
    // rows, which the sheet does not style.
    auto* style = new ComboStyle;
    style->setParent(this);
    setStyle(style);
}

StyledComboBox::~StyledComboBox() = default;
