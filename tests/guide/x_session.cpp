// SPDX-License-Identifier: GPL-2.0-or-later
#include "x_session.h"

#include <QElapsedTimer>
#include <QThread>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>

XSession::~XSession()
{
    stop();
}

bool XSession::start(const QString& size, const QStringList& serverArgs)
{
    // -displayfd 1: Xvfb picks a free number and prints it once it accepts
    // connections, so no fixed number can clash with another test or user.
    // -dpi 96: without an Xft.dpi resource Qt derives the scale factor from
    // the screen's physical size, and the guide scales by it exactly; Xvfb's
    // own default of about 100 DPI would make every window 4 % larger.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start("Xvfb",
        QStringList {"-displayfd", "1", "-screen", "0", size + "x24", "-dpi", "96", "-nolisten", "tcp"} + serverArgs);
    if (!m_server.waitForStarted(5000))
        return false;
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains('\n') && timer.elapsed() < 10000) {
        m_server.waitForReadyRead(200);
        out += m_server.readAllStandardOutput();
        if (m_server.state() != QProcess::Running)
            return false;
    }
    const QByteArray number = out.trimmed();
    if (number.isEmpty())
        return false;
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    return true;
}

bool XSession::startWindowManager()
{
    // A private configuration home: no rc.xml or autostart of the user's.
    QProcessEnvironment env = environment();
    env.insert("XDG_CONFIG_HOME", m_wmConfig.path());
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.setStandardErrorFile(QProcess::nullDevice());
    if (!startClient(m_windowManager, "openbox"))
        return false;
    // The EWMH check window appears once openbox has taken the screen.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"))
            return true;
        QThread::msleep(100);
    }
    return false;
}

void XSession::stop()
{
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        m_windowManager.waitForFinished(5000);
    }
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(2000);
    }
}

QProcessEnvironment XSession::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    // libxkbcommon-x11 hands strndup() atom names that are not NUL-terminated,
    // which is legal (strndup stops at the length) but trips ASan's
    // strict_string_checks as soon as a program talks to a real X server.
    const QString asan = env.value("ASAN_OPTIONS");
    if (!asan.isEmpty()) {
        env.insert("ASAN_OPTIONS", asan + ":strict_string_checks=0");
        // Qt's xcb GLX integration loads Mesa's driver, which leaves one block
        // that LSan reports from an already unloaded, hence unnamed and
        // unsuppressible, module. The guide paints without OpenGL.
        if (!env.contains("QT_XCB_GL_INTEGRATION"))
            env.insert("QT_XCB_GL_INTEGRATION", "none");
    }
    return env;
}

QString XSession::run(const QString& program, const QStringList& args, int timeoutMs) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(program, args);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(1000);
        return QString();
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QString();
    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    return out.isNull() ? QString("") : out;
}

bool XSession::startClient(QProcess& process, const QString& program, const QStringList& args) const
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        process.start(program, args);
        if (!process.waitForStarted(5000))
            return false;
        if (!process.waitForFinished(1000))
            return true;
        QThread::msleep(300);
    }
    return false;
}

qulonglong XSession::waitForWindow(qint64 pid, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const QString out = xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)});
        const QString first = out.section('\n', 0, 0).trimmed();
        if (!first.isEmpty()) {
            // Let the toolkit paint and settle its geometry before anyone
            // clicks or measures.
            QThread::msleep(400);
            return first.toULongLong();
        }
        QThread::msleep(100);
    }
    return 0;
}

QRect XSession::geometry(qulonglong window) const
{
    const QString out = xdotool({"getwindowgeometry", "--shell", QString::number(window)});
    int x = 0, y = 0, w = -1, h = -1;
    for (const QString& line : out.split('\n')) {
        const QString key = line.section('=', 0, 0);
        const int value = line.section('=', 1).toInt();
        if (key == "X")
            x = value;
        else if (key == "Y")
            y = value;
        else if (key == "WIDTH")
            w = value;
        else if (key == "HEIGHT")
            h = value;
    }
    return QRect(x, y, w, h);
}

