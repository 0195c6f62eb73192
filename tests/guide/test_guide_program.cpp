// SPDX-License-Identifier: GPL-2.0-or-later
// The real vkpy_guide binary on a private Xvfb, driven with xdotool. Runs on a
// private session bus (dbus-run-session), where ReloadListener sees whether
// the guide started fcitx-remote -r.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "drop_downs.h"
#include "reload_listener.h"
#include "x_session.h"

namespace
{

// btn_next and an empty spot of the header, in window coordinates (form
// geometry plus the 3-pixel border).
const QPoint kNextButton(392 + 56, 518 + 19);
const QPoint kEmptyHeader(400, 40);

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace

class TestGuideProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void windowIsFramelessAtFixedSize();
    void windowIconsAreSquare();
    void secondStartIsRefused();
    void noPrivateDirectorySaysWhy();
    void escapeSavesNothing_data();
    void escapeSavesNothing();
    void fourNextClicksSaveAndReload();
    void failedSaveKeepsGuideOpen();
    void finishWithoutFcitxStaysToSaySo();
    void dragOnEmptyAreaMovesWindow();
    void dropDownsOpenBesideTheirBoxes();

private:
    // Starts the guide and waits for its window; false (with a test
    // failure recorded) when no window came.
    bool startGuide();
    int finishGuide(int timeoutMs = 10000);
    QString settingsFile() const { return m_config->filePath("fcitx/velkapy/vkconf"); }
    QString fcitxFile() const { return m_config->filePath("fcitx/config"); }

    XSession m_x;
    ReloadListener m_listener;
    bool m_listenerDetached = false; // fcitx "stopped" by the test
    QScopedPointer<QTemporaryDir> m_config;
    QProcess m_guide;
    qulonglong m_window = 0;
};

void TestGuideProgram::initTestCase()
{
    QVERIFY2(QFileInfo(VKPY_GUIDE_BIN).isExecutable(), VKPY_GUIDE_BIN);
    QVERIFY(m_x.start());
    QVERIFY2(m_listener.attach(m_x.display()), "no private session bus: run under dbus-run-session");
}

void TestGuideProgram::init()
{
    m_config.reset(new QTemporaryDir);
    QVERIFY(m_config->isValid());
    // A reload request of an earlier, failed case may still be queued.
    QTest::qWait(200);
    m_listener.reloads = 0;
    m_listener.stateQueries = 0;
    m_window = 0;
}

void TestGuideProgram::cleanup()
{
    if (m_guide.state() != QProcess::NotRunning) {
        m_guide.kill();
        m_guide.waitForFinished(3000);
    }
    if (m_listenerDetached)
        m_listenerDetached = !m_listener.attach(m_x.display());
    QVERIFY(!m_listenerDetached);
}

void TestGuideProgram::cleanupTestCase()
{
    m_listener.detach();
    m_x.stop();
}

bool TestGuideProgram::startGuide()
{
    QProcessEnvironment env = m_x.environment();
    env.insert("XDG_CONFIG_HOME", m_config->path());
    QByteArray why;
    m_window = m_x.startGuide(m_guide, VKPY_GUIDE_BIN, env, &why);
    if (m_window == 0) {
        QTest::qFail(why.constData(), __FILE__, __LINE__);
        return false;
    }
    return true;
}

