// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FOCUS_RING_H
#define FOCUS_RING_H

#include <QWidget>

// Shows keyboard users where they are in a window of the guide. The
// application's style sheet removes the toolkit's dotted focus rectangle, so
// this widget, a child of the window that lies above every other child, draws
// a 2-pixel #0076FF ring around the control that has the focus: around the
// indicator and text of a check box or radio button, around the whole of a
// push button or combo box. The ring follows the focus only while the user
// works with the keyboard: a key press shows it, a mouse press hides it, so
// the guide looks as before to a user who only clicks.
//
// The ring also makes Enter and Return press the focused push button, shown
// pressed for a moment as a click would be: a ring around a button promises
// that Enter acts on that button, not on some other default button.
class FocusRing : public QWidget
{
    Q_OBJECT

public:
    // Watches `window`, which becomes the ring's parent and owner.
    explicit FocusRing(QWidget* window);
    ~FocusRing() override;

    // The part of `control` that the ring encloses, in the control's own
    // coordinates: the indicator and text of a check box or radio button
    // (with a little room after the text), the whole widget for anything
    // else.
    static QRect markedArea(const QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool inWindow(const QObject* object) const;
    // Places the ring around the window's focused control, or hides it.
    void follow();

    QWidget* m_window;
    bool m_keyboard;

    Q_DISABLE_COPY(FocusRing)
};

#endif // FOCUS_RING_H
