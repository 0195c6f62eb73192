// SPDX-License-Identifier: GPL-2.0-or-later
#include "image_widget.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace
{
const char* const kImageWidgetStyle = "background:green; margin:0px; padding:0";

// Nearest integer, halves rounded up.
int roundHalfUp(double value)
{
    return static_cast<int>(std::floor(value + 0.5));
}
} // namespace

ImageWidget::ImageWidget(QWidget* parent)
    : QWidget(parent)
{
    setStyleSheet(QString::fromLatin1(kImageWidgetStyle));
}

ImageWidget::ImageWidget(const QString& imagePath, QWidget* parent)
    : QWidget(parent)
{
    scale_to_widget(QImage(imagePath));
}

ImageWidget::~ImageWidget() = default;

void ImageWidget::set_image(QString path, bool resize)
{
    const QImage image(path);
    if (resize) {
        this->resize(image.size());
    }
    scale_to_widget(image);
}

const QPixmap& ImageWidget::pixmap() const
{
    return m_pixmap;
}

void ImageWidget::scale_to_widget(const QImage& image)
{
    const int ratio = devicePixelRatio();
    const QRect area = geometry();
    const QSize target(roundHalfUp(static_cast<double>(area.width()) * ratio),
        roundHalfUp(static_cast<double>(area.height()) * ratio));
    m_pixmap = QPixmap::fromImage(image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_pixmap.setDevicePixelRatio(devicePixelRatio());
}

void ImageWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pixmap);
}
