// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UTIL_FUNCTION_H
#define UTIL_FUNCTION_H

#include <QString>

class QApplication;
class QLabel;

// Start-up helpers of the guide program.
namespace UtilFunction
{
// Takes the single-instance lock on the pid file at path and writes this
// process's id into it. Returns 0 when this process now holds the lock, -1
// (after a line on standard output) when the file cannot be opened safely or
// another process holds the lock. On success the descriptor, and with it the
// lock, stays open until the process ends.
int is_process_running(const char* path);

// Factor for the base point size 12 so that the application font has the
// pixel height of 12 points at 96 DPI on the primary screen.
double get_font_rate(const QApplication& app);

// Registers the font file at path with the application font database, once
// per path, and returns its first family; empty when the file cannot be read
// or holds no font.
QString loadFontFamilyFromFiles(const QString& path);

// Shows the image at path in label and makes the label exactly its size.
void set_label_image(QLabel* label, QString path);
} // namespace UtilFunction

#endif // UTIL_FUNCTION_H
