// SPDX-License-Identifier: GPL-2.0-or-later
//
// The single-instance lock and the directory it lives in. Locks are held per
// process, so the competing guides are this program started again with
// "--lock-helper PATH": the helper waits for "go" on its standard input, takes
// the lock, prints "result=N" and then holds the lock until its standard input
// is closed.

#include "single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
int runLockHelper(const char* path)
{
    char line[64];
    if (!fgets(line, sizeof(line), stdin)) {
        return 2;
    }
    const int result = UtilFunction::is_process_running(path);
    printf("result=%d\n", result);
    fflush(stdout);
    while (fgets(line, sizeof(line), stdin)) { }
    return 0;
}

// One competing guide.
class Locker
{
public:
    explicit Locker(const QString& path)
    {
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--lock-helper"), path});
    }

    ~Locker() { finish(); }

    bool started() { return m_process.waitForStarted(10000); }

    void go()
    {
        m_process.write("go\n");
        m_process.waitForBytesWritten(10000);
    }

    // Everything the helper printed up to and including its result line.
    QString output()
    {
        while (!m_output.contains("result=") && m_process.waitForReadyRead(20000)) {
            m_output += m_process.readAllStandardOutput();
        }
        return QString::fromLocal8Bit(m_output);
    }

    qint64 pid() const { return m_process.processId(); }

    // Ends the helper, which releases its lock with its process.
    void finish()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            m_process.waitForFinished(20000);
        }
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A uid that is not ours, for directories of another user (root only).
constexpr uid_t kOtherUid = 65534;

// The name the guide gives Qt's fallback directory, "runtime-USER".
QString runtimeName()
{
    const struct passwd* entry = getpwuid(geteuid());
    return QStringLiteral("runtime-")
        + (entry && entry->pw_name[0] ? QString::fromLocal8Bit(entry->pw_name) : QString::number(geteuid()));
}

QString hostName()
{
    char name[256] = {};
    gethostname(name, sizeof(name) - 1);
    return QString::fromLocal8Bit(name).replace('/', '_');
}

// Puts at path what a case calls for: "missing"; "private" (a 0700 directory
// of ours); "mode 0755" or "mode 0777" (one of ours with that mode); "other"
// (a 0700 directory of another user); "symlink" (a link to a 0700 directory of
// ours); "file". False when it could not.
bool plant(const QString& path, const QString& kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("missing")) {
        return true;
    }
    if (kind == QLatin1String("file")) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (kind == QLatin1String("symlink")) {
        const QByteArray target = name + ".target";
        return mkdir(target.constData(), 0700) == 0 && symlink(target.constData(), name.constData()) == 0;
    }
    mode_t mode = 0700;
    if (kind == QLatin1String("mode 0755")) {
        mode = 0755;
    } else if (kind == QLatin1String("mode 0777")) {
        mode = 0777;
    }
    if (mkdir(name.constData(), 0700) != 0 || chmod(name.constData(), mode) != 0) {
        return false;
    }
    return kind != QLatin1String("other") || chown(name.constData(), kOtherUid, kOtherUid) == 0;
}

QString openFailure(const QString& path, int error)
{
    return QStringLiteral("Can not open %1: %2.\nresult=-1\n").arg(path, QString::fromLocal8Bit(strerror(error)));
}
} // namespace

class TestUtilLock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void twoProcessesRaceForOneLock();
    void lockIsFreeAgainAfterTheHolderEnds();
    void plantedFilesAreRefusedUntouched_data();
    void plantedFilesAreRefusedUntouched();
    void lockDescriptorIsNotInherited();
    void privateDirectory_data();
    void privateDirectory();
    void cleanup();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUtilLock::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestUtilLock::cleanup()
{
    // The cases of privateDirectory change these; the others need none.
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME", "TMPDIR"}) {
        qunsetenv(name);
    }
}

