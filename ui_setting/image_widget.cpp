// SPDX-License-Identifier: GPL-2.0-or-later
#include "image_widget.h"

#include <QIcon>
#include <QPainter>

#include <cmath>

namespace
{
const char* const kImageWidgetStyle = "background:green; margin:0px; padding:0";

// Nearest integer, halves rounded up.
int round_half_up(double value)
{
    return static_cast<int>(std::floor(value + 0.5));
}
} // namespace

namespace HiDpiImage
{
QImage load_for_ratio(const QString& path, qreal ratio)
{
    // QImage and QPixmap read exactly the file they are given; only QIcon and
    // style sheets look for "@2x" variants themselves. This is the same
    // lookup, so QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING turns it off here too.
    qreal fileRatio = 1.0;
    const QString file = qt_findAtNxFile(path, ratio, &fileRatio);
    QImage image(file);
    image.setDevicePixelRatio(fileRatio);
    return image;
}

QSize logical_size(const QImage& image)
{
    const qreal ratio = image.devicePixelRatio();
    return QSize(round_half_up(image.width() / ratio), round_half_up(image.height() / ratio));
}

QImage scale_to_device(const QImage& image, const QSize& size, qreal ratio)
{
    // A null image goes through QImage::scaled too, which warns about it, as
    // the guide always did for a missing preview.
    const QSize device(round_half_up(size.width() * ratio), round_half_up(size.height() * ratio));
    QImage scaled = !image.isNull() && image.size() == device
        ? image
        : image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}
} // namespace HiDpiImage

ImageWidget::ImageWidget(QWidget* parent)
    : QWidget(parent)
{
    setStyleSheet(QString::fromLatin1(kImageWidgetStyle));
}

ImageWidget::ImageWidget(const QString& imagePath, QWidget* parent)
    : QWidget(parent)
{
    scale_to_widget(HiDpiImage::load_for_ratio(imagePath, devicePixelRatioF()));
}

ImageWidget::~ImageWidget() = default;

void ImageWidget::set_image(QString path, bool resize)
{
    const QImage image = HiDpiImage::load_for_ratio(path, devicePixelRatioF());
    if (resize) {
        this->resize(HiDpiImage::logical_size(image));
    }
    scale_to_widget(image);
}

const QPixmap& ImageWidget::pixmap() const
{
    return m_pixmap;
}

void ImageWidget::scale_to_widget(const QImage& image)
{
    // The fractional ratio: at 150 % a picture made for ratio 1 would be
    // enlarged by the painter.
    m_pixmap = QPixmap::fromImage(HiDpiImage::scale_to_device(image, size(), devicePixelRatioF()));
}

void ImageWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pixmap);
}
