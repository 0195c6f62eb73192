// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UTIL_FUNCTION_H
#define UTIL_FUNCTION_H

#include <QString>

#include "single_instance.h"

class QApplication;
class QLabel;

// Start-up helpers of the guide program. The single-instance lock and the
// raise request are in single_instance.h.
namespace UtilFunction
{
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
