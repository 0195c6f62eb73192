// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef IMAGE_WIDGET_H
#define IMAGE_WIDGET_H

#include <QPixmap>
#include <QWidget>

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
