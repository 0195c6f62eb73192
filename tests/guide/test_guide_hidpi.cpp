// SPDX-License-Identifier: GPL-2.0-or-later
// The guide's images at the device pixel ratio that QT_SCALE_FACTOR sets on
// the offscreen platform (CTest runs this program at 1, 1.5, 2 and 3): every
// picture the guide paints itself is made from the "@2x" file above ratio 1,
// at exactly the device pixels it covers, and the style sheets' images use the
// variants where the 1x file would have to be enlarged.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include "dlg_guide.h"
#include "image_widget.h"
#include "my_checkbox.h"
#include "my_radiobutton.h"
#include "page_util.h"
#include "styled_combobox.h"

namespace
{
int roundHalfUp(double value)
{
    return static_cast<int>(std::floor(value + 0.5));
}

QString doublePath(QString path)
{
    return path.insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
}

QImage premultiplied(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The pixels alone, without the device pixel ratio, for comparing a picture
// with a file.
QImage pixelsOf(const QImage& image)
{
    QImage pixels = premultiplied(image);
    pixels.setDevicePixelRatio(1);
    return pixels;
}

// What a picture of `path` shown on `size` logical pixels must hold at
// `ratio`: the @2x file above ratio 1, the 1x file at 1, smoothly scaled to
// the device pixels unless it already has exactly that many.
QImage expectedPicture(const QString& path, const QSize& size, qreal ratio)
{
    const QImage source(ratio > 1 ? doublePath(path) : path);
    const QSize device(roundHalfUp(size.width() * ratio), roundHalfUp(size.height() * ratio));
    QImage picture = premultiplied(
        source.size() == device ? source : source.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    picture.setDevicePixelRatio(ratio);
    return picture;
}

// The styled controls of the guide, each in a state that shows one image.
QWidget* makeControl(const QString& kind)
{
    if (kind.startsWith(QLatin1String("checkbox"))) {
        auto* box = new MyCheckBox;
        box->setChecked(kind == QLatin1String("checkbox checked"));
        box->setEnabled(kind != QLatin1String("checkbox disabled"));
        return box;
    }
    if (kind.startsWith(QLatin1String("radio"))) {
        auto* radio = new MyRadioButton;
        radio->setChecked(kind == QLatin1String("radio checked"));
        return radio;
    }
    auto* combo = new StyledComboBox;
    combo->addItems({"5", "16"});
    combo->setEnabled(kind != QLatin1String("combo disabled"));
    return combo;
}

QImage grabControl(QWidget* control)
{
    control->resize(120, 40);
    return premultiplied(control->grab().toImage());
}
} // namespace

class TestGuideHiDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void topBarPictures_data();
    void topBarPictures();
    void closingPicture();
    void previews_data();
    void previews();
    void windowIconIsSquareAtEverySize();
    void styleSheetImages_data();
    void styleSheetImages();

private:
    qreal m_ratio = 0;
    QScopedPointer<DlgGuide> m_dlg;
};

void TestGuideHiDpi::initTestCase()
{
    // Catches a run that silently falls back to ratio 1 and proves nothing.
    m_ratio = qApp->devicePixelRatio();
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    QCOMPARE(m_ratio, factor.isEmpty() ? 1.0 : factor.toDouble());
}

void TestGuideHiDpi::init()
{
    m_dlg.reset(new DlgGuide);
}

void TestGuideHiDpi::cleanup()
{
    m_dlg.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestGuideHiDpi::topBarPictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("logo") << "logo"
                          << ":/icons/icons/icon_guide_logo.png";
    for (const char* arrow : {"image_next_0", "image_next_1", "image_next_2"})
        QTest::newRow(arrow) << arrow << ":/icons/icons/icon_next.png";
}

void TestGuideHiDpi::topBarPictures()
{
    // Catches the logo and the step arrows made from the 1x file, or for the
    // whole-number ratio (enlarged by the painter at 150 %).
    QFETCH(QString, name);
    QFETCH(QString, path);
    auto* widget = m_dlg->findChild<ImageWidget*>(name);
    QVERIFY(widget);
    const QPixmap& pixmap = widget->pixmap();
    QCOMPARE(pixmap.devicePixelRatio(), m_ratio);
    QCOMPARE(pixmap.toImage(), expectedPicture(path, widget->size(), m_ratio));
}

void TestGuideHiDpi::closingPicture()
{
    // Catches a closing picture shown from the 1x file (enlarged and blurred
    // above ratio 1) or a label that grows with the ratio.
    QLabel* label = nullptr;
    for (QLabel* candidate : m_dlg->findChildren<QLabel*>()) {
        if (!candidate->pixmap(Qt::ReturnByValue).isNull())
            label = candidate;
    }
    QVERIFY(label);
    QCOMPARE(label->size(), QSize(241, 215));
    const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
    QCOMPARE(pixmap.devicePixelRatio(), m_ratio);
    QCOMPARE(pixmap.toImage(), expectedPicture(":/images/guide_complete.png", label->size(), m_ratio));
    if (m_ratio == 2.0)
        QCOMPARE(pixelsOf(pixmap.toImage()), pixelsOf(QImage(":/images/guide_complete@2x.png")));
}

void TestGuideHiDpi::previews_data()
{
    QTest::addColumn<int>("size");
    for (int size = 16; size <= 48; size += 2)
        QTest::addRow("%d", size) << size;
}

void TestGuideHiDpi::previews()
{
    // Catches a preview enlarged from the 1x file, or one whose widget takes
    // the @2x file's pixel size as its logical size (twice too large).
    QFETCH(int, size);
    auto* page = m_dlg->findChild<PageUtil*>();
    QVERIFY(page);
    auto* enable = page->findChild<QCheckBox*>("cb_fontsize");
    auto* combo = page->findChild<QComboBox*>("combo_fontsize");
    auto* area = page->findChild<QScrollArea*>("scroll_area");
    QVERIFY(enable && combo && area);
    auto* preview = qobject_cast<ImageWidget*>(area->widget());
    QVERIFY(preview);

    enable->setChecked(true);
    // From another size first, so that the change always fires.
    combo->setCurrentText(size == 16 ? "18" : "16");
    combo->setCurrentText(QString::number(size));

    const QString path = QStringLiteral(":/fontsize_image/fontsize_image/%1.png").arg(size);
    QCOMPARE(preview->size(), QImage(path).size());
    const QPixmap& pixmap = preview->pixmap();
    QCOMPARE(pixmap.devicePixelRatio(), m_ratio);
    QCOMPARE(pixmap.toImage(), expectedPicture(path, preview->size(), m_ratio));
    if (m_ratio == 2.0)
        QCOMPARE(pixelsOf(pixmap.toImage()), pixelsOf(QImage(doublePath(path))));
}

void TestGuideHiDpi::windowIconIsSquareAtEverySize()
{
    // Catches a window icon that is not square or lacks the sizes window
    // managers and task bars pick from (16 to 128): they then show a
    // placeholder or enlarge a small picture. At every ratio the same
    // pictures, each at its own size.
    const QIcon icon = m_dlg->windowIcon();
    QList<QSize> expected;
    for (const int size : {16, 22, 24, 32, 48, 64, 128})
        expected << QSize(size, size);
    QCOMPARE(icon.availableSizes(), expected);
    for (const QSize& size : expected) {
        const QImage picture(QStringLiteral(":/window_icon/hicolor/%1x%1/apps/vkpy_guide.png").arg(size.width()));
        QCOMPARE(picture.size(), size);
    }
}

void TestGuideHiDpi::styleSheetImages_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("box"); // the image's box in the style sheet
    QTest::newRow("checkbox") << "checkbox"
                              << "checkbox.png" << QSize(18, 18);
    QTest::newRow("checkbox checked") << "checkbox checked"
                                      << "checkbox_checked.png" << QSize(18, 18);
    QTest::newRow("checkbox disabled") << "checkbox disabled"
                                       << "checkbox_disabled.png" << QSize(18, 18);
    QTest::newRow("radio") << "radio"
                           << "radio.png" << QSize(18, 18);
    QTest::newRow("radio checked") << "radio checked"
                                   << "radio_checked.png" << QSize(18, 18);
    QTest::newRow("combo") << "combo"
                           << "pull_down.png" << QSize(16, 16);
    QTest::newRow("combo disabled") << "combo disabled"
                                    << "pull_down_disabled.png" << QSize(16, 16);
}

