// SPDX-License-Identifier: GPL-2.0-or-later
// The real vkpy_guide under valgrind memcheck on a private Xvfb, through
// whole walks: start, the four steps, the finishing click; once on the pinyin
// page with no files yet, once on the wubi page from a settings file, with a
// step back on the way. Any memcheck error
// and any definitely lost block fails the test, except the toolkit and system
// library internals named in guide.supp. Runs on a private session bus
// (dbus-run-session), where ReloadListener sees the reload request that ends
// the walk and answers the guide's question whether fcitx runs.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>

#include "reload_listener.h"
#include "x_session.h"

namespace
{

// btn_next and btn_last, in window coordinates (form geometry plus the
// 3-pixel border).
const QPoint kNextButton(392 + 56, 518 + 19);
const QPoint kBackButton(267 + 56, 518 + 19);

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}

// Under memcheck the guide starts in about 5 s on an idle machine, but took
// up to a minute on a busy one: generous limits.
constexpr int kWindowTimeoutMs = 180000;
constexpr int kExitTimeoutMs = 240000;

// CPU time used so far by process `pid`, in clock ticks; -1 when it is gone.
long long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // Fields after the command name, which ends with the last ')': state is
    // the first, utime and stime the 12th and 13th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// Waits until process `pid` has used (almost) no CPU for half a second: the
// guide has handled every event it had, so each click meets the step that
// the previous one opened, however slowly memcheck runs the guide.
bool waitForIdle(qint64 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    long long before = cpuTicks(pid);
    while (timer.elapsed() < timeoutMs) {
        QThread::msleep(500);
        const long long now = cpuTicks(pid);
        if (now < 0)
            return false;
        if (now - before <= 2)
            return true;
        before = now;
    }
    return false;
}

} // namespace

class TestGuideMemcheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void fullWalkIsClean_data();
    void fullWalkIsClean();

private:
    bool startGuide();
    QString memcheckReport() const;

    XSession m_x;
    ReloadListener m_listener;
    QScopedPointer<QTemporaryDir> m_work; // config home and memcheck logs, per run
    QProcess m_guide;
    QByteArray m_startOutput; // the guide's output when it could not start
    qulonglong m_window = 0;
};

void TestGuideMemcheck::initTestCase()
{
    QVERIFY2(QFileInfo(VKPY_GUIDE_BIN).isExecutable(), VKPY_GUIDE_BIN);
    QVERIFY(m_x.start());
    QVERIFY2(m_listener.attach(m_x.display()), "no private session bus: run under dbus-run-session");
}

void TestGuideMemcheck::init()
{
    m_work.reset(new QTemporaryDir);
    QVERIFY(m_work->isValid());
    m_listener.reloads = 0;
    m_listener.stateQueries = 0;
    m_window = 0;
}

void TestGuideMemcheck::cleanup()
{
    if (m_guide.state() != QProcess::NotRunning) {
        m_guide.kill();
        m_guide.waitForFinished(5000);
    }
    // A row that failed before its reload arrived would hand that late reload
    // (fcitx-remote runs under memcheck too) to the next row.
    if (QTest::currentTestFailed())
        QTest::qWait(10000);
}

void TestGuideMemcheck::cleanupTestCase()
{
    m_listener.detach();
    m_x.stop();
}

// Starts the guide under memcheck and waits for its window. One cause of an
// early end is retried for up to a minute, since it is not the guide's: X
// servers that other programs start and stop at the same moment have been
// seen to take this test's display away, which calls for a new server. The
// guide's lock lies in the session's own runtime directory, so no other
// guide stands in its way.
bool TestGuideMemcheck::startGuide()
{
    const QStringList args = {
        "--tool=memcheck",
        "--leak-check=full",
        "--show-leak-kinds=definite",
        "--errors-for-leak-kinds=definite",
        "--error-exitcode=97",
        "--num-callers=40",
        "--suppressions=" MEMCHECK_SUPPRESSIONS,
        // One log per process: GLib's spawn of fcitx-remote forks once more.
        "--log-file=" + m_work->filePath("memcheck.%p.log"),
        VKPY_GUIDE_BIN,
    };
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QProcessEnvironment env = m_x.environment();
        env.insert("XDG_CONFIG_HOME", m_work->filePath("config"));
        // The guide draws no OpenGL: without this, Qt's xcb plugin loads Mesa
        // and LLVM, which take most of the run under memcheck and test
        // nothing here.
        env.insert("QT_XCB_GL_INTEGRATION", "none");
        // GLib's slice allocator hides blocks from memcheck; plain malloc
        // shows every block to the leak check.
        env.insert("G_SLICE", "always-malloc");
        env.insert("G_DEBUG", "gc-friendly");
        m_guide.setProcessEnvironment(env);
        m_guide.setProcessChannelMode(QProcess::SeparateChannels);
        m_guide.start("valgrind", args);
        if (!m_guide.waitForStarted(10000))
            return false;
        QElapsedTimer starting;
        starting.start();
        bool ended = false;
        while (m_window == 0 && !ended && starting.elapsed() < kWindowTimeoutMs) {
            m_window = m_x.waitForWindow(m_guide.processId(), 1000);
            ended = m_window == 0 && m_guide.waitForFinished(100);
        }
        if (m_window != 0)
            return true;
        if (!ended)
            return false;
        m_startOutput = m_guide.readAllStandardOutput() + m_guide.readAllStandardError();
        const bool lostDisplay = m_startOutput.contains("could not connect to display");
        if (!lostDisplay || waited.elapsed() > 60000)
            return false;
        m_listener.detach();
        m_x.stop();
        if (!m_x.start() || !m_listener.attach(m_x.display()))
            return false;
        QThread::msleep(1000);
        for (const QString& log : QDir(m_work->path()).entryList({"memcheck.*.log"}))
            QFile::remove(m_work->filePath(log));
    }
}

