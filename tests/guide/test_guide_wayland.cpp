// SPDX-License-Identifier: GPL-2.0-or-later
// The real vkpy_guide as a Wayland client of a real compositor: weston runs
// nested in a private Xvfb (its X11 backend), so xdotool drives the pointer
// that weston hands to its clients, and screenshots of the Xvfb root show
// weston's output. A Wayland client cannot place its own window; only the
// compositor's move, asked for by the client, moves it; nor can it raise or
// focus its own window, which a second start of the guide asks for.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "drop_downs.h"
#include "x_session.h"

namespace
{

const char* const kSocket = "vkpy-test";
// An empty spot of the header, in window coordinates.
const QPoint kEmptyHeader(400, 40);
const QSize kWindowSize(528, 589);
// Weston's output is 1200 x 900 at the origin of the 1280 x 1024 Xvfb screen.
const QPoint kOutsideWeston(1250, 1000);

// The guide's grey border is the only #c9c9c9 on weston's plain background:
// its bounding box is the window. Empty when there is none.
QRect findGuide(const QImage& shot)
{
    const QRgb border = qRgb(0xc9, 0xc9, 0xc9);
    int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            if ((line[x] | 0xff000000u) == border) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

class TestGuideWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void dragMovesTheWindow_data();
    void dragMovesTheWindow();
    void secondStartBringsTheGuideToTheFront();
    void escapeInADropDownClosesOnlyTheDropDown();

private:
    QProcessEnvironment clientEnvironment() const;
    void startGuide();
    // A picture of the area just below a drop-down's box, which its open
    // list covers; null without a screenshot.
    QImage areaBelow(const QRect& guide, const QRect& box);
    // Moves the pointer out of weston's window and back to `at` (root
    // coordinates), so that weston knows where it is.
    void pointTo(const QPoint& at);
    // Where the guide is on the Xvfb root (weston's window is at the root's
    // origin), polled until a window of the guide's size is seen.
    QRect guideOnScreen(int timeoutMs = 15000);

    XSession m_x;
    QTemporaryDir m_runtime;
    QTemporaryDir m_config;
    QTemporaryDir m_shots;
    QProcess m_weston;
    QProcess m_guide;
    QProcess m_cover;
};

void TestGuideWayland::initTestCase()
{
    QVERIFY2(QFileInfo(VKPY_GUIDE_BIN).isExecutable(), VKPY_GUIDE_BIN);
    QVERIFY(m_runtime.isValid());
    QVERIFY(QFile::setPermissions(
        m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(m_x.start());

    // A plain background without panel or animations, so that the border
    // colour is the guide's alone and the window stays where it is put.
    const QString ini = m_config.filePath("weston.ini");
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "[core]\nidle-time=0\n"
        "[shell]\npanel-position=none\nbackground-color=0xff204060\nlocking=false\n"
        "animation=none\nclose-animation=none\nfocus-animation=none\nstartup-animation=none\n");
    file.close();

    QProcessEnvironment env = m_x.environment();
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    env.insert("XDG_CONFIG_HOME", m_config.path());
    m_weston.setProcessEnvironment(env);
    m_weston.setStandardOutputFile(m_config.filePath("weston.log"));
    m_weston.setStandardErrorFile(m_config.filePath("weston.log"));
    QVERIFY(m_x.startClient(m_weston, "weston",
        {"--backend=x11-backend.so", "--use-pixman", "--width=1200", "--height=900",
            QStringLiteral("--socket=%1").arg(kSocket), "--config=" + ini}));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_runtime.filePath(kSocket)), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_x.run("xwininfo", {"-root", "-tree"}).contains("Weston Compositor"), 10000);
}

void TestGuideWayland::cleanup()
{
    for (QProcess* process : {&m_guide, &m_cover}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    // The next case must not find this guide's last picture.
    const QString path = m_shots.filePath("gone.png");
    QTRY_VERIFY_WITH_TIMEOUT(
        m_x.screenshot(path) && findGuide(QImage(path).convertToFormat(QImage::Format_RGB32)).isNull(), 5000);
}

void TestGuideWayland::cleanupTestCase()
{
    if (m_weston.state() != QProcess::NotRunning) {
        m_weston.terminate();
        if (!m_weston.waitForFinished(5000))
            m_weston.kill();
    }
    m_x.stop();
}

// A Wayland client of the nested weston.
QProcessEnvironment TestGuideWayland::clientEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    env.insert("WAYLAND_DISPLAY", kSocket);
    env.insert("QT_QPA_PLATFORM", "wayland");
    env.insert("XDG_CONFIG_HOME", m_config.filePath("guide"));
    env.remove("DISPLAY");
    // Qt 5.15's Wayland plugin leaves its data device and a few Wayland
    // proxies allocated at exit, some from the plugin after it was unloaded,
    // which no suppression can name; a guide that ends by Escape would fail
    // on them. The X11 tests check the guide's own code for leaks.
    const QString asan = env.value("ASAN_OPTIONS");
    if (!asan.isEmpty())
        env.insert("ASAN_OPTIONS", asan + ":strict_string_checks=0:detect_leaks=0");
    return env;
}