void TestUtilLock::twoProcessesRaceForOneLock()
{
    // Catches a lock that is not exclusive or not taken without waiting: both
    // guides would run, or the second would hang instead of failing at once.
    const QString path = m_dir->filePath(QStringLiteral("vkpy_guide.pid"));
    const QStringList lockedTexts = {
        QStringLiteral("Can not lock %1: %2.\nresult=-1\n").arg(path, QString::fromLocal8Bit(strerror(EAGAIN))),
        QStringLiteral("Can not lock %1: %2.\nresult=-1\n").arg(path, QString::fromLocal8Bit(strerror(EACCES))),
    };
    for (int round = 0; round < 3; ++round) {
        Locker first(path);
        Locker second(path);
        QVERIFY(first.started());
        QVERIFY(second.started());
        first.go();
        second.go();
        const QString outFirst = first.output();
        const QString outSecond = second.output();

        const bool firstWon = outFirst == QLatin1String("result=0\n");
        const bool secondWon = outSecond == QLatin1String("result=0\n");
        QVERIFY2(firstWon != secondWon, qPrintable(outFirst + QLatin1String(" | ") + outSecond));
        QVERIFY2(lockedTexts.contains(firstWon ? outSecond : outFirst), qPrintable(firstWon ? outSecond : outFirst));
        // The loser left the winner's pid alone.
        const qint64 winner = firstWon ? first.pid() : second.pid();
        QCOMPARE(readFile(path), QByteArray::number(winner) + '\n');
    }
}

void TestUtilLock::lockIsFreeAgainAfterTheHolderEnds()
{
    // Catches a lock that depends on the file's presence or content instead of
    // the held lock: a file left by an ended guide must not block, and the
    // new pid must replace all of the old content.
    const QString path = m_dir->filePath(QStringLiteral("vkpy_guide.pid"));
    {
        Locker ended(path);
        QVERIFY(ended.started());
        ended.go();
        QCOMPARE(ended.output(), QStringLiteral("result=0\n"));
    }
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("and a long tail that no pid is as long as\n");
    }
    QVERIFY(chmod(QFile::encodeName(path).constData(), 0600) == 0);

    Locker next(path);
    QVERIFY(next.started());
    next.go();
    QCOMPARE(next.output(), QStringLiteral("result=0\n"));
    QCOMPARE(readFile(path), QByteArray::number(next.pid()) + '\n');
    // The file keeps the mode it had: nobody else needs to open it.
    QCOMPARE(modeOf(path), mode_t(0600));
}

void TestUtilLock::plantedFilesAreRefusedUntouched_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");

    QTest::newRow("symbolic link to a file of the user") << "symlink" << ELOOP;
    QTest::newRow("dangling symbolic link") << "dangling" << ELOOP;
    QTest::newRow("hard link to a file of the user") << "hardlink" << EMLINK;
    QTest::newRow("fifo") << "fifo" << EINVAL;
    QTest::newRow("directory") << "directory" << EISDIR;
    QTest::newRow("missing directory") << "missing" << ENOENT;
}

void TestUtilLock::plantedFilesAreRefusedUntouched()
{
    // Catches the pid-file attack: a link planted at the lock path must not
    // make another file of the user world-writable, truncate it or write a
    // pid into it, and must not create the link's target. The error text is
    // the one of the failing step, not of the mode change.
    QFETCH(QString, kind);
    QFETCH(int, error);

    const QString victim = m_dir->filePath(QStringLiteral("victim"));
    const QByteArray precious("precious data of the user\n");
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(precious);
    }
    QVERIFY(chmod(QFile::encodeName(victim).constData(), 0600) == 0);

    QString path = m_dir->filePath(QStringLiteral("vkpy_guide.pid"));
    const QByteArray target = m_dir->filePath(QStringLiteral("not_created")).toLocal8Bit();
    const QByteArray lockName = QFile::encodeName(path);
    if (kind == QLatin1String("symlink")) {
        QVERIFY(symlink(QFile::encodeName(victim).constData(), lockName.constData()) == 0);
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(symlink(target.constData(), lockName.constData()) == 0);
    } else if (kind == QLatin1String("hardlink")) {
        QVERIFY(link(QFile::encodeName(victim).constData(), lockName.constData()) == 0);
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(mkfifo(lockName.constData(), 0600) == 0);
    } else if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("vkpy_guide.pid")));
    } else {
        path = m_dir->filePath(QStringLiteral("no_such_dir/vkpy_guide.pid"));
    }
    const mode_t modeBefore = modeOf(path);

    Locker locker(path);
    QVERIFY(locker.started());
    locker.go();
    QCOMPARE(locker.output(), openFailure(path, error));

    QCOMPARE(readFile(victim), precious);
    QCOMPARE(modeOf(victim), mode_t(0600));
    QCOMPARE(modeOf(path), modeBefore);
    QVERIFY(!QFile::exists(QString::fromLocal8Bit(target)));
}

