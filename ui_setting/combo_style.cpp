// SPDX-License-Identifier: GPL-2.0-or-later
#include "combo_style.h"

#include <QComboBox>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include "styled_combobox.h"

namespace
{
const QRgb kRowSelected = 0xF6F6F6;
const QRgb kRowNormal = 0xFFFFFF;
// The focus ring's colour: 4.2:1 against the white rows, 3.9:1 against the
// light selected row, where the row colours alone differ by 1.08:1.
const QRgb kKeyboardRowMarker = 0x0076FF;
const int kKeyboardRowMarkerWidth = 2;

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
    const QRect backgroundRect = item->rect.adjusted(0, 0, -1, 0);
    painter->fillRect(backgroundRect, QBrush(background));

    // The row that the arrow keys reached carries a ring inside its
    // background; a row under the pointer does not.
    const auto* combo = qobject_cast<const StyledComboBox*>(widget);
    if (selected && combo && combo->keyboardInPopup()) {
        const QRect r = backgroundRect;
        const int w = qMin(kKeyboardRowMarkerWidth, qMin(r.width(), r.height()) / 2);
        const QColor marker(kKeyboardRowMarker);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), w), marker);
        painter->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), marker);
        painter->fillRect(QRect(r.left(), r.top(), w, r.height()), marker);
        painter->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), marker);
    }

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
