// SPDX-License-Identifier: GPL-2.0-or-later
#include "movable_dlg.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMargins>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

#include "x11_window_watch.h"

namespace
{
const int kBorder = 3;
const char* const kPanelStyle = "background-color:#ECECEC;border-radius:6px;";
const char* const kBorderStyle = "background-color:#c9c9c9;border-radius:6px;";
// The border frame's colour and corner radius, for the masked window.
const QColor kBorderColor(0xc9, 0xc9, 0xc9);
const qreal kCornerRadius = 6;

// The window's rounded outline as whole pixels: those whose centre lies in
// the rounded rectangle that the border frame fills.
QRegion RoundedRegion(const QRect& rect)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), kCornerRadius, kCornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}
} // namespace

MovableDlg::MovableDlg(QWidget* parent)
    : QDialog(parent)
    , m_lastX(-1)
    , m_lastY(-1)
    , m_dragging(false)
    , m_bg(nullptr)
    , m_maskedCorners(false)
    , m_escapeForPopup(false)
{
    if (X11WindowWatch::isX11())
        m_x11.reset(new X11WindowWatch(this, [this]() { update_corners(); }));
}

MovableDlg::~MovableDlg() = default;

void MovableDlg::add_bg()
{
    const int width = this->width();
    const int height = this->height();
    setFixedSize(width + 2 * kBorder, height + 2 * kBorder);

    m_bg = new QFrame(this);
    m_bg->lower();
    m_bg->setStyleSheet(QString::fromLatin1(kPanelStyle));
    m_bg->resize(width, height);

    // Every child that exists now, hidden pages and the panel included, keeps
    // its place on the panel; widgets created later are placed by their owner.
    const QObjectList children = this->children();
    for (QObject* child : children) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->move(widget->x() + kBorder, widget->y() + kBorder);
        }
    }

    auto* border = new QFrame(this);
    border->lower();
    border->setStyleSheet(QString::fromLatin1(kBorderStyle));
    border->resize(width + 2 * kBorder, height + 2 * kBorder);
    border->move(0, 0);

    update_corners();
}

void MovableDlg::update_corners()
{
    // The toolkit gives a translucent window a visual with alpha whether or
    // not anything blends it; only a compositing manager does. Without one,
    // the outer frame's rounded corners would stand on black. Clipping the
    // window to whole pixels of its outline and painting those pixels with
    // the border colour leaves nothing dark: the desktop shows beyond the
    // outline, grey within it.
    const bool mask = testAttribute(Qt::WA_TranslucentBackground) && !X11WindowWatch::compositing();
    if (mask)
        setMask(RoundedRegion(rect()));
    else if (m_maskedCorners)
        clearMask();
    m_maskedCorners = mask;
    update();
}

// Any button starts and ends a drag; presses on children that handle them
// (buttons, check boxes, combo boxes) never reach the dialog.
void MovableDlg::mousePressEvent(QMouseEvent* event)
{
    m_lastX = event->globalPos().x();
    m_lastY = event->globalPos().y();
    m_dragging = true;

    // The offset comes from the event itself: the pointer within the dialog
    // (delivered with the press, whichever child it was pressed on first)
    // plus the frame's left and top margins, so that the window follows the
    // pointer absolutely and never by steps from a position that a move
    // requested a moment ago may not have reached yet.
    QWindow* window = windowHandle();
    const QMargins frame = window ? window->frameMargins() : QMargins();
    m_pressOffset = event->pos() + QPoint(frame.left(), frame.top());

    // The platform's own move: under Wayland the only way to move a window at
    // all, under X11 the window manager's move. Platforms run it with the
    // primary button only, starting from where the toolkit believes the
    // pointer is; on X11 the X11WindowWatch keeps that belief true under a
    // reparenting window manager too (under openbox it used to be stale until
    // the first move, and the window jumped). Once the platform has taken the
    // pointer, the release no longer comes here.
    if (event->button() == Qt::LeftButton && window && window->startSystemMove())
        end_drag();
}

void MovableDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        return;
    }
    follow_pointer(event->globalPos());
}

void MovableDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        return;
    }
    follow_pointer(event->globalPos());
    end_drag();
}

void MovableDlg::end_drag()
{
    m_dragging = false;
    m_lastX = -1;
    m_lastY = -1;
}

void MovableDlg::paintEvent(QPaintEvent* /*event*/)
{
    // The background is drawn by the frames of add_bg(); with a translucent
    // window everything else stays transparent, unless the window is masked
    // because nothing would blend it.
    if (m_maskedCorners) {
        QPainter painter(this);
        painter.fillRect(rect(), kBorderColor);
    }
}

void MovableDlg::showEvent(QShowEvent* event)
{
    // The window exists from the first show on; installing again only moves
    // the filter to the front.
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
    QDialog::showEvent(event);
}

bool MovableDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in an open popup closes only the popup. Where the popup does not
    // take the keyboard itself (on Wayland the key comes to this window, not
    // to the popup's surface) the toolkit offers the key to the popup first,
    // as a shortcut override, and the popup closes right then; the key press
    // that follows would find no popup and close the dialog. That press is
    // dropped here. Where the popup takes the keyboard (X11) the key never
    // comes here while it is open.
    if (watched == windowHandle()) {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Cancel) && QApplication::activePopupWidget())
                m_escapeForPopup = true;
        } else if (event->type() == QEvent::KeyPress) {
            const bool forPopup = m_escapeForPopup;
            m_escapeForPopup = false;
            auto* key = static_cast<QKeyEvent*>(event);
            if (forPopup && key->matches(QKeySequence::Cancel) && !QApplication::activePopupWidget())
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MovableDlg::follow_pointer(const QPoint& globalPos)
{
    m_lastX = globalPos.x();
    m_lastY = globalPos.y();
    // Absolute, not by steps from pos(): a position that lags behind, or is
    // wrong altogether, cannot add up to a jump.
    move(globalPos - m_pressOffset);
}