void TestUtilLock::lockDescriptorIsNotInherited()
{
    // Catches a lock descriptor without close-on-exec: every program the guide
    // starts (fcitx-remote) would inherit it and keep the lock after the
    // guide has ended.
    const QString path = m_dir->filePath(QStringLiteral("own.pid"));
    QCOMPARE(UtilFunction::is_process_running(QFile::encodeName(path).constData()), 0);
    QCOMPARE(readFile(path), QByteArray::number(static_cast<qint64>(getpid())) + '\n');

    int found = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(name)) != path) {
            continue;
        }
        ++found;
        const int flags = fcntl(name.toInt(), F_GETFD);
        QVERIFY(flags >= 0);
        QVERIFY(flags & FD_CLOEXEC);
    }
    QCOMPARE(found, 1);
}

void TestUtilLock::privateDirectory_data()
{
    // Where each candidate is: "runtime" is $XDG_RUNTIME_DIR ("unset",
    // "relative" or a kind for plant()), "cache" the guide's directory below
    // the cache home, "tmp" Qt's fallback in $TMPDIR. "home" is "usable",
    // "missing" (no such directory) or "set cache home" ($XDG_CACHE_HOME
    // names another directory; "open cache home" one of mode 0777). The result names the directory used, or
    // "none".
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("tmp");
    QTest::addColumn<QString>("expected");

    QTest::newRow("runtime directory") << "private"
                                       << "usable"
                                       << "missing"
                                       << "missing"
                                       << "runtime";
    QTest::newRow("runtime unset") << "unset"
                                   << "usable"
                                   << "missing"
                                   << "missing"
                                   << "cache";
    QTest::newRow("runtime relative") << "relative"
                                      << "usable"
                                      << "missing"
                                      << "missing"
                                      << "cache";
    QTest::newRow("runtime mode 0755") << "mode 0755"
                                       << "usable"
                                       << "missing"
                                       << "missing"
                                       << "cache";
    QTest::newRow("runtime of another user") << "other"
                                             << "usable"
                                             << "missing"
                                             << "missing"
                                             << "cache";
    QTest::newRow("runtime a symbolic link") << "symlink"
                                             << "usable"
                                             << "missing"
                                             << "missing"
                                             << "cache";
    QTest::newRow("runtime a file") << "file"
                                    << "usable"
                                    << "missing"
                                    << "missing"
                                    << "cache";
    QTest::newRow("cache home from XDG_CACHE_HOME") << "unset"
                                                    << "set cache home"
                                                    << "missing"
                                                    << "missing"
                                                    << "cache";
    QTest::newRow("cache home writable by others") << "unset"
                                                   << "open cache home"
                                                   << "missing"
                                                   << "missing"
                                                   << "tmp";
    QTest::newRow("cache directory left by an earlier run") << "unset"
                                                            << "usable"
                                                            << "private"
                                                            << "missing"
                                                            << "cache";
    QTest::newRow("cache directory a symbolic link") << "unset"
                                                     << "usable"
                                                     << "symlink"
                                                     << "missing"
                                                     << "tmp";
    QTest::newRow("cache directory mode 0755") << "unset"
                                               << "usable"
                                               << "mode 0755"
                                               << "missing"
                                               << "tmp";
    QTest::newRow("cache directory of another user") << "unset"
                                                     << "usable"
                                                     << "other"
                                                     << "missing"
                                                     << "tmp";
    QTest::newRow("no home") << "unset"
                             << "missing"
                             << "missing"
                             << "missing"
                             << "tmp";
    QTest::newRow("no home, tmp fallback a file") << "unset"
                                                  << "missing"
                                                  << "missing"
                                                  << "file"
                                                  << "none";
    QTest::newRow("no home, tmp fallback a link") << "unset"
                                                  << "missing"
                                                  << "missing"
                                                  << "symlink"
                                                  << "none";
    QTest::newRow("no home, tmp fallback of another user") << "unset"
                                                           << "missing"
                                                           << "missing"
                                                           << "other"
                                                           << "none";
    QTest::newRow("no home, tmp fallback mode 0777") << "unset"
                                                     << "missing"
                                                     << "missing"
                                                     << "mode 0777"
                                                     << "none";
}

