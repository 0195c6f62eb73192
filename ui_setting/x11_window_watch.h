// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef X11_WINDOW_WATCH_H
#define X11_WINDOW_WATCH_H

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <functional>

// Watches one top-level window on X11 for two things the toolkit does not
// keep right on its own:
//
// Where the window is. The toolkit learns a top-level window's position from
// ConfigureNotify events: a real one carries a position relative to the
// parent, so it asks the server for the position on the root, and a
// synthetic one (which the window manager sends after moving its frame)
// carries the root position itself. A reparenting window manager such as
// openbox can leave that wrong: the toolkit handles the ConfigureNotify of
// its own placement late, after openbox has already put the window into a
// frame still at the root's origin, so the position it asks for is the
// frame's (0, 0) + (0, 0); openbox then moves the frame to where the window
// asked to be and sends nothing, since for the window nothing moved. The
// toolkit then believes the window stands at the screen's corner until
// something else moves it, and every popup, opened at a position mapped to
// the screen, appears away from its box. The watch follows the frame that
// holds the window and, whenever the frame moves or the window is
// reparented, mapped or configured, asks the server where the window is and
// tells the toolkit through the synthetic ConfigureNotify that the window
// manager should have sent.
//
// Whether a compositing manager runs (the owner of the _NET_WM_CM_Sn
// selection, which the toolkit tracks itself), calling back when that
// changes.
//
// Does nothing on other platforms. Not a QObject: its owner deletes it.
class X11WindowWatch : public QAbstractNativeEventFilter
{
public:
    // `compositingChanged` is called, through the event loop, after the
    // compositing manager came or went; `window` must outlive the watch.
    X11WindowWatch(QWidget* window, std::function<void()> compositingChanged);
    ~X11WindowWatch() override;

    // Whether this process talks to an X server at all.
    static bool isX11();
    // Whether a compositing manager runs on the window's screen; true off
    // X11, where the platform always blends translucent windows.
    static bool compositing();

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

private:
    // Starts watching the window's frame, the ancestor that is a child of
    // the root, so that moves of the frame are heard; none without a
    // reparenting window manager.
    void watchFrame(quint32 window);
    // Asks the server where the window is on the root and tells the toolkit.
    void syncPosition(quint32 window) const;
    void checkCompositing();

    QPointer<QWidget> m_window;
    std::function<void()> m_compositingChanged;
    quint32 m_root;
    quint32 m_frame;
    bool m_compositing;
    bool m_checkQueued;

    Q_DISABLE_COPY(X11WindowWatch)
};

#endif // X11_WINDOW_WATCH_H
