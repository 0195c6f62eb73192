// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef IMAGE_WIDGET_H
#define IMAGE_WIDGET_H

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

// Pictures for high-DPI screens, as ImageWidget and the guide's picture label
// show them.
namespace HiDpiImage
{
// Loads the image at path for a screen of device pixel ratio `ratio`: above
// 1, the toolkit's "@2x" (or larger) variant of the file when the resources
// have one, else the file itself. The image carries the ratio of the file it
// came from as its device pixel ratio. Null when nothing can be read.
QImage load_for_ratio(const QString& path, qreal ratio);

// The size of such an image in logical pixels: the size of the 1x file.
QSize logical_size(const QImage& image);

// Scales an image made by load_for_ratio to `size` logical pixels at device
// pixel ratio `ratio`: each side rounded to the nearest device pixel, halves
// up, smoothly filtered, aspect ratio ignored. An image that already has that
// many pixels is returned unchanged. The result carries `ratio`; a null image
// gives a null image.
QImage scale_to_device(const QImage& image, const QSize& size, qreal ratio);
} // namespace HiDpiImage

// Paints one image. The image is scaled once, when it is set, to the widget's
// size in device pixels, so painting is a single blit and the picture stays
// sharp at any device pixel ratio, fractional ones included; above ratio 1 it
// is taken from the image's "@2x" variant. Resizing the widget later does not
// rescale.
class ImageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ImageWidget(QWidget* parent = nullptr);
    explicit ImageWidget(const QString& imagePath, QWidget* parent = nullptr);
    ~ImageWidget() override;

    // Loads the image at path; with resize, the widget first takes the 1x
    // image's size in pixels as its logical size. The next paint shows the
    // new image.
    void set_image(QString path, bool resize);

    // The image as it is painted: already scaled, with its device pixel ratio.
    const QPixmap& pixmap() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scale_to_widget(const QImage& image);

    QPixmap m_pixmap;

    Q_DISABLE_COPY(ImageWidget)
};

#endif // IMAGE_WIDGET_H
