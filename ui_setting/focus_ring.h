// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FOCUS_RING_H
#define FOCUS_RING_H

#include <QPointer>
#include <QWidget>

// The ring itself: a child of the window, above every other child, that
// ignores the mouse and draws a 2-pixel #0076FF ring over its whole area.
class FocusRing : public QWidget
{
    Q_OBJECT

public:
    explicit FocusRing(QWidget* window);

    // The part of `control` that the ring encloses, in the control's own
    // coordinates: the indicator and text of a check box or radio button
    // (with a little room after the text), the whole widget for anything
    // else.
    static QRect markedArea(const QWidget* control);

    // Places the ring around `control`, as far as the widgets holding it
    // show it; hides it for null or for a control that cannot be seen.
    void follow(const QWidget* control);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Q_DISABLE_COPY(FocusRing)
};

// Shows keyboard users where they are in a window of the guide. The
// application's style sheet removes the toolkit's dotted focus rectangle, so
// a FocusRing is drawn around the control that has the focus: around the
// indicator and text of a check box or radio button, around the whole of a
// push button or combo box. The ring follows the focus only while the user
// works with the keyboard: a key press shows it, a mouse press hides it, so
// the guide looks as before to a user who only clicks. The ring is made at
// the first key press; until then the window has no child of it.
//
// The tracker also makes Enter and Return press the focused push button,
// shown pressed for a moment as a click would be: a ring around a button
// promises that Enter acts on that button, not on some other default button.
//
// Not a child of the window: its owner deletes it.
class FocusTracker : public QObject
{
    Q_OBJECT

public:
    explicit FocusTracker(QWidget* window);
    ~FocusTracker() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inWindow(const QObject* object) const;
    // Places the ring around the window's focused control, or hides it.
    void follow();

    QWidget* m_window;
    QPointer<FocusRing> m_ring;
    bool m_keyboard;

    Q_DISABLE_COPY(FocusTracker)
};

#endif // FOCUS_RING_H
