// SPDX-License-Identifier: GPL-2.0-or-later
// Guides of two users on one display, and what a third user can leave in
// /tmp before them. The test runs as root and starts each guide as an
// unprivileged user (setpriv), with a home, configuration and runtime
// directory of that user's own, on a private Xvfb managed by openbox. The
// users need no account: a uid is enough for the kernel and the X server.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "x_session.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Two users with a guide each, and one who plants names in /tmp.
constexpr uid_t kUserA = 61001;
constexpr uid_t kUserB = 61002;
constexpr uid_t kPlanter = 61003;

// What the guide calls the user in Qt's fallback directory "runtime-USER".
QString userName(uid_t uid)
{
    const struct passwd* entry = getpwuid(uid);
    return entry && entry->pw_name[0] ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

bool chownTo(const QString& path, uid_t uid)
{
    return chown(QFile::encodeName(path).constData(), uid, uid) == 0;
}

// Type, mode and owner of a name, not following a link; empty when absent.
QString describe(const QString& path)
{
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1 uid %2").arg(st.st_mode, 0, 8).arg(st.st_uid);
}

// Removes whatever is at path: a file, a link (not its target) or a tree.
void removeName(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// A process of `uid` that holds a write lock on path, as a guide of that user
// would, until it is ended. Forked, so that it is a separate lock owner.
class LockHolder
{
public:
    ~LockHolder() { stop(); }

    bool start(const QString& path, uid_t uid)
    {
        const QByteArray name = QFile::encodeName(path);
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            if (setgid(uid) != 0 || setuid(uid) != 0)
                _exit(1);
            const int fd = open(name.constData(), O_RDWR | O_CREAT, 0666);
            struct flock lock;
            memset(&lock, 0, sizeof(lock));
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            if (fd < 0 || fchmod(fd, 0666) != 0 || fcntl(fd, F_SETLK, &lock) != 0)
                _exit(1);
            const char ok = 'y';
            if (write(ready[1], &ok, 1) != 1)
                _exit(1);
            close(ready[1]);
            for (;;)
                pause();
        }
        close(ready[1]);
        char ok = 'n';
        const bool locked = m_pid > 0 && read(ready[0], &ok, 1) == 1 && ok == 'y';
        close(ready[0]);
        return locked;
    }

    void stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// One user's directories, below a directory that every user may enter.
struct User
{
    uid_t uid = 0;
    QString home;
    QString runtime;
    QString config;

    QString cacheDir() const { return home + "/.cache/vkpy_guide-" + QSysInfo::machineHostName(); }
};

} // namespace

class TestGuideUsers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void twoUsersOnOneDisplay();
    void namesPlantedInTmpDoNotStopTheGuide_data();
    void namesPlantedInTmpDoNotStopTheGuide();

private:
    bool makeUser(User& user, uid_t uid);
    QProcessEnvironment environmentOf(const User& user, bool runtimeDir) const;
    // Starts the guide as `user`; the window, or 0 with a test failure.
    qulonglong startGuide(QProcess& guide, const User& user, bool runtimeDir);
    // Starts the guide as `user` again and checks that it leaves at once, as
    // a second guide does, naming the lock in `lockDir`.
    void startAgain(const User& user, bool runtimeDir, const QString& lockDir);
    bool plant(const QString& kind, const QString& path);

    XSession m_x;
    std::unique_ptr<QTemporaryDir> m_base;
    QString m_guideBin;
    User m_a;
    User m_b;
    QProcess m_guideA;
    QProcess m_guideB;
    QProcess m_cover;
    LockHolder m_holder;
    QStringList m_planted;
};

void TestGuideUsers::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("starting guides as other users needs root");
    QVERIFY2(QFileInfo(VKPY_GUIDE_BIN).isExecutable(), VKPY_GUIDE_BIN);
    QVERIFY2(!QStandardPaths::findExecutable("setpriv").isEmpty(), "setpriv (util-linux) is missing");
    QVERIFY(m_x.start());
    QVERIFY2(m_x.startWindowManager(), "openbox did not take the screen");
}

