// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef SINGLE_INSTANCE_H
#define SINGLE_INSTANCE_H

#include <QString>

#include <string>

class QWidget;

// One guide per user: the lock on the pid file, and the request with which a
// second start brings the running guide to the front. Both live in a
// directory of the user's own, so nothing another user does can stop or
// reach them.
namespace UtilFunction
{
// Names of the pid file and of the raise socket in that directory.
constexpr const char* kLockFileName = "vkpy_guide.pid";
constexpr const char* kRaiseSocketName = "vkpy_guide.sock";

// The directory for the lock and the raise socket: $XDG_RUNTIME_DIR when it is
// an absolute path to a real directory (not a symbolic link) of this user
// with mode 0700; else "vkpy_guide-HOST" in $XDG_CACHE_HOME (or ~/.cache),
// else Qt's own fallback "runtime-USER" in $TMPDIR (or /tmp), each made with
// mode 0700 when missing and used only when it passes the same checks and its
// parent cannot be renamed by another user. Empty when none is usable; `why`
// then says what was wrong with each, in one line. Needs no Qt object.
std::string private_runtime_dir(std::string* why);

// Takes the single-instance lock on the pid file at path and writes this
// process's id into it. Returns 0 when this process now holds the lock, -1
// (after a line on standard output) when the file cannot be opened safely or
// another process holds the lock. On success the descriptor, and with it the
// lock, stays open until the process ends.
int is_process_running(const char* path);

// Asks the guide listening at path to come to the front, without waiting for
// it. Returns 0 when the request was handed over, -1 when no guide listens
// there. Needs no Qt object.
int ask_to_raise(const char* path);

// Listens at path, replacing a socket that an ended guide left behind, and
// shows, raises and activates window at each request; on Wayland, where no
// client may raise itself, it maps window anew instead. The listener is a
// child of window. Returns false when it could not listen; the guide then
// runs without it.
bool raise_on_request(QWidget* window, const QString& path);
} // namespace UtilFunction

#endif // SINGLE_INSTANCE_H
