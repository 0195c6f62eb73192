// SPDX-License-Identifier: GPL-2.0-or-later
#include "combo_style.h"

#include <QComboBox>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace
{
const QRgb kRowSelected = 0xF6F6F6;
const QRgb kRowNormal = 0xFFFFFF;

// A menu item belongs to a combo box popup when it is drawn for the combo box
// itself (the popup's delegate passes the combo box) or when the toolkit has
// marked the style object as a popup item.
bool isComboPopupItem(const QStyleOption* option, const QWidget* widget)
{
    if (qobject_cast<const QComboBox*>(widget)) {
        return true;
    }
    return option->styleObject && option->styleObject->property("_q_isComboBoxPopupItem").toBool();
}
} // namespace

ComboStyle::ComboStyle()
    : QProxyStyle()
{
}

ComboStyle::~ComboStyle() = default;

void ComboStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element != CE_MenuItem) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }

    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item) {
        return;
    }

    if (!isComboPopupItem(option, widget)) {
        QProxyStyle::drawControl(CE_MenuItem, option, painter, widget);
        return;
    }

    const bool selected = item->state & State_Selected;
    const QColor background(selected ? kRowSelected : kRowNormal);
    painter->fillRect(item->rect.adjusted(0, 0, -1, 0), QBrush(background));

    if (item->text.isEmpty()) {
        return;
    }

    painter->save();
    painter->setPen(
        item->palette.color(QPalette::Current, selected ? QPalette::HighlightedText : QPalette::ButtonText));
    painter->setFont(item->font);
    painter->drawText(item->rect,
        Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip | Qt::TextShowMnemonic, item->text);
    painter->restore();
}
