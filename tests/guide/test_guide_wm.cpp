// SPDX-License-Identifier: GPL-2.0-or-later
// The real vkpy_guide on a private Xvfb managed by openbox, a reparenting
// window manager as on users' desktops: the toolkit's idea of where a
// reparented window is can be wrong there, and the window manager decides
// which window is in front.

#include <QFileInfo>
#include <QImage>
#include <QSysInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "drop_downs.h"
#include "x_session.h"

namespace
{

// An empty spot of the header, in window coordinates.
const QPoint kEmptyHeader(400, 40);

// Pixels darker than the border's grey in the 8 x 8 squares at the corners
// of `window` (root coordinates) on a screenshot of the white root; -1
// without a screenshot.
int darkCornerPixels(const QString& shot, const QRect& window)
{
    const QImage image(shot);
    if (image.isNull() || window.isEmpty())
        return -1;
    const QPoint corners[] = {window.topLeft(), QPoint(window.right() - 7, window.top()),
        QPoint(window.left(), window.bottom() - 7), QPoint(window.right() - 7, window.bottom() - 7)};
    int dark = 0;
    for (const QPoint& corner : corners) {
        for (int dy = 0; dy < 8; ++dy) {
            for (int dx = 0; dx < 8; ++dx) {
                const QColor color = image.pixelColor(corner + QPoint(dx, dy));
                if (qMin(color.red(), qMin(color.green(), color.blue())) < 0xb0)
                    ++dark;
            }
        }
    }
    return dark;
}

} // namespace

class TestGuideWm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void dragMovesTheWindowOnTheRoot_data();
    void dragMovesTheWindowOnTheRoot();
    void secondStartBringsTheGuideToTheFront_data();
    void secondStartBringsTheGuideToTheFront();
    void dropDownsOpenBesideTheirBoxes();
    void cornersFollowTheCompositor_data();
    void cornersFollowTheCompositor();

private:
    QProcessEnvironment guideEnvironment() const;
    bool startGuide();

    XSession m_x;
    QScopedPointer<QTemporaryDir> m_config;
    QScopedPointer<QTemporaryDir> m_runtime;
    QScopedPointer<QTemporaryDir> m_home;
    bool m_useRuntimeDir = true;
    QProcess m_guide;
    QProcess m_cover;
    QProcess m_compositor;
    qulonglong m_window = 0;
};

void TestGuideWm::initTestCase()
{
    QVERIFY2(QFileInfo(VKPY_GUIDE_BIN).isExecutable(), VKPY_GUIDE_BIN);
    // A white root, against which a dark corner pixel shows.
    QVERIFY(m_x.start(QStringLiteral("1280x1024"), {"-wr"}));
    QVERIFY2(m_x.startWindowManager(), "openbox did not take the screen");
}

void TestGuideWm::init()
{
    m_config.reset(new QTemporaryDir);
    m_runtime.reset(new QTemporaryDir);
    m_home.reset(new QTemporaryDir);
    QVERIFY(m_config->isValid());
    QVERIFY(m_runtime->isValid());
    QVERIFY(m_home->isValid());
    m_useRuntimeDir = true;
    m_window = 0;
}

void TestGuideWm::cleanup()
{
    for (QProcess* process : {&m_guide, &m_cover, &m_compositor}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    // Let openbox forget the windows before the next case maps new ones.
    QTest::qWait(300);
}

void TestGuideWm::cleanupTestCase()
{
    m_x.stop();
}

QProcessEnvironment TestGuideWm::guideEnvironment() const
{
    QProcessEnvironment env = m_x.environment();
    env.insert("XDG_CONFIG_HOME", m_config->path());
    // Without a runtime directory the lock goes below the home's cache
    // directory: a home of this case's own keeps it apart from other tests.
    env.insert("HOME", m_home->path());
    env.remove("XDG_CACHE_HOME");
    if (m_useRuntimeDir)
        env.insert("XDG_RUNTIME_DIR", m_runtime->path());
    else
        env.remove("XDG_RUNTIME_DIR");
    return env;
}

bool TestGuideWm::startGuide()
{
    QByteArray why;
    m_window = m_x.startGuide(m_guide, VKPY_GUIDE_BIN, guideEnvironment(), &why);
    if (m_window == 0) {
        QTest::qFail(why.constData(), __FILE__, __LINE__);
        return false;
    }
    return true;
}

void TestGuideWm::dragMovesTheWindowOnTheRoot_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("by");
    QTest::newRow("left button, up and left") << 1 << QPoint(-100, 50);
    QTest::newRow("left button, down and right") << 1 << QPoint(60, -80);
    QTest::newRow("right button") << 3 << QPoint(-100, 50);
}

void TestGuideWm::dragMovesTheWindowOnTheRoot()
{
    // Catches a drag that starts from the toolkit's stale idea of where a
    // reparented window is (the window jumps by hundreds of pixels) or from
    // a wrong start point handed to the window manager's own move. Three
    // drags: the first while the toolkit's idea is stale, the later ones
    // after it has learnt the real position.
    QFETCH(int, button);
    QFETCH(QPoint, by);
    QVERIFY(startGuide());
    const QSize size = m_x.geometry(m_window).size();

    for (const QPoint& step : {by, -by, by}) {
        const QPoint before = m_x.rootCorner(m_window);
        m_x.drag(m_window, kEmptyHeader, step, button);
        QTRY_COMPARE_WITH_TIMEOUT(m_x.rootCorner(m_window) - before, step, 5000);
    }
    QCOMPARE(m_x.geometry(m_window).size(), size);
    QCOMPARE(m_guide.state(), QProcess::Running);
}

