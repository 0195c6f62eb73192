// SPDX-License-Identifier: GPL-2.0-or-later
// The real vkpy_guide on a private Xvfb whose Xft.dpi resource asks for a
// desktop scale, as desktops set it for 100 % to 200 %: the window must take
// exactly that scale, not the nearest whole one, and stay on the screen.

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include "x_session.h"

class TestGuideScaling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void windowTakesTheDesktopScale_data();
    void windowTakesTheDesktopScale();
    void focusMovesLeaveNoSeam_data();
    void focusMovesLeaveNoSeam();

private:
    // Starts this case's server, kept from resetting (a reset would drop the
    // resource database before the guide reads it), with Xft.dpi set to
    // `dpi` and read back; 0 sets none.
    bool startServer(const QString& screen, const QStringList& serverArgs, int dpi);
    // Starts the guide on a temporary configuration; its window, or 0 (the
    // reason is then a test failure).
    qulonglong startGuide();

    XSession m_x;
    QTemporaryDir m_config;
    QProcess m_guide;
};

void TestGuideScaling::initTestCase()
{
    QVERIFY2(QFileInfo(VKPY_GUIDE_BIN).isExecutable(), VKPY_GUIDE_BIN);
    QVERIFY(m_config.isValid());
}

void TestGuideScaling::cleanup()
{
    if (m_guide.state() != QProcess::NotRunning) {
        m_guide.kill();
        m_guide.waitForFinished(3000);
    }
    m_x.stop();
}

bool TestGuideScaling::startServer(const QString& screen, const QStringList& serverArgs, int dpi)
{
    if (!m_x.start(screen, QStringList("-noreset") + serverArgs))
        return false;
    if (dpi == 0)
        return true;
    const QString resources = QStringLiteral("Xft.dpi:\t%1").arg(dpi);
    return !m_x.run("xprop", {"-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", resources}).isNull()
        && m_x.run("xprop", {"-root", "RESOURCE_MANAGER"}).contains(QStringLiteral("Xft.dpi:\\t%1").arg(dpi));
}

qulonglong TestGuideScaling::startGuide()
{
    QProcessEnvironment env = m_x.environment();
    env.insert("XDG_CONFIG_HOME", m_config.path());
    QByteArray why;
    const qulonglong window = m_x.startGuide(m_guide, VKPY_GUIDE_BIN, env, &why);
    if (window == 0)
        QTest::qFail(why.constData(), __FILE__, __LINE__);
    return window;
}

void TestGuideScaling::windowTakesTheDesktopScale_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("scale");
    QTest::newRow("100 %") << "3840x2160" << 96 << 1.0;
    QTest::newRow("125 %") << "3840x2160" << 120 << 1.25;
    QTest::newRow("150 %") << "3840x2160" << 144 << 1.5;
    QTest::newRow("175 %") << "3840x2160" << 168 << 1.75;
    QTest::newRow("200 %") << "3840x2160" << 192 << 2.0;
    QTest::newRow("150 % on 1920x1080") << "1920x1080" << 144 << 1.5;
}

void TestGuideScaling::windowTakesTheDesktopScale()
{
    // Catches a scale rounded to a whole factor (at 150 % the window became
    // 1056 x 1178 and its buttons fell off a 1080-line screen) and a window
    // placed partly off the screen.
    QFETCH(QString, screen);
    QFETCH(int, dpi);
    QFETCH(double, scale);

    QVERIFY(startServer(screen, {}, dpi));
    const qulonglong window = startGuide();
    QVERIFY(window != 0);

    const QRect geometry = m_x.geometry(window);
    const QSize expected(qRound(528 * scale), qRound(589 * scale));
    QVERIFY2(std::abs(geometry.width() - expected.width()) <= 3 && std::abs(geometry.height() - expected.height()) <= 3,
        qPrintable(QStringLiteral("%1x%2, expected %3x%4")
                       .arg(geometry.width())
                       .arg(geometry.height())
                       .arg(expected.width())
                       .arg(expected.height())));
    const QStringList size = screen.split('x');
    const QRect root(0, 0, size[0].toInt(), size[1].toInt());
    QVERIFY2(
        root.contains(geometry), qPrintable(QStringLiteral("window at %1,%2").arg(geometry.x()).arg(geometry.y())));
}

void TestGuideScaling::focusMovesLeaveNoSeam_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("serverDpi");
    QTest::addColumn<int>("dpi"); // Xft.dpi, 0 for none
    // Without Xft.dpi Qt takes the factor from the screen's size in
    // millimetres: about 1.042 here, where the seam showed.
    QTest::newRow("physical 100 DPI") << "1024x768"
                                      << "100" << 0;
    QTest::newRow("150 %") << "1920x1080"
                           << "96" << 144;
}

void TestGuideScaling::focusMovesLeaveNoSeam()
{
    // Catches the seam a partial repaint left at a fractional scale: the
    // area the focus left was cleared to transparent in whole device pixels
    // but repainted only to its rounded edge, so a dark line stayed under
    // 下一步 (and would be see-through on a compositing desktop).
    QFETCH(QString, screen);
    QFETCH(QString, serverDpi);
    QFETCH(int, dpi);

    // The later -dpi overrides the session's standard 96.
    QVERIFY(startServer(screen, {"-dpi", serverDpi}, dpi));
    // Keyboard focus needs an active window, which a window manager gives.
    QVERIFY(m_x.startWindowManager());
    const qulonglong window = startGuide();
    QVERIFY(window != 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_x.activeWindow(), window, 5000);

    // Pure black is the colour of a transparent pixel with no compositor;
    // the guide's text has a few such pixels too, so count and compare.
    const QRect inner = QRect(m_x.rootCorner(window), m_x.geometry(window).size()).adjusted(10, 10, -10, -10);
    auto blackPixels = [&] {
        const QString path = QDir(m_config.path()).filePath("shot.png");
        if (!m_x.screenshot(path))
            return -1;
        const QImage shot = QImage(path).copy(inner).convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += (shot.pixel(x, y) & 0xFFFFFF) == 0;
        return count;
    };
    // Before the keys, the count once the window has painted and the count
    // stays put.
    int before = -1;
    const auto settled = [&] {
        const int now = blackPixels();
        const bool same = now >= 0 && now == before;
        before = now;
        return same;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 5000);
    for (int i = 0; i < 3; ++i) {
        m_x.xdotool({"key", "Tab"});
        QTest::qWait(400);
    }
    // A seam stays; the ring's repaint may take a moment.
    QTRY_COMPARE_WITH_TIMEOUT(blackPixels(), before, 5000);
}

QTEST_GUILESS_MAIN(TestGuideScaling)
#include "test_guide_scaling.moc"