int TestGuideProgram::finishGuide(int timeoutMs)
{
    // Events are handled while waiting: the guide asks the listener, in this
    // process, whether fcitx runs before it ends.
    QElapsedTimer clock;
    clock.start();
    while (m_guide.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
        QTest::qWait(50);
    if (m_guide.state() != QProcess::NotRunning)
        return -1000;
    const int status = m_guide.exitStatus() == QProcess::NormalExit ? m_guide.exitCode() : -2000;
    if (status != 0)
        qWarning("vkpy_guide: %s", m_guide.readAllStandardError().constData());
    return status;
}

void TestGuideProgram::windowIsFramelessAtFixedSize()
{
    // Catches a lost frameless hint or border: the window must be exactly the
    // 528 x 589 of the form plus border and ask for no decorations.
    QVERIFY(startGuide());
    QCOMPARE(m_x.geometry(m_window).size(), QSize(528, 589));

    // _MOTIF_WM_HINTS = flags, functions, decorations, ...: the decorations
    // flag (2) set with no decorations at all.
    const QString hints = m_x.run("xprop", {"-id", QString::number(m_window), "_MOTIF_WM_HINTS"});
    const QStringList fields = hints.section('=', 1).split(',');
    QVERIFY2(fields.size() >= 3, qPrintable(hints));
    bool ok = false;
    const uint flags = fields[0].trimmed().toUInt(&ok, 16);
    QVERIFY(ok);
    QVERIFY(flags & 2u);
    QCOMPARE(fields[2].trimmed().toUInt(&ok, 16), 0u);

    // Rounded corners: with no compositor the window is cut to its rounded
    // outline, and beyond it the (black) root of this Xvfb shows, next to
    // the grey border.
    QTemporaryDir shots;
    const QString shot = shots.filePath("window.png");
    QVERIFY(!m_x.run("import", {"-window", QString::number(m_window), shot}).isNull());
    const QImage image(shot);
    QCOMPARE(image.size(), QSize(528, 589));
    for (const QPoint& corner : {QPoint(0, 0), QPoint(527, 0), QPoint(0, 588), QPoint(527, 588)})
        QCOMPARE(QColor(image.pixel(corner)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(1, 294)), QColor("#c9c9c9"));  // border, left edge
    QCOMPARE(QColor(image.pixel(12, 300)), QColor("#ececec")); // inner panel
}

void TestGuideProgram::windowIconsAreSquare()
{
    // Catches a window that offers the desktop no icon, or only an odd-sized
    // one, so that a task bar shows its placeholder: _NET_WM_ICON must hold
    // square pictures at 16 to 128 pixels.
    QVERIFY(startGuide());
    // xprop draws each picture after a line "Icon (16 x 16):"; it reads
    // only the first 64 KiB of a property unless told more.
    const QString out =
        m_x.run("xprop", {"-notype", "-len", "4000000", "-id", QString::number(m_window), "_NET_WM_ICON"});
    QList<QSize> sizes;
    const QRegularExpression header(QStringLiteral("Icon \\((\\d+) x (\\d+)\\):"));
    for (QRegularExpressionMatchIterator it = header.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        sizes << QSize(match.captured(1).toInt(), match.captured(2).toInt());
    }
    QList<QSize> expected;
    for (const int side : {16, 22, 24, 32, 48, 64, 128})
        expected << QSize(side, side);
    QCOMPARE(sizes, expected);
}

void TestGuideProgram::secondStartIsRefused()
{
    // Catches a second guide that opens a window or steals the lock while the
    // first one still runs.
    QVERIFY(startGuide());
    const qint64 firstPid = m_guide.processId();
    const QString lockPath = m_x.runtimeDir() + QStringLiteral("/vkpy_guide.pid");

    QProcess second;
    QProcessEnvironment env = m_x.environment();
    env.insert("XDG_CONFIG_HOME", m_config->path());
    second.setProcessEnvironment(env);
    second.start(VKPY_GUIDE_BIN, QStringList());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255);
    const QString out = QString::fromLocal8Bit(second.readAllStandardOutput());
    QVERIFY2(out.startsWith("Can not lock " + lockPath + ": ") && out.endsWith(".\n"), qPrintable(out));
    QCOMPARE(m_x.xdotool({"search", "--onlyvisible", "--pid", QString::number(second.processId())}), QString());

    QCOMPARE(m_guide.state(), QProcess::Running);
    QCOMPARE(readFile(lockPath), QByteArray::number(firstPid) + "\n");
    QVERIFY(!m_x.xdotool({"search", "--onlyvisible", "--pid", QString::number(firstPid)}).isEmpty());
}