void TestGuideHiDpi::styleSheetImages()
{
    // Catches a style sheet image whose variant the toolkit cannot find under
    // the resource path, so that an image smaller than its box in device
    // pixels is enlarged. The control is drawn three times with the same
    // sheet: from the resources, from a directory holding the 1x file and
    // its variant, and from one holding only the 1x file.
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QSize, box);
    const QString resources = QStringLiteral(":/icons/icons/");
    QTemporaryDir both;
    QTemporaryDir single;
    QVERIFY(both.isValid() && single.isValid());
    QVERIFY(QFile::copy(resources + file, both.filePath(file)));
    QVERIFY(QFile::copy(doublePath(resources + file), doublePath(both.filePath(file))));
    QVERIFY(QFile::copy(resources + file, single.filePath(file)));

    QScopedPointer<QWidget> control(makeControl(kind));
    const QString sheet = control->styleSheet();
    QVERIFY(sheet.contains(resources + file));
    const QImage shown = grabControl(control.data());

    control->setStyleSheet(QString(sheet).replace(resources, both.path() + QLatin1Char('/')));
    QCOMPARE(shown, grabControl(control.data()));

    // Where the 1x file, fitted into its box, has fewer pixels than the box
    // covers on this screen, what is shown must not be that file enlarged.
    // (Elsewhere the toolkit may take either file: both are reduced.)
    control->setStyleSheet(QString(sheet).replace(resources, single.path() + QLatin1Char('/')));
    const QImage fromSingle = grabControl(control.data());
    const QSizeF fileSize = QImage(resources + file).size();
    const QSizeF fitted = fileSize.scaled(box, Qt::KeepAspectRatio);
    if (fitted.width() * m_ratio > fileSize.width() || fitted.height() * m_ratio > fileSize.height())
        QVERIFY(shown != fromSingle);
}

int main(int argc, char* argv[])
{
    // The settings are read from a private, empty configuration directory;
    // GLib caches the directory at its first use.
    QTemporaryDir configHome;
    if (!configHome.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    // As the guide's main() sets them.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    TestGuideHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_guide_hidpi.moc"
