// SPDX-License-Identifier: GPL-2.0-or-later
//
// icon_generator LOGO HICOLOR_DIR
//
// Writes HICOLOR_DIR/NxN/apps/vkpy_guide.png for every size the desktop
// needs, 16 to 256. The same files up to 128 are the window icon, compiled in
// through data/icons/window_icon.qrc. LOGO is the largest drawing of the
// window logo, ui_setting/icons/logo@2x.png (280 x 248); it is centred on a
// transparent square first, so the icon keeps its proportions, then scaled
// down with area averaging. Sizes above the logo's own are refused: they
// would only be blurred copies.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <algorithm>

namespace
{

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

int fail(const QString& message)
{
    QTextStream(stderr) << "icon_generator: " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        return fail(QStringLiteral("usage: icon_generator LOGO HICOLOR_DIR"));
    }
    const QImage logo = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    if (logo.isNull()) {
        return fail(QStringLiteral("cannot read %1").arg(QString::fromLocal8Bit(argv[1])));
    }
    const int side = std::max(logo.width(), logo.height());
    QImage square(side, side, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.drawImage((side - logo.width()) / 2, (side - logo.height()) / 2, logo);
    }

    const QDir root(QString::fromLocal8Bit(argv[2]));
    for (const int size : kSizes) {
        if (size > side) {
            return fail(QStringLiteral("the logo is smaller than %1 pixels").arg(size));
        }
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        if (!root.mkpath(dir)) {
            return fail(QStringLiteral("cannot create %1").arg(root.filePath(dir)));
        }
        const QImage icon = square.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString path = root.filePath(dir + QStringLiteral("/vkpy_guide.png"));
        if (!icon.save(path, "PNG")) {
            return fail(QStringLiteral("cannot write %1").arg(path));
        }
    }
    return 0;
}
