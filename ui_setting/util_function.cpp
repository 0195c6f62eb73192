// SPDX-License-Identifier: GPL-2.0-or-later
#include "util_function.h"

#include "image_widget.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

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
    const QImage image = HiDpiImage::load_for_ratio(path, ratio);
    const QSize size = HiDpiImage::logical_size(image);
    label->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(HiDpiImage::scale_to_device(image, size, ratio)));
    label->resize(size);
}

} // namespace UtilFunction
