// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef GUIDE_TEST_X_SESSION_H
#define GUIDE_TEST_X_SESSION_H

#include <QProcess>
#include <QProcessEnvironment>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private Xvfb for one test program, and xdotool/xprop/import run against it.
class XSession
{
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts Xvfb on a free display number that the server picks itself, with
    // one screen of `size` pixels ("1280x1024") at 96 DPI; extra server
    // arguments follow the standard ones.
    bool start(const QString& size = QStringLiteral("1280x1024"), const QStringList& serverArgs = {});
    // Starts openbox, a reparenting window manager, with its stock
    // configuration, and waits until it manages the screen.
    bool startWindowManager();
    void stop();
    QString display() const { return m_display; }

    // Runs a tool with DISPLAY set to this server; stdout, or a null string
    // when the tool failed or timed out.
    QString run(const QString& program, const QStringList& args, int timeoutMs = 10000) const;
    QString xdotool(const QStringList& args) const { return run("xdotool", args); }

    // The first visible top-level window of process `pid`, polled for up to
    // `timeoutMs`; 0 when none appeared.
    qulonglong waitForWindow(qint64 pid, int timeoutMs = 10000) const;
    // Root-relative geometry of a top-level window (no window manager runs).
    QRect geometry(qulonglong window) const;
    // Where the window really is on the root window, as xwininfo reports it
    // (its absolute upper-left corner), with or without a window manager.
    QPoint rootCorner(qulonglong window) const;
    // The same corner with the window's size.
    QRect rootGeometry(qulonglong window) const;
    // Whether the window's bounding shape is other than its rectangle (a
    // window mask); asked over the X SHAPE extension.
    bool isShaped(qulonglong window) const;
    // The window manager's _NET_ACTIVE_WINDOW; 0 when none is set.
    qulonglong activeWindow() const;
    // Presses `button` at `at` (window coordinates), moves the pointer by
    // `by` in five steps and releases; the window may still be on its way.
    void drag(qulonglong window, const QPoint& at, const QPoint& by, int button = 1) const;
    // Clicks button 1 at a point given in window coordinates, then pauses.
    void click(qulonglong window, int x, int y) const;
    bool screenshot(const QString& path) const;

    // The system environment with DISPLAY set to this server and
    // XDG_RUNTIME_DIR to a private 0700 directory of this session, so that
    // the guides of concurrent tests take separate single-instance locks.
    QProcessEnvironment environment() const;
    QString runtimeDir() const { return m_runtime.path(); }

    // Starts a program that stays connected to this display. Xvfb resets when
    // its last client leaves and refuses connections while it does, so a
    // program started in that moment exits at once: it is started again.
    // False when it never stayed up.
    bool startClient(QProcess& process, const QString& program, const QStringList& args = {}) const;
    // Starts the guide at `program` with `env` (made from environment()) and
    // waits up
    // to 15 s for its window. 0 when it never showed one; `why` then says
    // what the guide printed (another guide holding the lock makes it leave
    // with 255 and a message).
    qulonglong startGuide(
        QProcess& guide, const QString& program, const QProcessEnvironment& env, QByteArray* why) const;

private:
    QProcess m_server;
    QProcess m_windowManager;
    QTemporaryDir m_wmConfig;
    QTemporaryDir m_runtime;
    QString m_display;
};

#endif // GUIDE_TEST_X_SESSION_H