void TestUtilLock::privateDirectory()
{
    // Catches a lock directory that another user could make, enter or
    // redirect first (the guide would then be stopped, or its lock and socket
    // be someone else's), one that a usable directory of the user's own
    // does not win over, and a failure that does not say why.
    QFETCH(QString, runtime);
    QFETCH(QString, home);
    QFETCH(QString, cache);
    QFETCH(QString, tmp);
    QFETCH(QString, expected);
    if (geteuid() != 0
        && (runtime == QLatin1String("other") || cache == QLatin1String("other") || tmp == QLatin1String("other"))) {
        QSKIP("a directory of another user needs root");
    }

    const QString runtimeDir = m_dir->filePath(QStringLiteral("runtime"));
    const QString homeDir = m_dir->filePath(QStringLiteral("home"));
    const bool ownCacheHome = home == QLatin1String("set cache home") || home == QLatin1String("open cache home");
    const QString cacheHome =
        ownCacheHome ? m_dir->filePath(QStringLiteral("cache-home")) : homeDir + QStringLiteral("/.cache");
    const QString cacheDir = cacheHome + QStringLiteral("/vkpy_guide-") + hostName();
    const QString tmpDir = m_dir->filePath(QStringLiteral("tmp"));
    const QString tmpFallback = tmpDir + '/' + runtimeName();

    // A sticky, world-writable TMPDIR, like /tmp.
    QVERIFY(QDir().mkpath(tmpDir));
    QVERIFY(chmod(QFile::encodeName(tmpDir).constData(), 01777) == 0);
    QVERIFY(plant(tmpFallback, tmp));
    qputenv("TMPDIR", QFile::encodeName(tmpDir));

    if (home != QLatin1String("missing")) {
        QVERIFY(QDir().mkpath(homeDir));
        qputenv("HOME", QFile::encodeName(homeDir));
    } else {
        qputenv("HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("no-such-home"))));
    }
    if (ownCacheHome) {
        QVERIFY(QDir().mkpath(cacheHome));
        if (home == QLatin1String("open cache home")) {
            QVERIFY(chmod(QFile::encodeName(cacheHome).constData(), 0777) == 0);
        }
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    }
    if (cache != QLatin1String("missing")) {
        QVERIFY(QDir().mkpath(cacheHome));
        QVERIFY(plant(cacheDir, cache));
    }

    if (runtime == QLatin1String("relative")) {
        qputenv("XDG_RUNTIME_DIR", "runtime");
    } else if (runtime != QLatin1String("unset")) {
        QVERIFY(plant(runtimeDir, runtime));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));
    }
    const mode_t runtimeMode = modeOf(runtimeDir);

    std::string why;
    const QString dir = QString::fromStdString(UtilFunction::private_runtime_dir(&why));
    const QMap<QString, QString> places = {
        {QStringLiteral("runtime"), runtimeDir},
        {QStringLiteral("cache"), cacheDir},
        {QStringLiteral("tmp"), tmpFallback},
        {QStringLiteral("none"), QString()},
    };
    QCOMPARE(dir, places.value(expected));
    if (!dir.isEmpty()) {
        QCOMPARE(modeOf(dir), mode_t(0700));
        QCOMPARE(QFileInfo(dir).ownerId(), geteuid());
    } else {
        // One reason per candidate, each naming what it looked at.
        const QString text = QString::fromStdString(why);
        QVERIFY2(text.startsWith(QLatin1String("XDG_RUNTIME_DIR unset; ")), qPrintable(text));
        QVERIFY2(text.contains(m_dir->filePath(QStringLiteral("no-such-home"))), qPrintable(text));
        QVERIFY2(text.contains(tmpFallback + QLatin1String(": ")), qPrintable(text));
        QVERIFY2(!text.contains('\n'), qPrintable(text));
    }
    // A runtime directory that is not used is left as it was.
    QCOMPARE(modeOf(runtimeDir), runtimeMode);
    if (tmp != QLatin1String("missing") && expected != QLatin1String("tmp")) {
        QCOMPARE(QFileInfo(tmpFallback).isSymLink(), tmp == QLatin1String("symlink"));
    }
}

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--lock-helper") == 0) {
        return runLockHelper(argv[2]);
    }
    QCoreApplication app(argc, argv);
    TestUtilLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_util_lock.moc"