void TestGuideWayland::startGuide()
{
    m_guide.setProcessEnvironment(clientEnvironment());
    m_guide.setProcessChannelMode(QProcess::SeparateChannels);
    m_guide.start(VKPY_GUIDE_BIN, QStringList());
    QVERIFY(m_guide.waitForStarted(5000));
}

void TestGuideWayland::pointTo(const QPoint& at)
{
    m_x.xdotool({"mousemove", QString::number(kOutsideWeston.x()), QString::number(kOutsideWeston.y())});
    QTest::qWait(300);
    m_x.xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(300);
}

QImage TestGuideWayland::areaBelow(const QRect& guide, const QRect& box)
{
    const QString path = m_shots.filePath("area.png");
    if (!m_x.screenshot(path))
        return QImage();
    const QRect area = QRect(box.left(), box.bottom() + 4, box.width(), 60).translated(guide.topLeft());
    return QImage(path).convertToFormat(QImage::Format_RGB32).copy(area);
}

QRect TestGuideWayland::guideOnScreen(int timeoutMs)
{
    const QString path = m_shots.filePath("screen.png");
    QElapsedTimer timer;
    timer.start();
    QRect found;
    while (timer.elapsed() < timeoutMs) {
        if (m_x.screenshot(path)) {
            found = findGuide(QImage(path).convertToFormat(QImage::Format_RGB32));
            if (found.size() == kWindowSize)
                return found;
        }
        QTest::qWait(200);
    }
    return found;
}

void TestGuideWayland::dragMovesTheWindow_data()
{
    QTest::addColumn<QPoint>("by");
    QTest::newRow("up and left") << QPoint(-100, 50);
    QTest::newRow("down and right") << QPoint(60, -80);
}

void TestGuideWayland::dragMovesTheWindow()
{
    // Catches a drag that only moves the window through the toolkit's own
    // positioning, which a Wayland compositor ignores: the window would stay
    // put. Two drags, so the second starts from the first one's end.
    QFETCH(QPoint, by);
    startGuide();
    if (QTest::currentTestFailed())
        return;

    for (const QPoint& step : {by, -by}) {
        const QRect before = guideOnScreen();
        QCOMPARE(before.size(), kWindowSize);
        const QPoint grab = before.topLeft() + kEmptyHeader;
        // Weston's X11 backend takes the pointer's absolute position only
        // when the pointer enters its window and follows it by differences
        // after that; a pointer that was inside from the start would be
        // somewhere else for weston. Leaving the window and entering again
        // settles that.
        m_x.xdotool({"mousemove", QString::number(kOutsideWeston.x()), QString::number(kOutsideWeston.y())});
        QTest::qWait(300);
        m_x.xdotool({"mousemove", QString::number(grab.x()), QString::number(grab.y())});
        QTest::qWait(300);
        m_x.xdotool({"mousedown", "1"});
        QTest::qWait(200);
        for (int i = 0; i < 5; ++i) {
            m_x.xdotool({"mousemove_relative", "--", QString::number(step.x() / 5), QString::number(step.y() / 5)});
            QTest::qWait(100);
        }
        QTest::qWait(300);
        m_x.xdotool({"mouseup", "1"});
        QTRY_COMPARE_WITH_TIMEOUT(guideOnScreen(2000).topLeft() - before.topLeft(), step, 10000);
    }
    QCOMPARE(m_guide.state(), QProcess::Running);
}

