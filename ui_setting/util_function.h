// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UTIL_FUNCTION_H
#define UTIL_FUNCTION_H

#include <QString>

#include <string>

class QApplication;
class QLabel;
class QWidget;

// Start-up helpers of the guide program.
namespace UtilFunction
{
// Takes the single-instance lock on the pid file at path and writes this
// process's id into it. Returns 0 when this process now holds the lock, -1
// (after a line on standard output) when the file cannot be opened safely or
// another process holds the lock. On success the descriptor, and with it the
// lock, stays open until the process ends.
int is_process_running(const char* path);

// Where the running guide of this user listens for requests to come to the
// front: "vkpy_guide.sock" in $XDG_RUNTIME_DIR, or "/tmp/vkpy_guide-UID.sock"
// without one. Needs no Qt object, like the lock.
std::string raise_socket_path();

// Asks the guide listening at path to come to the front, without waiting for
// it. Returns 0 when the request was handed over, -1 when no guide listens
// there. Needs no Qt object.
int ask_to_raise(const char* path);

// Listens at path, replacing a socket that an ended guide left behind, and
// shows, raises and activates window at each request. The listener is a
// child of window. Returns false when it could not listen; the guide then
// runs without it.
bool raise_on_request(QWidget* window, const QString& path);

// Factor for the base point size 12 so that the application font has the
// pixel height of 12 points at 96 DPI on the primary screen.
double get_font_rate(const QApplication& app);

// Registers the font file at path with the application font database, once
// per path, and returns its first family; empty when the file cannot be read
// or holds no font.
QString loadFontFamilyFromFiles(const QString& path);

// Shows the image at path in label and makes the label exactly its size in
// logical pixels. On a high-DPI screen the picture comes from the image's
// "@2x" variant, scaled to the label's device pixels (HiDpiImage), so it
// stays sharp.
void set_label_image(QLabel* label, QString path);

} // namespace UtilFunction

#endif // UTIL_FUNCTION_H