void TestGuideUsers::init()
{
    // Every user may enter the base and run the copy of the guide in it: the
    // build tree may lie below a directory that only root can enter.
    m_base = std::make_unique<QTemporaryDir>();
    QVERIFY(m_base->isValid());
    QVERIFY(QFile::setPermissions(m_base->path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    m_guideBin = m_base->filePath("vkpy_guide");
    QVERIFY(QFile::copy(VKPY_GUIDE_BIN, m_guideBin));
    QVERIFY(QFile::setPermissions(m_guideBin,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    QVERIFY(makeUser(m_a, kUserA));
    QVERIFY(makeUser(m_b, kUserB));
}

void TestGuideUsers::cleanup()
{
    for (QProcess* process : {&m_guideA, &m_guideB, &m_cover}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    m_holder.stop();
    for (const QString& path : m_planted)
        removeName(path);
    m_planted.clear();
    // Qt makes its own runtime directory, "runtime-" and the user's name
    // (none for these uids), for a guide started without XDG_RUNTIME_DIR.
    for (const QString& path :
        {QStringLiteral("/tmp/runtime-"), "/tmp/runtime-" + userName(kUserA), "/tmp/runtime-" + userName(kUserB)}) {
        const uint owner = QFileInfo(path).ownerId();
        if (QFileInfo(path).isDir() && (owner == kUserA || owner == kUserB))
            QDir(path).removeRecursively();
    }
    m_base.reset();
    // Let openbox forget the windows before the next case maps new ones.
    QTest::qWait(300);
}

void TestGuideUsers::cleanupTestCase()
{
    m_x.stop();
}

bool TestGuideUsers::makeUser(User& user, uid_t uid)
{
    const QString dir = m_base->filePath(QString::number(uid));
    user.uid = uid;
    user.home = dir + "/home";
    user.runtime = dir + "/runtime";
    user.config = dir + "/config";
    for (const QString& path : {dir, user.home, user.runtime, user.config}) {
        if (!QDir().mkpath(path) || !chownTo(path, uid))
            return false;
    }
    return chmod(QFile::encodeName(user.runtime).constData(), 0700) == 0;
}

QProcessEnvironment TestGuideUsers::environmentOf(const User& user, bool runtimeDir) const
{
    QProcessEnvironment env = m_x.environment();
    env.insert("HOME", user.home);
    env.insert("XDG_CONFIG_HOME", user.config);
    env.remove("XDG_CACHE_HOME");
    env.remove("TMPDIR");
    if (runtimeDir)
        env.insert("XDG_RUNTIME_DIR", user.runtime);
    else
        env.remove("XDG_RUNTIME_DIR");
    // The session bus of this test is root's; nothing of the guide's start
    // needs one.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    return env;
}

qulonglong TestGuideUsers::startGuide(QProcess& guide, const User& user, bool runtimeDir)
{
    guide.setProcessEnvironment(environmentOf(user, runtimeDir));
    guide.setProcessChannelMode(QProcess::SeparateChannels);
    const QString id = QString::number(user.uid);
    // setpriv replaces itself with the guide: the process id is the guide's.
    guide.start("setpriv", {"--reuid=" + id, "--regid=" + id, "--clear-groups", m_guideBin});
    if (!guide.waitForStarted(5000)) {
        QTest::qFail("setpriv did not start", __FILE__, __LINE__);
        return 0;
    }
    const qulonglong window = m_x.waitForWindow(guide.processId(), 15000);
    if (window == 0) {
        guide.waitForFinished(1000);
        const QByteArray why = "no window of uid " + id.toLatin1() + "; stdout: " + guide.readAllStandardOutput()
            + " stderr: " + guide.readAllStandardError();
        QTest::qFail(why.constData(), __FILE__, __LINE__);
    }
    return window;
}

void TestGuideUsers::startAgain(const User& user, bool runtimeDir, const QString& lockDir)
{
    QProcess second;
    second.setProcessEnvironment(environmentOf(user, runtimeDir));
    const QString id = QString::number(user.uid);
    second.start("setpriv", {"--reuid=" + id, "--regid=" + id, "--clear-groups", m_guideBin});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255);
    const QString out = QString::fromLocal8Bit(second.readAllStandardOutput());
    QVERIFY2(out.startsWith("Can not lock " + lockDir + "/vkpy_guide.pid: ") && out.endsWith(".\n"), qPrintable(out));
}

void TestGuideUsers::twoUsersOnOneDisplay()
{
    // Catches one lock for the whole machine: the second user's guide would
    // leave at once, and its raise request would wake nobody or the other
    // user's guide. User A has a runtime directory, user B has none.
    const qulonglong windowA = startGuide(m_guideA, m_a, true);
    QVERIFY(windowA != 0);
    const qulonglong windowB = startGuide(m_guideB, m_b, false);
    QVERIFY(windowB != 0);

    // A window over the whole screen takes the front and the focus.
    m_cover.setProcessEnvironment(m_x.environment());
    m_cover.setStandardErrorFile(QProcess::nullDevice());
    QVERIFY(m_x.startClient(m_cover, "xmessage", {"-geometry", "1270x1000+0+0", "cover"}));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_x.activeWindow() != 0 && m_x.activeWindow() != windowA && m_x.activeWindow() != windowB, 5000);

    struct Case
    {
        const User& user;
        bool runtimeDir;
        QString lockDir;
        qulonglong window;
    };
    for (const Case& c : {Case {m_a, true, m_a.runtime, windowA}, Case {m_b, false, m_b.cacheDir(), windowB}}) {
        startAgain(c.user, c.runtimeDir, c.lockDir);
        QTRY_COMPARE_WITH_TIMEOUT(m_x.activeWindow(), c.window, 5000);
        // In front, too: openbox lists the stacking order bottom to top.
        const QString stacking = m_x.run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        bool ok = false;
        QCOMPARE(stacking.section('#', 1).split(',').last().trimmed().toULongLong(&ok, 0), c.window);
        QCOMPARE(QFileInfo(c.lockDir + "/vkpy_guide.pid").ownerId(), c.user.uid);
    }
    QCOMPARE(m_guideA.state(), QProcess::Running);
    QCOMPARE(m_guideB.state(), QProcess::Running);
}

bool TestGuideUsers::plant(const QString& kind, const QString& path)
{
    // Whatever an earlier run of any guide left at the name goes first.
    removeName(path);
    m_planted << path;
    const QByteArray name = QFile::encodeName(path);
    if (kind == "file") {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return false;
    } else if (kind == "directory") {
        if (mkdir(name.constData(), 0777) != 0 || chmod(name.constData(), 0777) != 0)
            return false;
    } else if (kind == "symlink") {
        // To a directory of the planter, where it could read what lands.
        const QString target = path + ".planted-target";
        m_planted << target;
        removeName(target);
        if (mkdir(QFile::encodeName(target).constData(), 0777) != 0 || !chownTo(target, kPlanter)
            || symlink(QFile::encodeName(target).constData(), name.constData()) != 0)
            return false;
        return lchown(name.constData(), kPlanter, kPlanter) == 0;
    } else if (kind == "held lock") {
        return m_holder.start(path, kPlanter);
    }
    return chownTo(path, kPlanter);
}

void TestGuideUsers::namesPlantedInTmpDoNotStopTheGuide_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("runtimeDir");

    const QString qtFallback = "/tmp/runtime-" + userName(kUserA);
    const QString oldSocket = QStringLiteral("/tmp/vkpy_guide-%1.sock").arg(kUserA);
    const struct
    {
        const char* row;
        QString name;
        const char* kind;
    } rows[] = {
        {"old lock path, a 0600 file", "/tmp/vkpy_guide.pid", "file"},
        {"old lock path, a directory", "/tmp/vkpy_guide.pid", "directory"},
        {"old lock path, a symbolic link", "/tmp/vkpy_guide.pid", "symlink"},
        {"old lock path, locked", "/tmp/vkpy_guide.pid", "held lock"},
        {"old socket of the user, a file", oldSocket, "file"},
        {"Qt's fallback of the user, a file", qtFallback, "file"},
        {"Qt's fallback of the user, a directory", qtFallback, "directory"},
        {"Qt's fallback of the user, a symbolic link", qtFallback, "symlink"},
    };
    for (const auto& row : rows) {
        QTest::addRow("%s, with a runtime directory", row.row) << row.name << row.kind << true;
        QTest::addRow("%s, without", row.row) << row.name << row.kind << false;
    }
}

void TestGuideUsers::namesPlantedInTmpDoNotStopTheGuide()
{
    // Catches a lock or socket at a name that another user can take first:
    // a user's guide must start whatever is at any such name.
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, runtimeDir);
    QVERIFY2(plant(kind, name), qPrintable(name + ": " + QString::fromLocal8Bit(strerror(errno))));
    const QString before = describe(name);

    QVERIFY(startGuide(m_guideA, m_a, runtimeDir) != 0);
    const QString lockDir = runtimeDir ? m_a.runtime : m_a.cacheDir();
    QFile lock(lockDir + "/vkpy_guide.pid");
    QVERIFY(lock.open(QIODevice::ReadOnly));
    QCOMPARE(lock.readAll(), QByteArray::number(m_guideA.processId()) + '\n');
    // The planted name is left as it was.
    QCOMPARE(describe(name), before);
}

QTEST_GUILESS_MAIN(TestGuideUsers)
#include "test_guide_users.moc"