void TestGuideWm::secondStartBringsTheGuideToTheFront_data()
{
    QTest::addColumn<bool>("runtimeDir");
    QTest::newRow("with a runtime directory") << true;
    QTest::newRow("without a runtime directory") << false;
}

void TestGuideWm::secondStartBringsTheGuideToTheFront()
{
    // Catches a second start that leaves the running guide hidden behind
    // another window, or that no longer refuses to run with status 255.
    QFETCH(bool, runtimeDir);
    m_useRuntimeDir = runtimeDir;
    QVERIFY(startGuide());
    QTRY_COMPARE_WITH_TIMEOUT(m_x.activeWindow(), m_window, 5000);

    // A window over the whole screen takes the front and the focus.
    m_cover.setProcessEnvironment(m_x.environment());
    m_cover.setStandardErrorFile(QProcess::nullDevice());
    QVERIFY(m_x.startClient(m_cover, "xmessage", {"-geometry", "1270x1000+0+0", "cover"}));
    QTRY_VERIFY_WITH_TIMEOUT(m_x.activeWindow() != 0 && m_x.activeWindow() != m_window, 5000);
    const qulonglong cover = m_x.activeWindow();

    QProcess second;
    second.setProcessEnvironment(guideEnvironment());
    second.start(VKPY_GUIDE_BIN, QStringList());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255);
    const QString out = QString::fromLocal8Bit(second.readAllStandardOutput());
    const QString dir =
        runtimeDir ? m_runtime->path() : m_home->filePath(".cache/vkpy_guide-" + QSysInfo::machineHostName());
    QVERIFY2(out.startsWith("Can not lock " + dir + "/vkpy_guide.pid: "), qPrintable(out));

    QTRY_COMPARE_WITH_TIMEOUT(m_x.activeWindow(), m_window, 5000);
    // In front, too: openbox lists the stacking order bottom to top.
    const QString stacking = m_x.run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    const QStringList ids = stacking.section('#', 1).split(',');
    QVERIFY2(ids.size() >= 2, qPrintable(stacking));
    bool ok = false;
    QCOMPARE(ids.last().trimmed().toULongLong(&ok, 0), m_window);
    QVERIFY(ids.join(',').contains(QString::number(cover, 16)));
    QCOMPARE(m_guide.state(), QProcess::Running);
}

void TestGuideWm::dropDownsOpenBesideTheirBoxes()
{
    // Catches a toolkit that does not know where openbox put the frameless
    // window: each list then opens where its box would be if the window stood
    // at the screen's corner. A race between the toolkit and openbox, lost
    // in most starts, hence several starts; after a drag, and after openbox
    // moved the window on its own, the position must stay known.
    for (int start = 0; start < 3; ++start) {
        QVERIFY(startGuide());
        guide_drop_downs::checkAtStartAndAfterADrag(m_x, m_guide, m_window, kEmptyHeader, QPoint(-100, 50));
        if (QTest::currentTestFailed())
            return;

        const QPoint before = m_x.rootCorner(m_window);
        m_x.xdotool({"windowmove", QString::number(m_window), QString::number(before.x() + 70),
            QString::number(before.y() - 40)});
        QTRY_COMPARE_WITH_TIMEOUT(m_x.rootCorner(m_window), before + QPoint(70, -40), 5000);
        guide_drop_downs::checkStep(m_x, m_guide, m_window, 0, "after the window manager moved it");
        if (QTest::currentTestFailed())
            return;

        m_guide.kill();
        m_guide.waitForFinished(3000);
        QTest::qWait(300);
    }
}

void TestGuideWm::cornersFollowTheCompositor_data()
{
    QTest::addColumn<bool>("compositorFirst");
    QTest::newRow("no compositor, then one comes") << false;
    QTest::newRow("a compositor, then it goes") << true;
}

void TestGuideWm::cornersFollowTheCompositor()
{
    // Catches the translucent window's rounded corners standing on black
    // where no compositing manager blends them (as in many lightweight
    // desktops and virtual machines), and a window that stays cut to whole
    // pixels where one does, or that does not notice the compositor come or
    // go.
    QFETCH(bool, compositorFirst);
    m_compositor.setProcessEnvironment(m_x.environment());
    m_compositor.setStandardErrorFile(QProcess::nullDevice());
    // The guide hears of a compositor that comes while it starts too.
    if (compositorFirst)
        QVERIFY(m_x.startClient(m_compositor, "xcompmgr"));
    QVERIFY(startGuide());
    QTemporaryDir shots;
    const QString shot = shots.filePath("root.png");
    const auto darkPixels = [&]() {
        return m_x.screenshot(shot) ? darkCornerPixels(shot, m_x.rootGeometry(m_window)) : -1;
    };

    for (int round = 0; round < 2; ++round) {
        const bool compositing = compositorFirst == (round == 0);
        if (compositing) {
            // The window stays translucent, blended by the compositor.
            QTRY_VERIFY_WITH_TIMEOUT(!m_x.isShaped(m_window), 5000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_x.isShaped(m_window), 5000);
            QTRY_COMPARE_WITH_TIMEOUT(darkPixels(), 0, 5000);
        }
        if (round == 0 && compositing) {
            m_compositor.terminate();
            QVERIFY(m_compositor.waitForFinished(5000));
        } else if (round == 0) {
            QVERIFY(m_x.startClient(m_compositor, "xcompmgr"));
        }
    }
    QCOMPARE(m_guide.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestGuideWm)
#include "test_guide_wm.moc"
