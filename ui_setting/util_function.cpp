// SPDX-License-Identifier: GPL-2.0-or-later
#include "util_function.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <cmath>

namespace
{
// Nearest integer, halves rounded up.
int round_half_up(double value)
{
    return static_cast<int>(std::floor(value + 0.5));
}
} // namespace

namespace UtilFunction
{
double get_font_rate(const QApplication& app)
{
    const double dpr = app.devicePixelRatio();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return 1.0;
    }
    const double ldpi = screen->logicalDotsPerInch();
    const double pdpi = screen->physicalDotsPerInch();
    const double actual = ldpi * dpr / 96.0;
    qDebug() << "dpi:" << ldpi;
    qDebug() << "ppi:" << pdpi;
    qDebug() << "actual_dpr:" << actual;
    qDebug() << "dpr:" << dpr;
    if (actual <= 0.0) {
        return 1.0;
    }
    return dpr / actual;
}

QString loadFontFamilyFromFiles(const QString& path)
{
    // Registering a font again would add a second copy to the database, so
    // each path that loaded is remembered for the rest of the run.
    static QHash<QString, QString> tmd;

    const auto cached = tmd.constFind(path);
    if (cached != tmd.constEnd()) {
        return cached.value();
    }

    QString family;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Open font file error";
        return family;
    }
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) {
        family = families.first();
    }
    file.close();

    if (!family.isEmpty()) {
        tmd.insert(path, family);
    }
    return family;
}

void set_label_image(QLabel* label, QString path)
{
    // The label draws its pixmap at the pixmap's own size and ratio, without
    // filtering, so the pixmap is made for the label's device pixels here.
    const qreal ratio = label->devicePixelRatioF();
    const QImage image = load_image_for_ratio(path, ratio);
    const QSize size = logical_size(image);
    label->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(scale_to_device(image, size, ratio)));
    label->resize(size);
}

QImage load_image_for_ratio(const QString& path, qreal ratio)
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
} // namespace UtilFunction
