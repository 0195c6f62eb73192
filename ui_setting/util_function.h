// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UTIL_FUNCTION_H
#define UTIL_FUNCTION_H

#include <QImage>
#include <QSize>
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
// "@2x" variant, scaled to the label's device pixels, so it stays sharp.
void set_label_image(QLabel* label, QString path);

// Loads the image at path for a screen of device pixel ratio `ratio`: above
// 1, the toolkit's "@2x" (or larger) variant of the file when the resources
// have one, else the file itself. The image carries the ratio of the file it
// came from as its device pixel ratio. Null when nothing can be read.
QImage load_image_for_ratio(const QString& path, qreal ratio);

// The size of such an image in logical pixels: the size of the 1x file.
QSize logical_size(const QImage& image);

// Scales an image made by load_image_for_ratio to `size` logical pixels at
// device pixel ratio `ratio`: each side rounded to the nearest device pixel,
// halves up, smoothly filtered, aspect ratio ignored. An image that already
// has that many pixels is returned unchanged. The result carries `ratio`; a
// null image gives a null image.
QImage scale_to_device(const QImage& image, const QSize& size, qreal ratio);
} // namespace UtilFunction

#endif // UTIL_FUNCTION_H