// Every memcheck log of the run, with its process's summary first.
QString TestGuideMemcheck::memcheckReport() const
{
    QString report;
    for (const QString& name : QDir(m_work->path()).entryList({"memcheck.*.log"})) {
        QFile log(m_work->filePath(name));
        if (log.open(QIODevice::ReadOnly))
            report += QString::fromLocal8Bit(log.readAll());
    }
    return report;
}

void TestGuideMemcheck::fullWalkIsClean_data()
{
    QTest::addColumn<QByteArray>("settings"); // the settings file at start; null for none
    QTest::addColumn<QByteArray>("fcitx");    // fcitx's file at start; null for none
    QTest::addColumn<QString>("clicks");      // n: next, b: back
    QTest::addColumn<QByteArray>("saved");    // a line the saved settings file holds

    QTest::newRow("pinyin, no files") << QByteArray() << QByteArray() << "nnnn" << QByteArray("InputMethod=1\n");
    QTest::newRow("wubi from the files, one step back")
        << QByteArray("[VelkaPinyin]\nInputMethod=2\nFontSize=30\n") << QByteArray("[Output]\nCandidateWordNumber=7\n")
        << "nnbnnn" << QByteArray("InputMethod=2\n");
}

void TestGuideMemcheck::fullWalkIsClean()
{
    // Catches invalid reads and writes, uses of uninitialised values, bad
    // frees and leaked blocks in the guide's own code (and in the settings
    // code it compiles in) anywhere on the way from start to finish.
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, fcitx);
    QFETCH(QString, clicks);
    QFETCH(QByteArray, saved);
    const QString settingsFile = m_work->filePath("config/fcitx/velkapy/vkconf");
    const QString fcitxFile = m_work->filePath("config/fcitx/config");
    if (!settings.isNull())
        QVERIFY(writeFile(settingsFile, settings));
    if (!fcitx.isNull())
        QVERIFY(writeFile(fcitxFile, fcitx));

    QVERIFY2(startGuide(), qPrintable(m_startOutput + memcheckReport()));

    // Each click waits until the guide has handled the one before.
    for (const QChar click : clicks) {
        QVERIFY2(waitForIdle(m_guide.processId(), kWindowTimeoutMs), "the guide never became idle");
        const QPoint at = click == 'n' ? kNextButton : kBackButton;
        m_x.click(m_window, at.x(), at.y());
    }

    // Events are handled while waiting: before it ends, the guide asks the
    // listener in this process whether fcitx runs.
    QElapsedTimer ending;
    ending.start();
    while (m_guide.state() != QProcess::NotRunning && ending.elapsed() < kExitTimeoutMs)
        QTest::qWait(100);
    QVERIFY2(m_guide.state() == QProcess::NotRunning, "the guide did not end after the finishing click");
    const QString report = memcheckReport();
    QCOMPARE(m_guide.exitStatus(), QProcess::NormalExit);
    // 97 is memcheck's own exit status for errors; the guide's 0 otherwise.
    // QtTest cuts long messages: the whole report goes to stderr first.
    if (m_guide.exitCode() != 0)
        std::fputs(qPrintable(report), stderr);
    QVERIFY2(
        m_guide.exitCode() == 0, qPrintable(QStringLiteral("exit %1 (memcheck report above)").arg(m_guide.exitCode())));

    // Every process that memcheck watched reported, and none saw an error.
    const QRegularExpression summary("ERROR SUMMARY: (\\d+) errors");
    int summaries = 0;
    for (auto it = summary.globalMatch(report); it.hasNext();) {
        QCOMPARE(it.next().captured(1), QString("0"));
        ++summaries;
    }
    QVERIFY2(summaries >= 1, qPrintable(report));
    const QRegularExpression lost("definitely lost: ([\\d,]+) bytes");
    for (auto it = lost.globalMatch(report); it.hasNext();)
        QCOMPARE(it.next().captured(1), QString("0"));

    // The walk really reached the end: both files saved, fcitx asked to reload.
    QVERIFY2(readFile(settingsFile).contains(saved), readFile(settingsFile).constData());
    QVERIFY(QFileInfo::exists(fcitxFile));
    QTRY_COMPARE_WITH_TIMEOUT(m_listener.reloads, 1, 20000);
    QCOMPARE(m_listener.stateQueries, 1);
}

QTEST_GUILESS_MAIN(TestGuideMemcheck)
#include "test_guide_memcheck.moc"
