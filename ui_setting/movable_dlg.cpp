// SPDX-License-Identifier: GPL-2.0-or-later
#include "movable_dlg.h"

#include <QFrame>
#include <QMouseEvent>

namespace
{
const int kBorder = 3;
const char* const kPanelStyle = "background-color:#ECECEC;border-radius:6px;";
const char* const kBorderStyle = "background-color:#c9c9c9;border-radius:6px;";
} // namespace

MovableDlg::MovableDlg(QWidget* parent)
    : QDialog(parent)
    , m_lastX(-1)
    , m_lastY(-1)
    , m_bg(nullptr)
{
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
}

// Any button starts and ends a drag; presses on children that handle them
// (buttons, check boxes, combo boxes) never reach the dialog.
void MovableDlg::mousePressEvent(QMouseEvent* event)
{
    m_lastX = event->globalPos().x();
    m_lastY = event->globalPos().y();
}

void MovableDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (m_lastX < 0) {
        return;
    }
    follow_pointer(event->globalPos());
}

void MovableDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_lastX < 0) {
        return;
    }
    follow_pointer(event->globalPos());
    m_lastX = -1;
    m_lastY = -1;
}

void MovableDlg::paintEvent(QPaintEvent* /*event*/)
{
    // The background is drawn by the frames of add_bg(); with a translucent
    // window everything else stays transparent.
}

void MovableDlg::follow_pointer(const QPoint& globalPos)
{
    const int dx = globalPos.x() - m_lastX;
    const int dy = globalPos.y() - m_lastY;
    m_lastX = globalPos.x();
    m_lastY = globalPos.y();
    move(x() + dx, y() + dy);
}
