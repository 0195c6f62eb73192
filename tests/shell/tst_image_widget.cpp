// SPDX-License-Identifier: GPL-2.0-or-later
//
// ImageWidget scales its image once, to the widget's size in device pixels.
// CTest runs this program at device pixel ratio 1 and, with QT_SCALE_FACTOR=2,
// at ratio 2; every expectation is written for the ratio in force.

#include "image_widget.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
const QColor kLeft(0xE0, 0x20, 0x20);
const QColor kRight(0x20, 0x20, 0xE0);

int channelDistance(QRgb a, QRgb b)
{
    return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}
} // namespace

class TestImageWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runsAtTheRequestedRatio();
    void resizeTakesTheImageSize();
    void withoutResizeTheImageFillsTheWidget();
    void unreadableImage_data();
    void unreadableImage();
    void laterResizeDoesNotRescale();
    void pathConstructorUsesTheInitialGeometry();
    void doubleVariantAboveRatioOne_data();
    void doubleVariantAboveRatioOne();
    void deviceSizes_data();
    void deviceSizes();

private:
    QTemporaryDir m_dir;
    QString m_image; // 200 x 40: left half kLeft, right half kRight
    QWidget m_window;
    int m_ratio = 0;
};

void TestImageWidget::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(kLeft);
    QPainter painter(&image);
    painter.fillRect(100, 0, 100, 40, kRight);
    painter.end();
    m_image = m_dir.filePath(QStringLiteral("halves.png"));
    QVERIFY(image.save(m_image));
    m_window.resize(400, 200);
    m_ratio = m_window.devicePixelRatio();
}

void TestImageWidget::runsAtTheRequestedRatio()
{
    // Catches a run at ratio 2 that silently runs at ratio 1 and would
    // prove nothing about high-DPI screens.
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    QCOMPARE(m_ratio, factor.isEmpty() ? 1 : factor.toInt());
}

void TestImageWidget::resizeTakesTheImageSize()
{
    // Catches scaling to logical pixels (blurred on high-DPI screens) and a
    // pixmap without its ratio (painted twice as large).
    ImageWidget widget(&m_window);
    widget.set_image(m_image, true);
    QCOMPARE(widget.size(), QSize(200, 40));
    QCOMPARE(widget.pixmap().size(), QSize(200, 40) * m_ratio);
    QCOMPARE(widget.pixmap().devicePixelRatio(), qreal(m_ratio));
}

void TestImageWidget::withoutResizeTheImageFillsTheWidget()
{
    // Catches a kept aspect ratio or an image painted at its own size: the
    // form's size for the widget wins, and the picture stretches to it.
    ImageWidget widget(&m_window);
    widget.setGeometry(0, 0, 100, 30);
    widget.set_image(m_image, false);
    QCOMPARE(widget.size(), QSize(100, 30));
    QCOMPARE(widget.pixmap().size(), QSize(100, 30) * m_ratio);

    const QImage shown = widget.grab().toImage();
    QCOMPARE(shown.size(), QSize(100, 30) * m_ratio);
    QVERIFY(channelDistance(shown.pixel(2, 2), kLeft.rgb()) < 8);
    QVERIFY(channelDistance(shown.pixel(shown.width() - 3, shown.height() - 3), kRight.rgb()) < 8);
}

void TestImageWidget::unreadableImage_data()
{
    QTest::addColumn<bool>("resize");
    QTest::addColumn<QSize>("size");
    QTest::newRow("with resize") << true << QSize(0, 0);
    QTest::newRow("without resize") << false << QSize(100, 30);
}

void TestImageWidget::unreadableImage()
{
    // Catches a missing image that keeps the previous picture or crashes.
    QFETCH(bool, resize);
    QFETCH(QSize, size);
    ImageWidget widget(&m_window);
    widget.setGeometry(0, 0, 100, 30);
    widget.set_image(m_image, false);
    QVERIFY(!widget.pixmap().isNull());

    widget.set_image(m_dir.filePath(QStringLiteral("missing.png")), resize);
    QCOMPARE(widget.size(), size);
    QVERIFY(widget.pixmap().isNull());
    widget.grab();
}

void TestImageWidget::laterResizeDoesNotRescale()
{
    // Catches scaling at paint time: the picture keeps the size it was given
    // when set, at the top-left corner.
    ImageWidget widget(&m_window);
    widget.setGeometry(0, 0, 100, 30);
    widget.set_image(m_image, false);
    widget.resize(200, 60);
    QCOMPARE(widget.pixmap().size(), QSize(100, 30) * m_ratio);

    const QImage shown = widget.grab().toImage();
    QVERIFY(channelDistance(shown.pixel(2, 2), kLeft.rgb()) < 8);
    const QRgb outside = shown.pixel(150 * m_ratio, 45 * m_ratio);
    QVERIFY(channelDistance(outside, kLeft.rgb()) > 60);
    QVERIFY(channelDistance(outside, kRight.rgb()) > 60);
}

