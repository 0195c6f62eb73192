// SPDX-License-Identifier: GPL-2.0-or-later
#include "image_widget.h"

#include <QImage>
#include <QPainter>

#include "util_function.h"

namespace
{
const char* const kImageWidgetStyle = "background:green; margin:0px; padding:0";
} // namespace

ImageWidget::ImageWidget(QWidget* parent)
    : QWidget(parent)
{
    setStyleSheet(QString::fromLatin1(kImageWidgetStyle));
}

ImageWidget::ImageWidget(const QString& imagePath, QWidget* parent)
    : QWidget(parent)
{
    scale_to_widget(UtilFunction::load_image_for_ratio(imagePath, devicePixelRatioF()));
}

ImageWidget::~ImageWidget() = default;

void ImageWidget::set_image(QString path, bool resize)
{
    const QImage image = UtilFunction::load_image_for_ratio(path, devicePixelRatioF());
    if (resize) {
        this->resize(UtilFunction::logical_size(image));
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
    m_pixmap = QPixmap::fromImage(UtilFunction::scale_to_device(image, size(), devicePixelRatioF()));
}

void ImageWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pixmap);
}
