// SPDX-License-Identifier: GPL-2.0-or-later
#include "focus_ring.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace
{
// The guide's accent colour, as on the current step's label.
const QRgb kRingColour = 0x0076FF;
const int kRingWidth = 2;
// One pixel of background between the control and the ring, so that the ring
// stays visible around the blue 下一步 button too.
const int kRingGap = 1;
const int kOutset = kRingGap + kRingWidth;
const qreal kRingRadius = 6.0;
// Between the end of a check box's or radio button's text and the ring, which
// the ring's outset leaves on the other sides.
const int kTextRoom = 2;

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

bool isEnter(const QKeyEvent* key)
{
    const bool enterKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    return enterKey && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
} // namespace

FocusRing::FocusRing(QWidget* window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("focus_ring"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

FocusTracker::FocusTracker(QWidget* window)
    : m_window(window)
    , m_keyboard(false)
{
    // Focus, key and mouse events go to the window's controls, not to the
    // window: watch them all where they pass, in the application.
    qApp->installEventFilter(this);
}

FocusTracker::~FocusTracker()
{
    qApp->removeEventFilter(this);
}

QRect FocusRing::markedArea(const QWidget* control)
{
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control)) {
        // Indicator, spacing and text are laid out from the leading edge; a
        // form or layout that makes the button wider leaves the rest empty.
        // The text ends where the size hint does: leave it a little room.
        const int width = qMin(control->sizeHint().width(), control->width()) + kTextRoom;
        const int x = control->layoutDirection() == Qt::RightToLeft ? control->width() - width : 0;
        return QRect(x, 0, width, control->height());
    }
    return control->rect();
}

bool FocusTracker::inWindow(const QObject* object) const
{
    return object != m_ring && object->isWidgetType() && static_cast<const QWidget*>(object)->window() == m_window;
}

bool FocusTracker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (inWindow(watched)) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (isModifierKey(key->key()))
                break;
            m_keyboard = true;
            // The first receiver of a key event is the focused control.
            auto* button = qobject_cast<QPushButton*>(watched);
            if (button && button->hasFocus() && isEnter(key)) {
                follow();
                if (button->isEnabled())
                    button->animateClick();
                return true;
            }
            follow();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (inWindow(watched)) {
            m_keyboard = false;
            follow();
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        if (inWindow(watched))
            follow();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusTracker::follow()
{
    QWidget* control = QApplication::focusWidget();
    const bool shown = m_keyboard && control && control != m_window && control->window() == m_window;
    if (!shown) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    if (!m_ring)
        m_ring = new FocusRing(m_window); // owned by the window from here on
    m_ring->follow(control);
}

void FocusRing::follow(const QWidget* control)
{
    if (!control || !control->isVisible()) {
        hide();
        return;
    }
    QWidget* window = parentWidget();
    const QRect area = markedArea(control);
    QRect shown(control->mapTo(window, area.topLeft()), area.size());
    // Only around what can be seen: a page cuts off a control that runs
    // over its edge.
    for (const QWidget* ancestor = control->parentWidget(); ancestor && ancestor != window;
         ancestor = ancestor->parentWidget())
        shown &= QRect(ancestor->mapTo(window, QPoint(0, 0)), ancestor->size());
    if (shown.isEmpty()) {
        hide();
        return;
    }
    const QRect ring = shown.adjusted(-kOutset, -kOutset, kOutset, kOutset) & window->rect();
    if (geometry() != ring)
        setGeometry(ring);
    raise();
    show();
}

void FocusRing::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(kRingColour), kRingWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path: inset by half its width so that the
    // whole ring lies inside this widget.
    const qreal half = kRingWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kRingRadius, kRingRadius);
}
