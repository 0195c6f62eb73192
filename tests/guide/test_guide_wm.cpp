// SPDX-License-Identifier: GPL-2.0-or-later
// The real vkpy_guide on a private Xvfb managed by openbox, a reparenting
// window manager as on users' desktops: the toolkit's idea of where a
// reparented window is can be wrong there, and the window manager decides
// which window is in front.

#include <QFileInfo>
#include <QSysInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "x_session.h"

namespace
{

// An empty spot of the header, in window coordinates.
const QPoint kEmptyHeader(400, 40);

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

private:
    QProcessEnvironment guideEnvironment() const;
    bool startGuide();
    // Presses `button` on the empty header, moves the pointer by `by` in
    // five steps and releases.
    void drag(int button, const QPoint& by);

    XSession m_x;
    QScopedPointer<QTemporaryDir> m_config;
    QScopedPointer<QTemporaryDir> m_runtime;
    QScopedPointer<QTemporaryDir> m_home;
    bool m_useRuntimeDir = true;
    QProcess m_guide;
    QProcess m_cover;
    qulonglong m_window = 0;
};

void TestGuideWm::initTestCase()
{
    QVERIFY2(QFileInfo(VKPY_GUIDE_BIN).isExecutable(), VKPY_GUIDE_BIN);
    QVERIFY(m_x.start());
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
    for (QProcess* process : {&m_guide, &m_cover}) {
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

void TestGuideWm::drag(int button, const QPoint& by)
{
    const QString b = QString::number(button);
    m_x.xdotool({"mousemove", "--window", QString::number(m_window), QString::number(kEmptyHeader.x()),
        QString::number(kEmptyHeader.y())});
    QTest::qWait(200);
    m_x.xdotool({"mousedown", b});
    QTest::qWait(100);
    for (int i = 0; i < 5; ++i) {
        m_x.xdotool({"mousemove_relative", "--", QString::number(by.x() / 5), QString::number(by.y() / 5)});
        QTest::qWait(50);
    }
    QTest::qWait(200);
    m_x.xdotool({"mouseup", b});
    QTest::qWait(500);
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
        drag(button, step);
        const QPoint after = m_x.rootCorner(m_window);
        QCOMPARE(after - before, step);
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

QTEST_GUILESS_MAIN(TestGuideWm)
#include "test_guide_wm.moc"
