// SPDX-License-Identifier: GPL-2.0-or-later
#include "x11_window_watch.h"

#include <QCoreApplication>
#include <QTimer>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace
{

// Events of an extension (XFixes among them, which tells the toolkit when a
// compositing manager takes or drops its selection) have codes from 64 up;
// the generic event of the input extension has its own code below that.
const int kFirstExtensionEvent = 64;

} // namespace

X11WindowWatch::X11WindowWatch(QWidget* window, std::function<void()> compositingChanged)
    : m_window(window)
    , m_compositingChanged(std::move(compositingChanged))
    , m_root(0)
    , m_frame(0)
    , m_compositing(true)
    , m_checkQueued(false)
{
    if (!isX11())
        return;
    m_root = QX11Info::appRootWindow();
    m_compositing = compositing();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11WindowWatch::~X11WindowWatch()
{
    if (m_root != 0)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11WindowWatch::isX11()
{
    return QX11Info::isPlatformX11();
}

bool X11WindowWatch::compositing()
{
    return !isX11() || QX11Info::isCompositingManagerRunning();
}

bool X11WindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, long* /*result*/)
{
    if (eventType != "xcb_generic_event_t" || !m_window)
        return false;
    const auto window = static_cast<quint32>(m_window->internalWinId());
    if (window == 0)
        return false;

    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const bool synthetic = (event->response_type & 0x80) != 0;
    switch (event->response_type & 0x7f) {
    case XCB_REPARENT_NOTIFY:
        if (reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == window)
            watchFrame(window);
        break;
    case XCB_MAP_NOTIFY:
        if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == window)
            syncPosition(window);
        break;
    case XCB_CONFIGURE_NOTIFY: {
        // Synthetic ones carry a root position already, ours among them.
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (!synthetic && (configure->window == window || (m_frame != 0 && configure->window == m_frame)))
            syncPosition(window);
        break;
    }
    default:
        if ((event->response_type & 0x7f) >= kFirstExtensionEvent)
            checkCompositing();
        break;
    }
    return false;
}

void X11WindowWatch::watchFrame(quint32 window)
{
    xcb_connection_t* connection = QX11Info::connection();
    xcb_window_t top = window;
    for (;;) {
        xcb_generic_error_t* error = nullptr;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, top), &error);
        std::free(error);
        if (!tree)
            return;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == m_root || parent == XCB_NONE)
            break;
        top = parent;
    }
    m_frame = top == window ? 0 : top;
    if (m_frame != 0) {
        // Our own selection on the frame: the window manager's is its own.
        // A frame destroyed meanwhile gives an error that is of no interest.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        std::free(xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, m_frame, XCB_CW_EVENT_MASK, &mask)));
    }
    // After the selection: a move before it is in this answer, a move after
    // it sends an event.
    syncPosition(window);
}

void X11WindowWatch::syncPosition(quint32 window) const
{
    xcb_connection_t* connection = QX11Info::connection();
    const xcb_translate_coordinates_cookie_t whereCookie = xcb_translate_coordinates(connection, window, m_root, 0, 0);
    const xcb_get_geometry_cookie_t sizeCookie = xcb_get_geometry(connection, window);
    xcb_generic_error_t* whereError = nullptr;
    xcb_generic_error_t* sizeError = nullptr;
    xcb_translate_coordinates_reply_t* where = xcb_translate_coordinates_reply(connection, whereCookie, &whereError);
    xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(connection, sizeCookie, &sizeError);
    if (where && size) {
        // What ICCCM asks of a window manager that moves a client without
        // the client moving within its frame; with no event mask the server
        // delivers it to the window's creator only, the toolkit.
        union
        {
            xcb_configure_notify_event_t event;
            char bytes[32];
        } notify;
        std::memset(&notify, 0, sizeof notify);
        notify.event.response_type = XCB_CONFIGURE_NOTIFY;
        notify.event.event = window;
        notify.event.window = window;
        notify.event.above_sibling = XCB_NONE;
        notify.event.x = where->dst_x;
        notify.event.y = where->dst_y;
        notify.event.width = size->width;
        notify.event.height = size->height;
        notify.event.border_width = size->border_width;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, notify.bytes);
        xcb_flush(connection);
    }
    std::free(where);
    std::free(size);
    std::free(whereError);
    std::free(sizeError);
}

void X11WindowWatch::checkCompositing()
{
    // The toolkit reads the event after this filter: ask once it has.
    if (m_checkQueued || !m_window)
        return;
    m_checkQueued = true;
    QTimer::singleShot(0, m_window, [this]() {
        m_checkQueued = false;
        const bool now = compositing();
        if (now == m_compositing)
            return;
        m_compositing = now;
        if (m_compositingChanged)
            m_compositingChanged();
    });
}
