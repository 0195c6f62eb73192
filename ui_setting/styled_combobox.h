// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef STYLED_COMBOBOX_H
#define STYLED_COMBOBOX_H

#include <QComboBox>
#include <QPoint>

// A flat light-grey combo box with an image arrow whose drop-down list is a
// menu-like popup painted by ComboStyle.
//
// For screen readers it is named by its label and offers its shown item as
// its value and text; a change of the item while the list is closed moves
// the accessible focus to that item of the list, which readers announce (the
// toolkit's own change events carry no text that they speak).
class StyledComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit StyledComboBox(QWidget* parent = nullptr);
    ~StyledComboBox() override;

    // True while the keyboard moves through the open list: ComboStyle then
    // marks the current row so that the user sees where the arrows went. A
    // pointer moving over the list clears it, and the rows look as for a
    // mouse user.
    bool keyboardInPopup() const { return m_keyboardInPopup; }

    void showPopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setKeyboardInPopup(bool keyboard);
    void currentChanged(int index);

    bool m_keyboardInPopup;
    // Where the pointer was when the list opened or last moved over it: a
    // move event without a real move (the list appearing under a resting
    // pointer) is no turn to the mouse.
    QPoint m_pointer;

    Q_DISABLE_COPY(StyledComboBox)
};

#endif // STYLED_COMBOBOX_H