void TestImageWidget::pathConstructorUsesTheInitialGeometry()
{
    // Catches a path constructor that resizes the widget or skips scaling: it
    // fits the image to the geometry the widget has when it is made.
    ImageWidget widget(m_image, &m_window);
    QCOMPARE(widget.size(), QSize(100, 30));
    QCOMPARE(widget.pixmap().size(), QSize(100, 30) * m_ratio);
    QCOMPARE(widget.pixmap().devicePixelRatio(), qreal(m_ratio));
}

void TestImageWidget::doubleVariantAboveRatioOne_data()
{
    QTest::addColumn<bool>("resize");
    QTest::newRow("with resize") << true;
    QTest::newRow("without resize") << false;
}

void TestImageWidget::doubleVariantAboveRatioOne()
{
    // Catches the 1x file enlarged on a high-DPI screen although a "@2x"
    // variant lies beside it, a 1x file ignored at ratio 1, and a widget that
    // takes the variant's pixel size as its logical size.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage single(60, 20, QImage::Format_ARGB32);
    single.fill(kLeft);
    QVERIFY(single.save(dir.filePath(QStringLiteral("pair.png"))));
    // The variant's own picture: a pattern no scaling of the 1x file gives.
    QImage twice(120, 40, QImage::Format_ARGB32);
    for (int y = 0; y < twice.height(); ++y) {
        for (int x = 0; x < twice.width(); ++x)
            twice.setPixelColor(x, y, (x + y) % 2 ? kRight : kLeft);
    }
    QVERIFY(twice.save(dir.filePath(QStringLiteral("pair@2x.png"))));

    QFETCH(bool, resize);
    ImageWidget widget(&m_window);
    widget.setGeometry(0, 0, 60, 20);
    widget.set_image(dir.filePath(QStringLiteral("pair.png")), resize);
    QCOMPARE(widget.size(), QSize(60, 20));
    QCOMPARE(widget.pixmap().devicePixelRatio(), qreal(m_ratio));
    QImage shown = widget.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    shown.setDevicePixelRatio(1);
    QCOMPARE(shown, m_ratio == 1 ? single : twice);
}

void TestImageWidget::deviceSizes_data()
{
    QTest::addColumn<QSize>("file");      // pixels of the file that was read
    QTest::addColumn<qreal>("fileRatio"); // 1 for the 1x file, 2 for "@2x"
    QTest::addColumn<QSize>("logical");
    QTest::addColumn<qreal>("ratio"); // the screen's
    QTest::addColumn<QSize>("device");

    QTest::newRow("1x file at 1") << QSize(241, 215) << 1.0 << QSize(241, 215) << 1.0 << QSize(241, 215);
    QTest::newRow("@2x file at 1.5, halves up") << QSize(482, 430) << 2.0 << QSize(241, 215) << 1.5 << QSize(362, 323);
    QTest::newRow("@2x file at 1.25") << QSize(280, 248) << 2.0 << QSize(140, 124) << 1.25 << QSize(175, 155);
    QTest::newRow("@2x file at 2, as it is") << QSize(24, 48) << 2.0 << QSize(12, 24) << 2.0 << QSize(24, 48);
    QTest::newRow("odd @2x file") << QSize(25, 9) << 2.0 << QSize(13, 5) << 1.75 << QSize(23, 9);
}

void TestImageWidget::deviceSizes()
{
    // Catches rounding that truncates at fractional ratios (a picture one
    // device pixel short, stretched by the painter), the "@2x" file's pixels
    // taken as logical pixels, and a result without the screen's ratio.
    QFETCH(QSize, file);
    QFETCH(qreal, fileRatio);
    QFETCH(QSize, logical);
    QFETCH(qreal, ratio);
    QFETCH(QSize, device);
    QImage image(file, QImage::Format_ARGB32);
    image.fill(kLeft);
    image.setDevicePixelRatio(fileRatio);

    QCOMPARE(HiDpiImage::logical_size(image), logical);
    const QImage scaled = HiDpiImage::scale_to_device(image, logical, ratio);
    QCOMPARE(scaled.size(), device);
    QCOMPARE(scaled.devicePixelRatio(), ratio);
    QTest::ignoreMessage(QtWarningMsg, "QImage::scaled: Image is a null image");
    QVERIFY(HiDpiImage::scale_to_device(QImage(), logical, ratio).isNull());
}

QTEST_MAIN(TestImageWidget)

#include "tst_image_widget.moc"
