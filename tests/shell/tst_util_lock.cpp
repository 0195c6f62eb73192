// SPDX-License-Identifier: GPL-2.0-or-later
//
// The single-instance lock. Locks are held per process, so the competing
// guides are this program started again with "--lock-helper PATH": the helper
// waits for "go" on its standard input, takes the lock, prints "result=N" and
// then holds the lock until its standard input is closed.

#include "util_function.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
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

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUtilLock::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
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
    // Every user's guide must be able to open the file.
    QCOMPARE(modeOf(path), mode_t(0666));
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