void TestGuideProgram::noPrivateDirectorySaysWhy()
{
    // Catches a guide that runs without a lock when it finds no directory of
    // the user's own for it, or that leaves without saying why.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString missing = dir.filePath("missing");
    QProcess guide;
    QProcessEnvironment env = m_x.environment();
    env.insert("XDG_CONFIG_HOME", m_config->path());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.remove("XDG_CACHE_HOME");
    env.insert("HOME", missing);
    env.insert("TMPDIR", missing);
    guide.setProcessEnvironment(env);
    guide.start(VKPY_GUIDE_BIN, QStringList());
    QVERIFY(guide.waitForFinished(10000));
    QCOMPARE(guide.exitStatus(), QProcess::NormalExit);
    QCOMPARE(guide.exitCode(), 255);
    const QString out = QString::fromLocal8Bit(guide.readAllStandardOutput());
    const QString expected = QStringLiteral(
        "Can not lock vkpy_guide.pid: no private directory (XDG_RUNTIME_DIR %1: mode 0755, not 0700; "
        "%2/.cache: %3; %2: %3).\n")
                                 .arg(dir.path(), missing, QString::fromLocal8Bit(strerror(ENOENT)));
    QCOMPARE(out, expected);
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestGuideProgram::escapeSavesNothing_data()
{
    QTest::addColumn<int>("nextClicks");
    QTest::addColumn<bool>("seeded");
    QTest::newRow("step 0, no files yet") << 0 << false;
    QTest::newRow("step 0, files present") << 0 << true;
    QTest::newRow("step 3, files present") << 3 << true;
}

void TestGuideProgram::escapeSavesNothing()
{
    // Catches a save or a reload on a close that is not the finishing click.
    QFETCH(int, nextClicks);
    QFETCH(bool, seeded);
    const QByteArray settings = "[VelkaPinyin]\nFontSize=30\n";
    const QByteArray fcitx = "[Output]\nCandidateWordNumber=9\n";
    if (seeded) {
        QVERIFY(QDir().mkpath(m_config->filePath("fcitx/velkapy")));
        QFile s(settingsFile());
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write(settings);
        s.close();
        QFile f(fcitxFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fcitx);
        f.close();
    }
    QVERIFY(startGuide());
    for (int i = 0; i < nextClicks; ++i)
        m_x.click(m_window, kNextButton.x(), kNextButton.y());

    m_x.xdotool({"windowfocus", QString::number(m_window)});
    QTest::qWait(200);
    m_x.xdotool({"key", "--window", QString::number(m_window), "--clearmodifiers", "Escape"});
    QCOMPARE(finishGuide(), 0);

    if (seeded) {
        QCOMPARE(readFile(settingsFile()), settings);
        QCOMPARE(readFile(fcitxFile()), fcitx);
    } else {
        QVERIFY(!QFileInfo::exists(settingsFile()));
        QVERIFY(!QFileInfo::exists(fcitxFile()));
    }
    QTest::qWait(1000);
    QCOMPARE(m_listener.reloads, 0);
}

void TestGuideProgram::fourNextClicksSaveAndReload()
{
    // Catches a finishing click that does not write both files, does not ask
    // fcitx to reload, or does not end the program with status 0.
    QVERIFY(startGuide());
    for (int i = 0; i < 4; ++i)
        m_x.click(m_window, kNextButton.x(), kNextButton.y());
    QCOMPARE(finishGuide(), 0);

    const QByteArray settings = readFile(settingsFile());
    QVERIFY(settings.startsWith("[VelkaPinyin]\nInputMethod=1\n"));
    QVERIFY(settings.contains("\nIsClearUserDict=false\n"));
    const QByteArray fcitx = readFile(fcitxFile());
    QVERIFY2(fcitx.contains("[Output]\nCandidateWordNumber=5\n"), fcitx.constData());
    QVERIFY2(fcitx.contains("DefaultInputMethodState=Inactive\n"), fcitx.constData());
    QTRY_COMPARE_WITH_TIMEOUT(m_listener.reloads, 1, 5000);
    QCOMPARE(m_listener.stateQueries, 1);
}

void TestGuideProgram::failedSaveKeepsGuideOpen()
{
    // Catches a guide that closes (or asks fcitx to reload) after its save
    // failed, leaving the user to believe the settings are stored.
    QFile blocker(m_config->filePath("fcitx"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QVERIFY(startGuide());
    for (int i = 0; i < 4; ++i)
        m_x.click(m_window, kNextButton.x(), kNextButton.y());
    QTest::qWait(1500);
    QCOMPARE(m_guide.state(), QProcess::Running);
    QCOMPARE(m_listener.reloads, 0);

    // Once the cause is gone, the same button saves and ends the guide.
    QVERIFY(QFile::remove(m_config->filePath("fcitx")));
    m_x.click(m_window, kNextButton.x(), kNextButton.y());
    QCOMPARE(finishGuide(), 0);
    QVERIFY(QFileInfo::exists(settingsFile()));
    QVERIFY(QFileInfo::exists(fcitxFile()));
    QTRY_COMPARE_WITH_TIMEOUT(m_listener.reloads, 1, 5000);
}

void TestGuideProgram::finishWithoutFcitxStaysToSaySo()
{
    // Catches a guide that saves and vanishes when no fcitx runs, leaving the
    // user to wonder why nothing changed, and one that cannot be closed then.
    m_listener.detach();
    m_listenerDetached = true;
    QVERIFY(startGuide());
    for (int i = 0; i < 4; ++i)
        m_x.click(m_window, kNextButton.x(), kNextButton.y());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(settingsFile()) && QFileInfo::exists(fcitxFile()), 10000);

    // fcitx-remote answers within about a second, the guide's own limit is
    // two: past both, the guide is still there, with its message.
    QTest::qWait(4000);
    QCOMPARE(m_guide.state(), QProcess::Running);

    m_x.click(m_window, kNextButton.x(), kNextButton.y());
    QCOMPARE(finishGuide(), 0);
}

void TestGuideProgram::dragOnEmptyAreaMovesWindow()
{
    // Catches a frameless window that cannot be moved, or that jumps instead
    // of following the pointer.
    QVERIFY(startGuide());
    const QRect before = m_x.geometry(m_window);
    m_x.drag(m_window, kEmptyHeader, QPoint(-100, 50));
    QTRY_COMPARE_WITH_TIMEOUT(m_x.geometry(m_window).topLeft() - before.topLeft(), QPoint(-100, 50), 5000);
    QCOMPARE(m_x.geometry(m_window).size(), before.size());
    QCOMPARE(m_guide.state(), QProcess::Running);
}

void TestGuideProgram::dropDownsOpenBesideTheirBoxes()
{
    // Catches drop-down lists placed from a wrong idea of where the window
    // is, with no window manager between the guide and the server: at start
    // and after the guide moved itself.
    for (int start = 0; start < 2; ++start) {
        QVERIFY(startGuide());
        guide_drop_downs::checkAtStartAndAfterADrag(m_x, m_guide, m_window, kEmptyHeader, QPoint(150, -50));
        if (QTest::currentTestFailed())
            return;
        m_guide.kill();
        m_guide.waitForFinished(3000);
    }
}

QTEST_GUILESS_MAIN(TestGuideProgram)
#include "test_guide_program.moc"
