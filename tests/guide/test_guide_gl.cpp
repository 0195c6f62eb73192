// SPDX-License-Identifier: GPL-2.0-or-later
// The real vkpy_guide on a private Xvfb: whether Qt's xcb GL integration, and
// with it Mesa's GL driver, is loaded, seen in /proc/PID/maps once the window
// is up. The guide paints without OpenGL and skips the integration unless the
// user chose one through QT_XCB_GL_INTEGRATION.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "x_session.h"

namespace
{

// Mesa's GL driver as mapped into a process: the DRI driver itself, or the
// GLX vendor library that loads it.
bool mapsGlDriver(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    return text.contains("_dri.so") || text.contains("libGLX_mesa");
}

bool systemHasDriDriver()
{
    const QStringList dirs = {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri",
        "/usr/lib/i386-linux-gnu/dri", "/usr/lib64/dri", "/usr/lib/dri"};
    for (const QString& dir : dirs) {
        if (!QDir(dir).entryList({"*_dri.so"}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

} // namespace

class TestGuideGl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void glIntegrationOnlyWhenChosen_data();
    void glIntegrationOnlyWhenChosen();

private:
    XSession m_x;
    QProcess m_guide;
};

void TestGuideGl::initTestCase()
{
    QVERIFY2(QFileInfo(VKPY_GUIDE_BIN).isExecutable(), VKPY_GUIDE_BIN);
    QVERIFY(m_x.start());
}

void TestGuideGl::cleanup()
{
    if (m_guide.state() != QProcess::NotRunning) {
        m_guide.kill();
        m_guide.waitForFinished(3000);
    }
}

void TestGuideGl::cleanupTestCase()
{
    m_x.stop();
}

void TestGuideGl::glIntegrationOnlyWhenChosen_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("glExpected");

    QTest::newRow("not set") << false << QString() << false;
    QTest::newRow("set empty") << true << QString() << false;
    QTest::newRow("user chose xcb_glx") << true << QStringLiteral("xcb_glx") << true;
}

void TestGuideGl::glIntegrationOnlyWhenChosen()
{
    // Catches the guide loading Mesa (tens of milliseconds and megabytes
    // before its window maps) although nobody asked for GL, and the guide
    // overriding a GL integration that the user did choose.
    QFETCH(bool, set);
    QFETCH(QString, value);
    QFETCH(bool, glExpected);
    if (glExpected && !systemHasDriDriver())
        QSKIP("no Mesa DRI driver installed: the xcb_glx integration has nothing to load");

    QTemporaryDir config;
    QVERIFY(config.isValid());
    QProcessEnvironment env = m_x.environment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.remove("QT_XCB_GL_INTEGRATION");
    if (set)
        env.insert("QT_XCB_GL_INTEGRATION", value);
    m_guide.setProcessEnvironment(env);
    QVERIFY(m_x.startClient(m_guide, VKPY_GUIDE_BIN));

    const qulonglong window = m_x.waitForWindow(m_guide.processId(), 15000);
    QVERIFY2(window != 0, m_guide.readAllStandardOutput().prepend("no window; stdout: ").constData());
    QCOMPARE(mapsGlDriver(m_guide.processId()), glExpected);
}

QTEST_GUILESS_MAIN(TestGuideGl)
#include "test_guide_gl.moc"
