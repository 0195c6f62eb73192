// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef COMBO_STYLE_H
#define COMBO_STYLE_H

#include <QProxyStyle>

// Paints the rows of a combo box's menu-like popup: a white row, a very light
// grey row under the pointer, and the text centred; on a StyledComboBox whose
// list the keyboard is moving through, a blue ring inside the current row.
// Everything else is left to the application's style.
class ComboStyle : public QProxyStyle
{
public:
    ComboStyle();
    ~ComboStyle() override;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;

private:
    Q_DISABLE_COPY(ComboStyle)
};

#endif // COMBO_STYLE_H
