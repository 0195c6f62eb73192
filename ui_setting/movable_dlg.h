// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MOVABLE_DLG_H
#define MOVABLE_DLG_H

#include <QDialog>
#include <QPoint>

#include <memory>

class QFrame;
class X11WindowWatch;

// A dialog that the user moves by dragging anywhere on its empty surface and
// that draws its own rounded background with a thin grey border. A derived
// dialog makes itself frameless and translucent, builds its content and calls
// add_bg() last in its constructor.
//
// A drag with the left button is handed to the platform's own window move
// where it has one (a window manager that moves windows on request, every
// Wayland compositor); otherwise the dialog follows the pointer itself.
//
// On X11 without a compositing manager a translucent window's transparent
// pixels show black, so there the window is clipped to its rounded shape
// instead (a window mask) and its corners are painted opaque; the dialog
// switches between the two when a compositing manager comes or goes.
class MovableDlg : public QDialog
{
public:
    explicit MovableDlg(QWidget* parent = nullptr);
    ~MovableDlg() override;

    // Grows the dialog by 3 pixels on every side for the border, fixes its
    // size, and shifts every existing child widget onto the inner panel.
    void add_bg();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow_pointer(const QPoint& globalPos);
    void end_drag();
    // Masks the window to its rounded shape where nothing blends its
    // translucent corners, and lifts the mask where something does.
    void update_corners();

    // Global pointer position at the last press or move of a drag; -1 when
    // no drag that the dialog follows itself is in progress.
    int m_lastX;
    int m_lastY;
    // Whether such a drag is in progress. Not told by m_lastX: on a screen
    // left of or above the origin a real position is negative too.
    bool m_dragging;
    // Pointer position at the press relative to the window's frame corner,
    // which stays under the pointer at that distance during the drag.
    QPoint m_pressOffset;
    // The inner background panel; a child widget, deleted by the dialog.
    QFrame* m_bg;
    // Whether the window is masked to its shape and paints its corners.
    bool m_maskedCorners;
    // Whether the Escape key now being delivered to the window was first
    // offered to an open popup.
    bool m_escapeForPopup;
    // The window's true position and the compositing manager, on X11 only.
    std::unique_ptr<X11WindowWatch> m_x11;

    Q_DISABLE_COPY(MovableDlg)
};

#endif // MOVABLE_DLG_H
