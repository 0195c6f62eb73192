// SPDX-License-Identifier: GPL-2.0-or-later
//
// The compiled-in image collections: every path the guide uses, with its
// pixel size and format, in both path forms, before and after the
// application object exists; and the "@2x" variants of the shown images.

#include "util_function.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QResource>
#include <QtTest>

#include <cmath>

int qInitResources_icons();
int qCleanupResources_icons();
int qInitResources_fontsize_image();
int qCleanupResources_fontsize_image();
int qInitResources_images();
int qCleanupResources_images();

namespace
{
// Loaded in main() before the QApplication exists.
QImage g_earlyArrow;
QImage g_earlyPicture;

struct Sized
{
    const char* path;
    int width;
    int height;
};

const Sized kIcons[] = {
    {":/icons/icons/checkbox.png", 46, 46},
    {":/icons/icons/checkbox_checked.png", 46, 46},
    {":/icons/icons/checkbox_disabled.png", 46, 46},
    {":/icons/icons/radio.png", 46, 46},
    {":/icons/icons/radio_checked.png", 46, 46},
    {":/icons/icons/pull_down.png", 31, 18},
    {":/icons/icons/pull_down_disabled.png", 31, 18},
    {":/icons/icons/logo.png", 140, 124},
    {":/icons/icons/icon_guide_logo.png", 352, 69},
    {":/icons/icons/icon_next.png", 16, 27},
    {":/images/guide_complete.png", 241, 215},
    {":/icons/icons/btn_close.png", 44, 44},
    {":/icons/icons/btn_close_normal.png", 32, 32},
    {":/icons/icons/btn_close_hover.png", 32, 32},
    {":/icons/icons/btn_close_pressed.png", 32, 32},
    {":/icons/icons/btn_min.png", 48, 48},
    {":/icons/icons/btn_min_normal.png", 41, 8},
    {":/icons/icons/btn_min_hover.png", 41, 8},
    {":/icons/icons/btn_min_pressed.png", 41, 8},
    {":/icons/icons/guide_logo.png", 138, 27},
    {":/icons/icons/setting_logo.png", 390, 77},
    {":/icons/icons/icon_page_0.png", 51, 47},
    {":/icons/icons/icon_page_0_check.png", 51, 47},
    {":/icons/icons/icon_page_1.png", 54, 43},
    {":/icons/icons/icon_page_1_check.png", 54, 43},
    {":/icons/icons/icon_page_2.png", 47, 51},
    {":/icons/icons/icon_page_2_check.png", 47, 51},
    {":/icons/icons/icon_page_3.png", 48, 48},
    {":/icons/icons/icon_page_3_check.png", 48, 48},
    {":/icons/icons/icon_page_4.png", 48, 48},
    {":/icons/icons/icon_page_4_check.png", 48, 48},
    {":/icons/icons/icon_page_5.png", 54, 47},
    {":/icons/icons/icon_page_5_check.png", 54, 47},
};

// Font-size previews: size, width, height.
const int kPreviews[][3] = {
    {16, 506, 139},
    {18, 554, 149},
    {20, 614, 158},
    {22, 651, 160},
    {24, 715, 180},
    {26, 770, 178},
    {28, 808, 179},
    {30, 864, 189},
    {32, 920, 198},
    {34, 959, 205},
    {36, 1017, 217},
    {38, 1073, 227},
    {40, 1115, 226},
    {42, 1172, 234},
    {44, 1231, 247},
    {46, 1267, 252},
    {48, 1325, 258},
};

// The images the guide shows, each of which has a "@2x" variant: the style
// sheets' indicators and arrows, the window icon, the top bar's logo and
// arrows, the closing picture and the previews.
QStringList shownImages()
{
    QStringList paths = {
        ":/icons/icons/checkbox.png",
        ":/icons/icons/checkbox_checked.png",
        ":/icons/icons/checkbox_disabled.png",
        ":/icons/icons/radio.png",
        ":/icons/icons/radio_checked.png",
        ":/icons/icons/pull_down.png",
        ":/icons/icons/pull_down_disabled.png",
        ":/icons/icons/logo.png",
        ":/icons/icons/icon_guide_logo.png",
        ":/icons/icons/icon_next.png",
        ":/images/guide_complete.png",
    };
    for (const auto& preview : kPreviews) {
        paths << QStringLiteral(":/fontsize_image/fontsize_image/%1.png").arg(preview[0]);
    }
    return paths;
}

QString doublePath(QString path)
{
    return path.insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
}

QImage premultiplied(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Sum of the squared differences between neighbouring pixels, every channel
// counted: the sharper the edges, the larger.
double edgeEnergy(const QImage& source)
{
    const QImage image = premultiplied(source);
    double energy = 0;
    for (int y = 0; y + 1 < image.height(); ++y) {
        for (int x = 0; x + 1 < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            for (const QRgb q : {image.pixel(x + 1, y), image.pixel(x, y + 1)}) {
                for (const int d :
                    {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
                    energy += double(d) * d;
                }
            }
        }
    }
    return energy;
}

// Mean absolute difference per channel of two images of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = premultiplied(a);
    const QImage y = premultiplied(b);
    double sum = 0;
    for (int j = 0; j < x.height(); ++j) {
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j);
            const QRgb q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * x.width() * x.height());
}

QString previewPath(int size)
{
    // Built the way the general page builds it.
    return QStringLiteral(":fontsize_image/fontsize_image/") + QString::number(size) + QStringLiteral(".png");
}
} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void everyImageHasItsSizeAndFormat_data();
    void everyImageHasItsSizeAndFormat();
    void shownImagesHaveDrawnDoubleVariants_data();
    void shownImagesHaveDrawnDoubleVariants();
    void collectionsHoldExactlyTheirImages();
    void bothPathFormsNameOneImage_data();
    void bothPathFormsNameOneImage();
    void previewPathOutsideTheSizesIsNull_data();
    void previewPathOutsideTheSizesIsNull();
    void imagesLoadBeforeTheApplication();
    void imagesAreStoredUncompressed();
    void registrationFunctionsKeepCollectionsUsable();
    void labelTakesItsImageSize_data();
    void labelTakesItsImageSize();
};