QPoint XSession::rootCorner(qulonglong window) const
{
    const QRect geometry = rootGeometry(window);
    return geometry.isNull() ? QPoint(-1, -1) : geometry.topLeft();
}

QRect XSession::rootGeometry(qulonglong window) const
{
    const QString out = run("xwininfo", {"-id", QString::number(window)});
    int x = -1, y = -1, w = 0, h = 0;
    for (const QString& line : out.split('\n')) {
        const int value = line.section(':', 1).trimmed().toInt();
        if (line.contains("Absolute upper-left X:"))
            x = value;
        else if (line.contains("Absolute upper-left Y:"))
            y = value;
        else if (line.trimmed().startsWith("Width:"))
            w = value;
        else if (line.trimmed().startsWith("Height:"))
            h = value;
    }
    return QRect(x, y, w, h);
}

bool XSession::isShaped(qulonglong window) const
{
    xcb_connection_t* connection = xcb_connect(m_display.toLocal8Bit().constData(), nullptr);
    bool shaped = false;
    if (!xcb_connection_has_error(connection)) {
        // An unshaped window answers with one rectangle, its own.
        xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(connection,
            xcb_shape_get_rectangles(connection, static_cast<xcb_window_t>(window), XCB_SHAPE_SK_BOUNDING), nullptr);
        if (reply) {
            const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply);
            const int count = xcb_shape_get_rectangles_rectangles_length(reply);
            const QRect own = geometry(window);
            shaped = !(count == 1 && rects[0].x == 0 && rects[0].y == 0 && rects[0].width == own.width()
                && rects[0].height == own.height());
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return shaped;
}

qulonglong XSession::activeWindow() const
{
    // "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x400006"
    const QString out = run("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
    bool ok = false;
    const qulonglong id = out.section('#', 1).trimmed().section(',', 0, 0).toULongLong(&ok, 0);
    return ok ? id : 0;
}

void XSession::drag(qulonglong window, const QPoint& at, const QPoint& by, int button) const
{
    const QString b = QString::number(button);
    xdotool({"mousemove", "--window", QString::number(window), QString::number(at.x()), QString::number(at.y())});
    QThread::msleep(200);
    xdotool({"mousedown", b});
    QThread::msleep(100);
    for (int i = 0; i < 5; ++i) {
        xdotool({"mousemove_relative", "--", QString::number(by.x() / 5), QString::number(by.y() / 5)});
        QThread::msleep(50);
    }
    QThread::msleep(200);
    xdotool({"mouseup", b});
}

void XSession::click(qulonglong window, int x, int y) const
{
    // No --sync: xdotool can wait forever for a move to the spot where the
    // pointer already is. XTest events arrive in order anyway.
    xdotool({"mousemove", "--window", QString::number(window), QString::number(x), QString::number(y), "click", "1"});
    // At a user's pace: the guide handles each click before the next comes,
    // and two clicks on one spot are not taken for a double click (the
    // toolkit's interval is 400 ms).
    QThread::msleep(600);
}

bool XSession::screenshot(const QString& path) const
{
    return !run("import", {"-display", m_display, "-window", "root", path}).isNull();
}

qulonglong XSession::startGuide(
    QProcess& guide, const QString& program, const QProcessEnvironment& env, QByteArray* why) const
{
    guide.setProcessEnvironment(env);
    guide.setProcessChannelMode(QProcess::SeparateChannels);
    if (!startClient(guide, program)) {
        *why = "the guide did not start or did not stay up";
        return 0;
    }
    const qulonglong window = waitForWindow(guide.processId(), 15000);
    if (window == 0) {
        guide.waitForFinished(1000);
        *why = "no window; stdout: " + guide.readAllStandardOutput() + " stderr: " + guide.readAllStandardError();
    }
    return window;
}