void TestGuideWayland::secondStartBringsTheGuideToTheFront()
{
    // Catches a second start that leaves the running guide hidden and
    // without the keyboard: on Wayland the usual raise and activation of the
    // window do nothing at all.
    startGuide();
    QCOMPARE(guideOnScreen().size(), kWindowSize);

    // A maximized terminal, mapped later, covers the guide and has the
    // keyboard.
    m_cover.setProcessEnvironment(clientEnvironment());
    m_cover.setStandardOutputFile(QProcess::nullDevice());
    m_cover.setStandardErrorFile(QProcess::nullDevice());
    m_cover.start("weston-terminal", {"--maximized"});
    QVERIFY(m_cover.waitForStarted(5000));
    const QString path = m_shots.filePath("covered.png");
    // (The terminal's title has a few pixels of the border's colour too.)
    QTRY_VERIFY_WITH_TIMEOUT(
        m_x.screenshot(path) && findGuide(QImage(path).convertToFormat(QImage::Format_RGB32)).size() != kWindowSize,
        10000);

    QProcess second;
    second.setProcessEnvironment(clientEnvironment());
    second.start(VKPY_GUIDE_BIN, QStringList());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255);
    const QString out = QString::fromLocal8Bit(second.readAllStandardOutput());
    QVERIFY2(out.startsWith("Can not lock " + m_runtime.filePath("vkpy_guide.pid") + ": "), qPrintable(out));

    // Whole again, in front of the terminal.
    QCOMPARE(guideOnScreen().size(), kWindowSize);
    QCOMPARE(m_guide.state(), QProcess::Running);
    // And the keyboard is the guide's: Escape closes it. The pointer rests
    // in weston's window, where the X server sends the key.
    m_x.xdotool({"mousemove", "600", "880"});
    QTest::qWait(300);
    m_x.xdotool({"key", "Escape"});
    QVERIFY(m_guide.waitForFinished(5000));
    QCOMPARE(m_guide.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_guide.exitCode(), 0);
    QCOMPARE(m_cover.state(), QProcess::Running);
}

void TestGuideWayland::escapeInADropDownClosesOnlyTheDropDown()
{
    // Catches an Escape that closes an open drop-down and then the whole
    // guide, unsaved: on Wayland the popup is a surface of its own, and the
    // key reaches the dialog after the popup has closed. Each drop-down,
    // opened with a click and again with Space; then Escape with nothing
    // open still ends the guide, with status 0.
    using namespace guide_drop_downs;
    startGuide();
    if (QTest::currentTestFailed())
        return;
    const QRect guide = guideOnScreen();
    QCOMPARE(guide.size(), kWindowSize);
    const auto at = [&](const QPoint& point) { return guide.topLeft() + point; };
    // Weston draws the pointer into its output: it waits on the header,
    // away from what the pictures compare.
    const auto clickAt = [&](const QPoint& point) {
        m_x.xdotool({"mousemove", QString::number(at(point).x()), QString::number(at(point).y()), "click", "1"});
        QTest::qWait(600);
        m_x.xdotool({"mousemove", QString::number(at(kEmptyHeader).x()), QString::number(at(kEmptyHeader).y())});
        QTest::qWait(100);
    };
    pointTo(at(kEmptyHeader));
    clickAt(kFontSizeCheck);

    for (int step = 0; step <= 2; ++step) {
        for (const DropDown& dropDown : kDropDowns) {
            if (dropDown.step != step)
                continue;
            const QImage closed = areaBelow(guide, dropDown.box);
            QVERIFY(!closed.isNull());
            for (const char* how : {"click", "space"}) {
                const QByteArray what = QByteArray(dropDown.name) + " opened with " + how;
                if (qstrcmp(how, "click") == 0)
                    clickAt(dropDown.box.center());
                else
                    m_x.xdotool({"key", "space"});
                QTRY_VERIFY2_WITH_TIMEOUT(areaBelow(guide, dropDown.box) != closed, what.constData(), 5000);
                m_x.xdotool({"key", "Escape"});
                // A guide that took the Escape for itself ends at once.
                QVERIFY2(!m_guide.waitForFinished(500), ("the guide ended: " + what).constData());
                QTRY_VERIFY2_WITH_TIMEOUT(areaBelow(guide, dropDown.box) == closed, what.constData(), 5000);
            }
        }
        if (step == 0) {
            clickAt(kNextButton);
            clickAt(kShuangpinRadio);
        } else if (step == 1) {
            clickAt(kNextButton);
        }
    }

    m_x.xdotool({"key", "Escape"});
    QVERIFY(m_guide.waitForFinished(10000));
    QCOMPARE(m_guide.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_guide.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestGuideWayland)
#include "test_guide_wayland.moc"