void TestResources::everyImageHasItsSizeAndFormat_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    for (const Sized& icon : kIcons) {
        QTest::newRow(icon.path) << QString::fromLatin1(icon.path) << QSize(icon.width, icon.height);
    }
    for (const auto& preview : kPreviews) {
        const QString path = QStringLiteral(":/fontsize_image/fontsize_image/%1.png").arg(preview[0]);
        QTest::newRow(qPrintable(path)) << path << QSize(preview[1], preview[2]);
    }
}

void TestResources::everyImageHasItsSizeAndFormat()
{
    // Catches a missing or misnamed image, a picture of the wrong size (the
    // forms and the dialog fit widgets to these sizes) and a wrong format.
    QFETCH(QString, path);
    QFETCH(QSize, size);

    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    if (path == QLatin1String(":/icons/icons/logo.png")) {
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        QVERIFY(image.colorCount() <= 256);
    } else {
        QCOMPARE(image.format(), QImage::Format_ARGB32);
    }
}

void TestResources::shownImagesHaveDrawnDoubleVariants_data()
{
    QTest::addColumn<QString>("path");
    for (const QString& path : shownImages()) {
        QTest::newRow(qPrintable(path)) << path;
    }
}

void TestResources::shownImagesHaveDrawnDoubleVariants()
{
    // Catches a shown image without its "@2x" variant (enlarged and blurred
    // on high-DPI screens), a variant of the wrong size or format, one of a
    // different picture, and one that is only the 1x file enlarged.
    QFETCH(QString, path);
    const QImage single(path);
    QImageReader reader(doublePath(path));
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage twice = reader.read();
    QVERIFY2(!twice.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(twice.size(), single.size() * 2);
    QCOMPARE(twice.format(), single.format());
    if (twice.format() == QImage::Format_Indexed8) {
        QVERIFY(twice.colorCount() <= 256);
    }

    // The same picture: reduced to the 1x size it is nearly the 1x file
    // (a few antialiased pixels differ; another picture differs by tens).
    const QImage reduced = premultiplied(twice).scaled(single.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = meanDifference(reduced, single);
    QVERIFY2(difference < 2.0, qPrintable(QString::number(difference)));

    // Drawn at twice the size: its edges are much sharper than a smooth
    // enlargement of the 1x file (drawn variants measure 2.1 to 3.7 times
    // its edge energy, an enlargement about 1), and it does not merely repeat
    // the 1x pixels.
    const QImage enlarged = single.scaled(twice.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double sharpness = edgeEnergy(twice) / edgeEnergy(enlarged);
    QVERIFY2(sharpness > 1.8, qPrintable(QString::number(sharpness)));
    QVERIFY(premultiplied(twice) != premultiplied(single.scaled(twice.size())));
}

void TestResources::collectionsHoldExactlyTheirImages()
{
    // Catches images left out of, or stray files added to, a collection file:
    // 32 icons and 10 variants, 17 previews and 17 variants, one picture and
    // its variant. Only the shown images have variants.
    QStringList variants;
    for (const QString& path : shownImages()) {
        variants << doublePath(path);
    }
    QStringList found;
    for (const char* root : {":/icons/icons", ":/fontsize_image/fontsize_image", ":/images"}) {
        const QDir dir(QString::fromLatin1(root));
        for (const QString& name : dir.entryList(QDir::Files)) {
            if (name.contains(QLatin1Char('@'))) {
                found << QString::fromLatin1(root) + QLatin1Char('/') + name;
            }
        }
    }
    variants.sort();
    found.sort();
    QCOMPARE(found, variants);
    QCOMPARE(QDir(QStringLiteral(":/icons/icons")).entryList(QDir::Files).size(), 32 + 10);
    QCOMPARE(QDir(QStringLiteral(":/fontsize_image/fontsize_image")).entryList(QDir::Files).size(), 17 + 17);
    QCOMPARE(QDir(QStringLiteral(":/images")).entryList(QDir::Files),
        (QStringList {"guide_complete.png", "guide_complete@2x.png"}));
}

void TestResources::bothPathFormsNameOneImage_data()
{
    QTest::addColumn<QString>("colonForm");
    QTest::addColumn<QString>("slashForm");
    QTest::newRow("arrow") << ":icons/icons/icon_next.png"
                           << ":/icons/icons/icon_next.png";
    QTest::newRow("closing picture") << ":images/guide_complete.png"
                                     << ":/images/guide_complete.png";
    QTest::newRow("preview") << ":fontsize_image/fontsize_image/24.png"
                             << ":/fontsize_image/fontsize_image/24.png";
}

void TestResources::bothPathFormsNameOneImage()
{
    // Catches a collection prefix that only one of the two path forms that
    // the guide writes would reach.
    QFETCH(QString, colonForm);
    QFETCH(QString, slashForm);
    const QImage a(colonForm);
    const QImage b(slashForm);
    QVERIFY(!a.isNull());
    QCOMPARE(a, b);
}

void TestResources::previewPathOutsideTheSizesIsNull_data()
{
    QTest::addColumn<int>("size");
    for (int size : {-16, 0, 14, 15, 17, 47, 49, 50, 160}) {
        QTest::addRow("%d", size) << size;
    }
}

void TestResources::previewPathOutsideTheSizesIsNull()
{
    // Catches previews answered for sizes the list never offers (a fallback
    // image, or a size mapped to its neighbour).
    QFETCH(int, size);
    QVERIFY(QImage(previewPath(size)).isNull());
}

void TestResources::imagesLoadBeforeTheApplication()
{
    // Catches collections registered only when the application starts: the
    // resources must be usable from static initialisation on.
    QCOMPARE(g_earlyArrow.size(), QSize(16, 27));
    QCOMPARE(g_earlyPicture.size(), QSize(241, 215));
}

void TestResources::imagesAreStoredUncompressed()
{
    // Catches a build that compresses the images: PNG data does not shrink,
    // and every load would pay for unpacking.
    int files = 0;
    for (const char* root : {":/icons", ":/fontsize_image", ":/images"}) {
        QDirIterator it(QString::fromLatin1(root), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QCOMPARE(QResource(path).compressionAlgorithm(), QResource::NoCompression);
            ++files;
        }
    }
    QCOMPARE(files, 50 + 28);
}

void TestResources::registrationFunctionsKeepCollectionsUsable()
{
    // Catches registration functions under other names than the collection
    // files', or that do not register and unregister their collection.
    QCOMPARE(qCleanupResources_icons(), 1);
    QCOMPARE(qCleanupResources_fontsize_image(), 1);
    QCOMPARE(qCleanupResources_images(), 1);
    QVERIFY(QImage(QStringLiteral(":/icons/icons/radio.png")).isNull());
    QVERIFY(QImage(previewPath(16)).isNull());
    QVERIFY(QImage(QStringLiteral(":/images/guide_complete.png")).isNull());

    QCOMPARE(qInitResources_icons(), 1);
    QCOMPARE(qInitResources_fontsize_image(), 1);
    QCOMPARE(qInitResources_images(), 1);
    QCOMPARE(QImage(QStringLiteral(":/icons/icons/radio.png")).size(), QSize(46, 46));
    QCOMPARE(QImage(previewPath(16)).size(), QSize(506, 139));
    QCOMPARE(QImage(QStringLiteral(":/images/guide_complete.png")).size(), QSize(241, 215));
}

void TestResources::labelTakesItsImageSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("closing picture") << ":images/guide_complete.png" << QSize(241, 215);
    QTest::newRow("missing image") << ":images/no_such_picture.png" << QSize(0, 0);
}

void TestResources::labelTakesItsImageSize()
{
    // Catches a label that keeps its old picture or size when the new one
    // cannot be loaded, and a label that does not fit its picture.
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QLabel label;
    label.resize(300, 300);
    UtilFunction::set_label_image(&label, QStringLiteral(":/icons/icons/logo.png"));
    QCOMPARE(label.size(), QSize(140, 124));

    UtilFunction::set_label_image(&label, path);
    QCOMPARE(label.size(), size);
    QCOMPARE(label.pixmap(Qt::ReturnByValue).size(), size);
}

int main(int argc, char** argv)
{
    g_earlyArrow = QImage(QStringLiteral(":icons/icons/icon_next.png"));
    g_earlyPicture = QImage(QStringLiteral(":images/guide_complete.png"));
    QApplication app(argc, argv);
    TestResources test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resources.moc"
