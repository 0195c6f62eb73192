// SPDX-License-Identifier: GPL-2.0-or-later
// How saves and writes behave when something else happens to the files: a
// kill in the middle of a save, other processes writing the same files (also
// while one of them is held at a system call, and fcitx without a lock),
// another user taking locks, a special file in a settings file's place, file
// attributes a replacement must keep, a file that cannot be written.
// Child processes come from fork(), so they share this program's
// XDG_CONFIG_HOME and run the same library code.

#include "testsupport.h"
#include "../file_size_limit.h"

#include "keyloom/internal.h"
#include "keyloom/keyloom.h"
#include "keyloom/util.h"
#include "keyloom/vkpyconfig.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <grp.h>
#include <csignal>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <sys/xattr.h>

namespace
{

// Exit status of a child that was killed because it ran past its limit.
constexpr int kTimedOut = -1;

// Waits for a child for at most `limitMs`; its exit status as runChild() gives it.
int waitChild(pid_t pid, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (done < 0) {
            return -2;
        }
        if (timer.elapsed() > limitMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return kTimedOut;
        }
        usleep(1000);
    }
}

template <typename Body> pid_t startChild(Body body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    return pid;
}

// Runs `body` in a child process and returns its exit status (128 + the
// signal when a signal ended it), or kTimedOut when it had to be killed after
// `limitMs`.
template <typename Body> int runChild(Body body, int limitMs)
{
    const pid_t pid = startChild(body);
    return pid < 0 ? -2 : waitChild(pid, limitMs);
}

bool sameRecord(const VelkaPinyinConfig& a, const VelkaPinyinConfig& b)
{
    return a.m_inputMethod == b.m_inputMethod && a.m_showCandidateNumber == b.m_showCandidateNumber
        && a.m_doesHideStatusBar == b.m_doesHideStatusBar && a.m_isFontSizeEnable == b.m_isFontSizeEnable
        && a.m_fontSize == b.m_fontSize && a.m_switchChineseEnglishKey == b.m_switchChineseEnglishKey
        && a.m_turnPageKey == b.m_turnPageKey && a.m_pinyinInputScheme == b.m_pinyinInputScheme
        && a.m_defaultEnglishModeApplicationNameList == b.m_defaultEnglishModeApplicationNameList
        && a.m_lastVersion == b.m_lastVersion && a.m_chineseEnglishStatus == b.m_chineseEnglishStatus
        && a.m_defaultInputMethodState == b.m_defaultInputMethodState;
}

// Reads one value of a key file as it is on disk now; empty when missing.
QByteArray valueOnDisk(const QString& path, const char* group, const char* key)
{
    g_autoptr(GKeyFile) keyfile = g_key_file_new();
    int error = 0;
    if (keyloom_detail::ReadKeyFile(QFile::encodeName(path).constData(), keyfile, error)
        != keyloom_detail::KeyFileState::Loaded) {
        return QByteArray();
    }
    g_autofree gchar* value = g_key_file_get_value(keyfile, group, key, nullptr); // missing: empty
    return QByteArray(value);
}

enum class Special {
    Fifo,
    DevZeroLink,
    Socket,
    Directory,
};

bool makeSpecial(const QString& path, Special kind)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Special::Fifo:
        return mkfifo(name.constData(), 0644) == 0;
    case Special::DevZeroLink:
        return symlink("/dev/zero", name.constData()) == 0;
    case Special::Socket: {
        // The socket stays bound but nobody listens: opening it fails with
        // ENXIO, connecting would be refused.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || static_cast<size_t>(name.size()) >= sizeof address.sun_path) {
            return false;
        }
        std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
        const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return bound;
    }
    case Special::Directory:
        return QDir().mkpath(path);
    }
    return false;
}

// The file type and link target at `path`, to see that nothing replaced it.
QString describe(const QString& path)
{
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return QStringLiteral("missing");
    }
    return QString::number(st.st_mode & S_IFMT, 8) + QLatin1Char(' ') + QFileInfo(path).symLinkTarget();
}

// Who the settings belong to in the tests that need a user other than root,
// and another user on the same machine.
constexpr uid_t kUserUid = 54321;
constexpr uid_t kOtherUid = 54322;
constexpr gid_t kOtherGid = 54399;

// In a child: drops root for good, as `setpriv --reuid --regid --clear-groups`.
bool becomeUser(uid_t uid, gid_t gid)
{
    return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0;
}

// Gives `dir` and everything below it to `uid`.
bool chownTree(const QString& dir, uid_t uid, gid_t gid)
{
    QStringList paths = listTree(dir, true);
    paths << dir;
    for (const QString& path : paths) {
        if (lchown(QFile::encodeName(path).constData(), uid, gid) != 0) {
            return false;
        }
    }
    return true;
}

// The exit status of a child writer for each outcome of its write.
int exitCodeOf(keyloom_detail::WriteStatus status)
{
    return 10 + static_cast<int>(status);
}

// In a child: sets one key of the settings file through the store and
// returns exitCodeOf() its outcome.
int writeSettingsKey(const char* key, int value)
{
    Keyloom* store = Keyloom::GetInstance();
    store->LoadFile();
    KeyloomPrivate::BeginBatch(*store);
    KeyloomPrivate::Set(*store, key, value);
    keyloom_detail::SaveResult result;
    KeyloomPrivate::Commit(*store, result);
    return exitCodeOf(result.settings.status);
}

// Replaces `path` as fcitx does: whole, without any lock, from what it read
// (here: the file as it is, plus one key).
bool fcitxStyleWrite(const QString& path, const char* key, int value)
{
    g_autoptr(GKeyFile) keyfile = g_key_file_new();
    const QByteArray name = QFile::encodeName(path);
    g_key_file_load_from_file(keyfile, name.constData(), G_KEY_FILE_KEEP_COMMENTS, nullptr); // missing: empty
    g_key_file_set_integer(keyfile, "VelkaPinyin", key, value);
    return g_key_file_save_to_file(keyfile, name.constData(), nullptr);
}

#if defined(__x86_64__)
#define KEYLOOM_CAN_TRACE 1

// A child process traced with ptrace, so that the test can hold it at the
// entry of a chosen system call, as a debugger, a SIGSTOP or a slow disk
// would, without any hook in the library.
class TracedChild
{
public:
    template <typename Body> explicit TracedChild(Body body)
    {
        std::fflush(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            raise(SIGSTOP);
            _exit(body());
        }
        int status = 0;
        m_ok = m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid && WIFSTOPPED(status)
            && ptrace(PTRACE_SETOPTIONS, m_pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0;
    }
    ~TracedChild()
    {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    TracedChild(const TracedChild&) = delete;
    TracedChild& operator=(const TracedChild&) = delete;

    bool ok() const { return m_ok; }

    // Runs the child until it enters a system call that `match` accepts, and
    // holds it there. False when it ended first.
    template <typename Match> bool runUntil(Match match)
    {
        for (;;) {
            if (!step()) {
                return false;
            }
            if (m_atEntry && match(m_regs)) {
                return true;
            }
        }
    }

    // From the entry of a held system call to its exit, where its result is
    // replaced with `result` (a negative errno fails it).
    bool failHeldCall(long result)
    {
        if (!m_inSyscall || !step() || m_inSyscall) {
            return false;
        }
        m_regs.rax = static_cast<unsigned long long>(result);
        return ptrace(PTRACE_SETREGS, m_pid, nullptr, &m_regs) == 0;
    }

    // Lets the child run on untraced.
    void release()
    {
        if (!m_done && !m_released) {
            ptrace(PTRACE_DETACH, m_pid, nullptr, nullptr);
            m_released = true;
        }
    }

    // Releases the child and returns its exit status (see runChild()).
    int finish(int limitMs)
    {
        if (m_done) {
            return m_status;
        }
        release();
        m_status = waitChild(m_pid, limitMs);
        m_done = true;
        return m_status;
    }

    // A text in the child's memory, such as a path argument.
    std::string text(unsigned long long address) const
    {
        std::string result;
        const std::string memPath = "/proc/" + std::to_string(m_pid) + "/mem";
        const int fd = open(memPath.c_str(), O_RDONLY);
        if (fd < 0) {
            return result;
        }
        char buffer[4096];
        const ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(address));
        close(fd);
        if (n > 0) {
            result.assign(buffer, strnlen(buffer, static_cast<size_t>(n)));
        }
        return result;
    }

    // What one of the child's file descriptors is open on.
    QString fdTarget(unsigned long long fd) const
    {
        return QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(m_pid).arg(fd));
    }

private:
    bool step()
    {
        if (m_done || m_released || ptrace(PTRACE_SYSCALL, m_pid, nullptr, m_signal) != 0) {
            return false;
        }
        m_signal = 0;
        m_atEntry = false;
        int status = 0;
        if (waitpid(m_pid, &status, 0) != m_pid) {
            return false;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_done = true;
            return false;
        }
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            m_inSyscall = !m_inSyscall;
            m_atEntry = m_inSyscall;
            return ptrace(PTRACE_GETREGS, m_pid, nullptr, &m_regs) == 0;
        }
        m_signal = WSTOPSIG(status); // delivered at the next step
        return true;
    }

    pid_t m_pid = -1;
    bool m_ok = false;
    bool m_done = false;
    bool m_released = false;
    bool m_inSyscall = false;
    bool m_atEntry = false;
    int m_status = 0;
    long m_signal = 0;
    user_regs_struct m_regs = {};
};
#else
#define KEYLOOM_CAN_TRACE 0
#endif

// Where a writer is held while another one writes.
enum class StopAt {
    BeforeReRead, // holding the lock, before reading the file again
    AfterReRead,  // creating its temporary file
    BeforeFlush,  // flushing its temporary file, before the last check
    BeforeRename,
};

// What the settings file has besides its content in fileAttributes().
enum class Attribute {
    Mode0600,
    Mode0640,
    Mode0444,
    SetGid,
    Acl,
    DirDefaultAcl,
    UserXattr,
    Group,
    HardLink,
    OtherOwner,
};

// One extended attribute of a file; empty when it has none.
QByteArray xattrOf(const QByteArray& path, const char* name)
{
    char value[4096];
    const ssize_t n = getxattr(path.constData(), name, value, sizeof value);
    return n > 0 ? QByteArray(value, static_cast<int>(n)) : QByteArray();
}
} // namespace

Q_DECLARE_METATYPE(Special)
Q_DECLARE_METATYPE(keyloom_detail::WriteStatus)
Q_DECLARE_METATYPE(StopAt)
Q_DECLARE_METATYPE(Attribute)

class TestSaveSafety : public QObject
{
    Q_OBJECT

public:
    explicit TestSaveSafety(const QString& home)
        : m_home(home)
    {
    }

private slots:
    void init();

    void killMidSaveLeavesWholeFiles();
    void twoWritersKeepEachOthersKeys();
    void writeRefusesFileBrokenSinceLoad();
    void stuckLockHolderFailsSave();
    void stopPoints_data();
    void stopPoints();
    void slowDiskThreeWriters_data();
    void slowDiskThreeWriters();
    void otherUserCannotHoldSaves_data();
    void otherUserCannotHoldSaves();
    void fileAttributes_data();
    void fileAttributes();
    void nulByteLeavesFileUntouched_data();
    void nulByteLeavesFileUntouched();
    void readOnlyFileSystemGivesItsError();
    void fileSizeLimitFailsWrite();
    void failedDirectoryFlushFailsWrite();
    void specialFileInPlace_data();
    void specialFileInPlace();
    void saveResultNamesEachFile_data();
    void saveResultNamesEachFile();

private:
    QString settingsPath() const { return m_home + "/fcitx/velkapy/vkconf"; }
    QString fcitxPath() const { return m_home + "/fcitx/config"; }
    QString profilePath() const { return m_home + "/fcitx/profile"; }
    // The names in both directories, other than the three files.
    QStringList strayFiles() const;

    QString m_home;
};

void TestSaveSafety::init()
{
    emptyDir(m_home);
    // Tests that act as a user give the directory away.
    QCOMPARE(chown(QFile::encodeName(m_home).constData(), getuid(), getgid()), 0);
    QCOMPARE(chmod(QFile::encodeName(m_home).constData(), 0700), 0);
    QVERIFY(writeFile(fcitxPath(), readFile(fixturePath("fcitx-config"))));
}

QStringList TestSaveSafety::strayFiles() const
{
    QStringList stray;
    for (const QString& path : listTree(m_home)) {
        if (path != settingsPath() && path != fcitxPath() && path != profilePath() && path != m_home + "/fcitx"
            && path != m_home + "/fcitx/velkapy") {
            stray << path;
        }
    }
    return stray;
}

void TestSaveSafety::killMidSaveLeavesWholeFiles()
{
    // Catches a save that replaces a file more than once, or not atomically:
    // a kill in between leaves a file that mixes two records or is cut short,
    // or loses fcitx's other groups and comments.
    VelkaPinyinConfig a;
    VelkaPinyinConfig b;
    b.m_inputMethod = 2;
    b.m_showCandidateNumber = 9;
    b.m_fontSize = 30;
    b.m_turnPageKey = 12;
    b.m_lastVersion = "2.0";
    b.m_defaultInputMethodState = "Active";
    b.m_defaultEnglishModeApplicationNameList = {"kate"};

    QVERIFY(SaveVelkaPYConfig(b));
    const QByteArray settingsB = readFile(settingsPath());
    const QByteArray fcitxB = readFile(fcitxPath());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(SaveVelkaPYConfig(a));
    const qint64 saveUs = qMax<qint64>(timer.nsecsElapsed() / 1000, 200);
    const QByteArray settingsA = readFile(settingsPath());
    const QByteArray fcitxA = readFile(fcitxPath());
    QVERIFY(settingsA != settingsB && fcitxA != fcitxB);
    // Both records keep what fcitx wrote around the four keys.
    for (const QByteArray& text : {fcitxA, fcitxB}) {
        QVERIFY(text.contains("# Trigger Input Method\n#TriggerKey=CTRL_SPACE\n"));
        QVERIFY(text.contains("[Program]"));
    }

    int seenB[2] = {0, 0};
    for (int round = 0; round < 200; ++round) {
        QVERIFY(writeFile(settingsPath(), settingsA));
        QVERIFY(writeFile(fcitxPath(), fcitxA));
        const pid_t pid = fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // Saves B and A in turn until killed, so that every moment of a
            // save is a possible moment of the kill.
            for (;;) {
                SaveVelkaPYConfig(b);
                SaveVelkaPYConfig(a);
            }
        }
        usleep(static_cast<useconds_t>(QRandomGenerator::global()->bounded(static_cast<int>(saveUs * 6))));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);

        const QByteArray settings = readFile(settingsPath());
        const QByteArray fcitx = readFile(fcitxPath());
        QVERIFY2(settings == settingsA || settings == settingsB, settings.constData());
        QVERIFY2(fcitx == fcitxA || fcitx == fcitxB, fcitx.constData());
        seenB[0] += settings == settingsB;
        seenB[1] += fcitx == fcitxB;
    }
    qInfo("after 200 kills: settings file B %d times, fcitx's file B %d times", seenB[0], seenB[1]);
    // Otherwise the kills never reached a save and the test proved nothing.
    QVERIFY(seenB[0] > 0 && seenB[1] > 0);

    // The next write tidies what killed writers left of their temporary files.
    QVERIFY(SaveVelkaPYConfig(a));
    QCOMPARE(strayFiles(), QStringList());
}

void TestSaveSafety::twoWritersKeepEachOthersKeys()
{
    // Catches a write that carries the whole file as this process loaded it:
    // two processes that each load and set their own key undo each other,
    // and a reader meanwhile sees a broken file.
    constexpr int kRounds = 50;
    constexpr int kWrites = 30;
    for (int round = 0; round < kRounds; ++round) {
        QFile::remove(settingsPath());
        QVERIFY(writeFile(fcitxPath(), readFile(fixturePath("fcitx-config"))));

        // Even rounds share the settings file, odd ones fcitx's file.
        const bool prefixed = round % 2 == 1;
        std::vector<pid_t> children;
        for (int writer = 1; writer <= 2; ++writer) {
            const pid_t pid = fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                const std::string key = (prefixed ? "sys_Test_Writer" : "Writer") + std::to_string(writer);
                Keyloom* store = Keyloom::GetInstance();
                for (int i = 1; i <= kWrites; ++i) {
                    store->LoadFile();
                    store->SetConfig(key.c_str(), i);
                }
                _exit(0);
            }
            children.push_back(pid);
        }
        const pid_t reader = fork();
        QVERIFY(reader >= 0);
        if (reader == 0) {
            // Every load sees whole files.
            const QByteArray paths[] = {QFile::encodeName(settingsPath()), QFile::encodeName(fcitxPath())};
            for (int i = 0; i < kWrites * 2; ++i) {
                VelkaPinyinConfig config;
                LoadVelkaPYConfig(config);
                for (const QByteArray& path : paths) {
                    g_autoptr(GKeyFile) keyfile = g_key_file_new();
                    int error = 0;
                    const auto state = keyloom_detail::ReadKeyFile(path.constData(), keyfile, error);
                    if (state != keyloom_detail::KeyFileState::Loaded
                        && state != keyloom_detail::KeyFileState::Missing) {
                        _exit(1);
                    }
                }
            }
            _exit(0);
        }
        children.push_back(reader);
        for (pid_t pid : children) {
            int status = 0;
            QCOMPARE(waitpid(pid, &status, 0), pid);
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a writer failed or the reader saw a broken file");
        }

        const QByteArray last = QByteArray::number(kWrites);
        const QString path = prefixed ? fcitxPath() : settingsPath();
        const char* group = prefixed ? "Test" : "VelkaPinyin";
        QCOMPARE(valueOnDisk(path, group, "Writer1"), last);
        QCOMPARE(valueOnDisk(path, group, "Writer2"), last);
        QVERIFY(readFile(fcitxPath()).contains("# Trigger Input Method\n#TriggerKey=CTRL_SPACE\n"));
    }
    QCOMPARE(strayFiles(), QStringList());
}

void TestSaveSafety::writeRefusesFileBrokenSinceLoad()
{
    // Catches a write that replaces a file that stopped parsing after this
    // process loaded it (what it holds would be lost), and a write that
    // loses the value in this process when the disk refuses it.
    QVERIFY(writeFile(settingsPath(), "[VelkaPinyin]\nFontSize=20\n"));
    Keyloom* store = Keyloom::GetInstance();
    store->LoadFile();
    const QByteArray broken = "[VelkaPinyin\nsomeone's half-written file";
    QVERIFY(writeFile(settingsPath(), broken));

    store->SetConfig("FontSize", 30);
    QCOMPARE(readFile(settingsPath()), broken);
    int size = 0;
    QVERIFY(store->GetConfig("FontSize", size));
    QCOMPARE(size, 30);

    // Mended on disk, the next write merges into it.
    QVERIFY(writeFile(settingsPath(), "[VelkaPinyin]\nFontSize=20\nOther=1\n"));
    store->SetConfig("InputMethod", 2);
    QCOMPARE(readFile(settingsPath()), QByteArray("[VelkaPinyin]\nFontSize=20\nOther=1\nInputMethod=2\n"));
}

void TestSaveSafety::stuckLockHolderFailsSave()
{
    // Catches a save that waits forever for a writer that holds the lock and
    // never lets go (stopped, or stuck on a hung file system), and one that
    // gives up waiting and writes without the lock: the holder would undo
    // that write when it goes on.
    QVERIFY(QDir().mkpath(m_home + "/fcitx/velkapy"));
    const QByteArray lockPath = QFile::encodeName(m_home + "/fcitx/velkapy/" + kLockFileName);
    const int lock = open(lockPath.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(lock >= 0);
    QCOMPARE(flock(lock, LOCK_EX), 0); // another open file of this process counts as another writer

    QElapsedTimer timer;
    timer.start();
    VelkaPinyinConfig config;
    config.m_fontSize = 24;
    keyloom_detail::SaveResult result;
    const bool saved = keyloom_detail::SaveRecord(config, result);
    const qint64 elapsed = timer.elapsed();
    close(lock);
    QVERIFY(!saved);
    QCOMPARE(result.settings.status, keyloom_detail::WriteStatus::Locked);
    QCOMPARE(QFile::decodeName(result.settings.path.c_str()), settingsPath());
    QVERIFY2(elapsed >= 2500 && elapsed < 6000, qPrintable(QString::number(elapsed)));
    QVERIFY(!QFileInfo::exists(settingsPath()));
    // fcitx's file has its own lock.
    QCOMPARE(result.framework.status, keyloom_detail::WriteStatus::Written);
    QCOMPARE(strayFiles(), QStringList());
}

void TestSaveSafety::stopPoints_data()
{
    QTest::addColumn<StopAt>("stop");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("fcitxStyle");
    const struct
    {
        const char* name;
        StopAt stop;
    } points[] = {
        {"before the re-read", StopAt::BeforeReRead},
        {"after the re-read", StopAt::AfterReRead},
        {"before the rename", StopAt::BeforeRename},
    };
    for (const auto& point : points) {
        QTest::addRow("%s, held 0.3 s", point.name) << point.stop << 300 << false;
        QTest::addRow("%s, held past the wait", point.name) << point.stop << 0 << false;
    }
    // fcitx takes no lock: what it writes after the re-read must be merged
    // again before the rename.
    QTest::newRow("fcitx writes after the re-read") << StopAt::AfterReRead << 300 << true;
    QTest::newRow("fcitx writes before the last check") << StopAt::BeforeFlush << 300 << true;
    QTest::newRow("fcitx writes before the rename") << StopAt::BeforeRename << 300 << true;
}

void TestSaveSafety::stopPoints()
{
    // Catches a writer that writes without the lock while another one is
    // stopped holding it (the stopped one undoes that write when it goes
    // on), and a rename that undoes what fcitx wrote after the re-read.
#if KEYLOOM_CAN_TRACE
    QFETCH(StopAt, stop);
    QFETCH(int, holdMs);
    QFETCH(bool, fcitxStyle);
    QVERIFY(writeFile(settingsPath(), "[VelkaPinyin]\nFontSize=20\n"));
    const std::string target = QFile::encodeName(settingsPath()).toStdString();
    const std::string temp = QFile::encodeName(m_home + "/fcitx/velkapy/.vkconf.keyloom-new").toStdString();

    TracedChild first([] { return writeSettingsKey("First", 1); });
    QVERIFY(first.ok());
    bool locked = false;
    const bool held = first.runUntil([&](const user_regs_struct& regs) {
        const long call = static_cast<long>(regs.orig_rax);
        locked = locked || call == SYS_flock;
        switch (stop) {
        case StopAt::BeforeReRead:
            return locked && call == SYS_openat && first.text(regs.rsi) == target;
        case StopAt::AfterReRead:
            return call == SYS_openat && first.text(regs.rsi) == temp;
        case StopAt::BeforeFlush:
            return call == SYS_fsync && first.fdTarget(regs.rdi) == QFile::decodeName(temp.c_str());
        case StopAt::BeforeRename:
            return call == SYS_rename || call == SYS_renameat || call == SYS_renameat2;
        }
        return false;
    });
    QVERIFY2(held, "the writer never reached the stop point");

    int second = 0;
    if (fcitxStyle) {
        QVERIFY(fcitxStyleWrite(settingsPath(), "Second", 2));
        second = exitCodeOf(keyloom_detail::WriteStatus::Written);
    } else if (holdMs == 0) {
        // Held until the second writer is done: it must give up.
        QElapsedTimer timer;
        timer.start();
        second = runChild([] { return writeSettingsKey("Second", 2); }, 10000);
        QVERIFY(timer.elapsed() >= 2500);
        QCOMPARE(second, exitCodeOf(keyloom_detail::WriteStatus::Locked));
    } else {
        const pid_t pid = startChild([] { return writeSettingsKey("Second", 2); });
        QTest::qWait(holdMs);
        first.release();
        second = waitChild(pid, 10000);
        QCOMPARE(second, exitCodeOf(keyloom_detail::WriteStatus::Written));
    }
    QCOMPARE(first.finish(10000), exitCodeOf(keyloom_detail::WriteStatus::Written));

    QCOMPARE(valueOnDisk(settingsPath(), "VelkaPinyin", "First"), QByteArray("1"));
    if (second == exitCodeOf(keyloom_detail::WriteStatus::Written)) {
        QCOMPARE(valueOnDisk(settingsPath(), "VelkaPinyin", "Second"), QByteArray("2"));
    }
    QCOMPARE(valueOnDisk(settingsPath(), "VelkaPinyin", "FontSize"), QByteArray("20"));
    QCOMPARE(strayFiles(), QStringList());
#else
    QSKIP("the stop points are set with ptrace on x86-64 only");
#endif
}

void TestSaveSafety::slowDiskThreeWriters_data()
{
    QTest::addColumn<int>("flushMs");
    QTest::newRow("flush within the wait") << 1500;
    QTest::newRow("flush past the wait") << 4500;
}

void TestSaveSafety::slowDiskThreeWriters()
{
    // Catches a writer that sweeps another's live temporary file as stale
    // (that writer's rename then fails and its write is lost), and writes
    // lost to a holder whose flush takes longer than the others wait.
#if KEYLOOM_CAN_TRACE
    QFETCH(int, flushMs);
    QVERIFY(writeFile(settingsPath(), "[VelkaPinyin]\nFontSize=20\n"));
    TracedChild first([] { return writeSettingsKey("Writer1", 1); });
    QVERIFY(first.ok());
    QVERIFY(first.runUntil([](const user_regs_struct& regs) { return regs.orig_rax == SYS_fsync; }));
    const pid_t second = startChild([] { return writeSettingsKey("Writer2", 2); });
    const pid_t third = startChild([] { return writeSettingsKey("Writer3", 3); });
    QTest::qWait(flushMs);
    first.release();
    const int statuses[] = {first.finish(10000), waitChild(second, 10000), waitChild(third, 10000)};

    const int written = exitCodeOf(keyloom_detail::WriteStatus::Written);
    QCOMPARE(statuses[0], written); // its temporary file was left alone
    for (int writer = 1; writer <= 3; ++writer) {
        const int status = statuses[writer - 1];
        QVERIFY2(status == written || status == exitCodeOf(keyloom_detail::WriteStatus::Locked),
            qPrintable(QString::number(status)));
        // Within the wait nobody has to give up.
        QVERIFY(status == written || flushMs > 3000);
        const QByteArray key = "Writer" + QByteArray::number(writer);
        QCOMPARE(valueOnDisk(settingsPath(), "VelkaPinyin", key.constData()),
            status == written ? QByteArray::number(writer) : QByteArray());
    }
    QCOMPARE(strayFiles(), QStringList());
#else
    QSKIP("the slow flush is made with ptrace on x86-64 only");
#endif
}

void TestSaveSafety::otherUserCannotHoldSaves_data()
{
    QTest::addColumn<int>("homeMode");
    QTest::addColumn<int>("settingsDirMode");
    QTest::newRow("home 0755") << 0755 << 0755;
    QTest::newRow("home 0711") << 0711 << 0711;
    QTest::newRow("settings directory 0300") << 0755 << 0300;
}

void TestSaveSafety::otherUserCannotHoldSaves()
{
    // Catches a lock that another user can take (every save then waits and
    // merging stops), and a directory the user cannot read that gets no lock
    // and whose killed writers' temporary files stay forever.
    if (geteuid() != 0) {
        QSKIP("needs root to act as two users");
    }
    QFETCH(int, homeMode);
    QFETCH(int, settingsDirMode);
    const QString settingsDir = m_home + "/fcitx/velkapy";
    QVERIFY(writeFile(settingsPath(), "[VelkaPinyin]\nFontSize=20\n"));
    // What a killed writer left behind.
    QVERIFY(writeFile(settingsDir + "/.vkconf.keyloom-new", "[VelkaPinyin]\nhalf"));
    QVERIFY(chownTree(m_home, kUserUid, kUserUid));
    for (const QString& dir : {m_home, m_home + "/fcitx"}) {
        QCOMPARE(chmod(QFile::encodeName(dir).constData(), static_cast<mode_t>(homeMode)), 0);
    }
    QCOMPARE(chmod(QFile::encodeName(fcitxPath()).constData(), 0644), 0);
    QCOMPARE(chmod(QFile::encodeName(settingsPath()).constData(), 0644), 0);
    // Root saving the user's settings leaves the files and the lock the user's.
    QVERIFY(SaveVelkaPYConfig(VelkaPinyinConfig()));
    for (const QString& path : {settingsPath(), fcitxPath(), settingsDir + '/' + kLockFileName}) {
        QCOMPARE(QFileInfo(path).ownerId(), kUserUid);
    }
    QCOMPARE(chmod(QFile::encodeName(settingsDir).constData(), static_cast<mode_t>(settingsDirMode)), 0);

    // The other user locks everything below the user's fcitx directory that
    // it can open, with flock and with fcntl read locks, and keeps them.
    int ready[2];
    QCOMPARE(pipe(ready), 0);
    const QStringList everything = listTree(m_home + "/fcitx", true) << m_home + "/fcitx" << m_home;
    const pid_t other = startChild([&] {
        if (!becomeUser(kOtherUid, kOtherUid)) {
            return 1;
        }
        int held = 0;
        for (const QString& path : everything) {
            const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
            if (fd < 0) {
                continue;
            }
            struct flock lock = {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            held += flock(fd, LOCK_EX | LOCK_NB) == 0;
            held += fcntl(fd, F_SETLK, &lock) == 0;
        }
        const char count = static_cast<char>(held);
        if (write(ready[1], &count, 1) != 1) {
            return 1;
        }
        pause();
        return 0;
    });
    close(ready[1]);
    char held = 0;
    QCOMPARE(read(ready[0], &held, 1), ssize_t(1));
    close(ready[0]);
    qInfo("the other user holds %d locks", held);
    QVERIFY(held > 0);

    const int written = exitCodeOf(keyloom_detail::WriteStatus::Written);
    QElapsedTimer timer;
    timer.start();
    const int saved = runChild(
        [] {
            if (!becomeUser(kUserUid, kUserUid)) {
                return 1;
            }
            keyloom_detail::SaveResult result;
            keyloom_detail::SaveRecord(VelkaPinyinConfig(), result);
            return result.ok() ? exitCodeOf(keyloom_detail::WriteStatus::Written)
                               : exitCodeOf(result.settings.status) + 100;
        },
        10000);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(saved, written);
    // Well below the 3 s that a held lock costs before a write gives up.
    QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));

    // Two of the user's own writers still merge.
    std::vector<pid_t> writers;
    for (int writer = 1; writer <= 2; ++writer) {
        writers.push_back(startChild([writer] {
            if (!becomeUser(kUserUid, kUserUid)) {
                return 1;
            }
            const std::string key = "Writer" + std::to_string(writer);
            for (int i = 1; i <= 20; ++i) {
                if (writeSettingsKey(key.c_str(), i) != exitCodeOf(keyloom_detail::WriteStatus::Written)) {
                    return 2;
                }
            }
            return 0;
        }));
    }
    for (pid_t pid : writers) {
        QCOMPARE(waitChild(pid, 30000), 0);
    }
    kill(other, SIGKILL);
    waitChild(other, 5000);
    QCOMPARE(chmod(QFile::encodeName(settingsDir).constData(), 0755), 0);
    QCOMPARE(valueOnDisk(settingsPath(), "VelkaPinyin", "Writer1"), QByteArray("20"));
    QCOMPARE(valueOnDisk(settingsPath(), "VelkaPinyin", "Writer2"), QByteArray("20"));
    QCOMPARE(strayFiles(), QStringList());
    // The lock file is the user's alone.
    struct stat st;
    QCOMPARE(lstat(QFile::encodeName(settingsDir + '/' + kLockFileName).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(st.st_uid, kUserUid);
    QCOMPARE(st.st_mode & 0777, 0600u);
}

void TestSaveSafety::fileAttributes_data()
{
    using keyloom_detail::WriteStatus;
    QTest::addColumn<Attribute>("attribute");
    QTest::addColumn<bool>("asUser");
    QTest::addColumn<WriteStatus>("expected");

    QTest::newRow("mode 0600") << Attribute::Mode0600 << false << WriteStatus::Written;
    QTest::newRow("mode 0640") << Attribute::Mode0640 << false << WriteStatus::Written;
    QTest::newRow("mode 0444") << Attribute::Mode0444 << false << WriteStatus::Written;
    QTest::newRow("mode 0444, as user") << Attribute::Mode0444 << true << WriteStatus::Written;
    QTest::newRow("set-group-id 02640") << Attribute::SetGid << false << WriteStatus::Written;
    QTest::newRow("access list") << Attribute::Acl << false << WriteStatus::Written;
    QTest::newRow("access list, as user") << Attribute::Acl << true << WriteStatus::Written;
    QTest::newRow("default list of the directory only") << Attribute::DirDefaultAcl << false << WriteStatus::Written;
    QTest::newRow("user.* attribute") << Attribute::UserXattr << false << WriteStatus::Written;
    QTest::newRow("user.* attribute, as user") << Attribute::UserXattr << true << WriteStatus::Written;
    QTest::newRow("group") << Attribute::Group << false << WriteStatus::Written;
    QTest::newRow("group the user is not in") << Attribute::Group << true << WriteStatus::AttributesNotKept;
    QTest::newRow("hard link") << Attribute::HardLink << false << WriteStatus::HardLinked;
    QTest::newRow("owned by another user, saved by root") << Attribute::OtherOwner << false << WriteStatus::Written;
    QTest::newRow("owned by another user") << Attribute::OtherOwner << true << WriteStatus::OtherOwner;
}

void TestSaveSafety::fileAttributes()
{
    // Catches a replacement that drops the file's access list, extended
    // attributes, group or set-id bit, gives its group or others more access
    // than they had (an access list's mask taken for group bits, a default
    // list of the directory), takes a file over from another user, or splits
    // a hard link.
    using keyloom_detail::WriteStatus;
    QFETCH(Attribute, attribute);
    QFETCH(bool, asUser);
    QFETCH(WriteStatus, expected);
    if (geteuid() != 0) {
        QSKIP("needs root to set owners and act as a user");
    }
    const QString dir = m_home + "/fcitx/velkapy";
    const QByteArray path = QFile::encodeName(settingsPath());
    const QByteArray original = "[VelkaPinyin]\nFontSize=20\n";
    QVERIFY(writeFile(settingsPath(), original));
    QCOMPARE(chmod(path.constData(), 0640), 0);
    if (asUser) {
        QVERIFY(chownTree(m_home, kUserUid, kUserUid));
    }
    const uid_t owner = asUser ? kUserUid : 0;
    auto run = [](const QStringList& args) { return QProcess::execute(args.first(), args.mid(1)) == 0; };
    const QString link = dir + "/vkconf.link";
    switch (attribute) {
    case Attribute::Mode0600:
        QCOMPARE(chmod(path.constData(), 0600), 0);
        break;
    case Attribute::Mode0640:
        break;
    case Attribute::Mode0444:
        QCOMPARE(chmod(path.constData(), 0444), 0);
        break;
    case Attribute::SetGid:
        QCOMPARE(chmod(path.constData(), 02640), 0);
        break;
    case Attribute::Acl:
        QVERIFY(run({"setfacl", "-m", "u:nobody:rw", settingsPath()}));
        break;
    case Attribute::DirDefaultAcl:
        QVERIFY(run({"setfacl", "-d", "-m", "u:nobody:rw,g::rw,o::rw", dir}));
        break;
    case Attribute::UserXattr:
        if (setxattr(path.constData(), "user.keyloom-test", "kept", 4, 0) != 0) {
            if (errno == ENOTSUP) {
                QSKIP("this file system has no user.* attributes");
            }
            QFAIL(strerror(errno));
        }
        break;
    case Attribute::Group:
        QCOMPARE(chown(path.constData(), owner, kOtherGid), 0);
        break;
    case Attribute::HardLink:
        QCOMPARE(::link(path.constData(), QFile::encodeName(link).constData()), 0);
        break;
    case Attribute::OtherOwner:
        QCOMPARE(chown(path.constData(), kOtherUid, kOtherUid), 0);
        QCOMPARE(chmod(path.constData(), 0644), 0); // readable, so only the owner stands in the way
        break;
    }
    struct stat before;
    QCOMPARE(stat(path.constData(), &before), 0);
    const QByteArray aclBefore = xattrOf(path, "system.posix_acl_access");
    const QByteArray userBefore = xattrOf(path, "user.keyloom-test");

    const int status = runChild(
        [asUser] {
            if (asUser && !becomeUser(kUserUid, kUserUid)) {
                return 1;
            }
            keyloom_detail::SaveResult result;
            keyloom_detail::SaveRecord(VelkaPinyinConfig(), result);
            return exitCodeOf(result.settings.status);
        },
        10000);
    QCOMPARE(status, exitCodeOf(expected));

    struct stat after;
    QCOMPARE(stat(path.constData(), &after), 0);
    // Never more access for anyone, whatever happened.
    QCOMPARE(after.st_mode & 07777 & ~before.st_mode, 0u);
    QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(xattrOf(path, "system.posix_acl_access"), aclBefore);
    QCOMPARE(xattrOf(path, "user.keyloom-test"), userBefore);
    if (expected == WriteStatus::Written) {
        QCOMPARE(valueOnDisk(settingsPath(), "VelkaPinyin", "InputMethod"), QByteArray("1"));
    } else {
        QCOMPARE(readFile(settingsPath()), original);
        QCOMPARE(after.st_ino, before.st_ino);
    }
    if (attribute == Attribute::HardLink) {
        QCOMPARE(readFile(link), readFile(settingsPath()));
        QVERIFY(QFile::remove(link));
    }
    QCOMPARE(strayFiles(), QStringList());
}

void TestSaveSafety::nulByteLeavesFileUntouched_data()
{
    QTest::addColumn<bool>("framework");
    QTest::addColumn<QByteArray>("content");
    const QByteArray settings = "[VelkaPinyin]\nFontSize=20\nLastVersion=abcd\n";
    const QByteArray fcitx = readFile(fixturePath("fcitx-config"));
    for (bool framework : {false, true}) {
        const QByteArray text = framework ? fcitx : settings;
        const char* file = framework ? "fcitx" : "settings";
        const int key = text.indexOf(framework ? "CandidateWordNumber" : "FontSize") + 3;
        const int value = text.indexOf(framework ? "=5" : "=abcd") + 2;
        QTest::addRow("%s, first byte", file) << framework << QByteArray(text).insert(0, '\0');
        QTest::addRow("%s, in a key name", file) << framework << QByteArray(text).insert(key, '\0');
        QTest::addRow("%s, in a value", file) << framework << QByteArray(text).insert(value, '\0');
        QTest::addRow("%s, last byte", file) << framework << text + '\0';
    }
}

void TestSaveSafety::nulByteLeavesFileUntouched()
{
    // Catches a NUL byte that cuts its line short on the next save (GLib
    // reads a line only up to it), while the save says all went well.
    QFETCH(bool, framework);
    QFETCH(QByteArray, content);
    const QString path = framework ? fcitxPath() : settingsPath();
    QVERIFY(writeFile(path, content));
    keyloom_detail::SaveResult result;
    QVERIFY(!keyloom_detail::SaveRecord(VelkaPinyinConfig(), result));
    const keyloom_detail::WriteResult& file = framework ? result.framework : result.settings;
    const keyloom_detail::WriteResult& other = framework ? result.settings : result.framework;
    QCOMPARE(file.status, keyloom_detail::WriteStatus::Malformed);
    QCOMPARE(other.status, keyloom_detail::WriteStatus::Written);
    QCOMPARE(readFile(path), content);
}

void TestSaveSafety::readOnlyFileSystemGivesItsError()
{
    // Catches a save on a read-only file system that blames a missing file
    // ("No such file or directory") instead of the file system.
    if (geteuid() != 0) {
        QSKIP("needs root to mount a file system");
    }
    const QByteArray fcitxDir = QFile::encodeName(m_home + "/fcitx");
    if (mount("tmpfs", fcitxDir.constData(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
        QSKIP(qPrintable(QStringLiteral("cannot mount: %1").arg(strerror(errno))));
    }
    keyloom_detail::SaveResult result;
    const bool saved = keyloom_detail::SaveRecord(VelkaPinyinConfig(), result);
    QCOMPARE(umount(fcitxDir.constData()), 0);
    QVERIFY(!saved);
    QCOMPARE(result.settings.status, keyloom_detail::WriteStatus::Failed);
    QCOMPARE(result.settings.error, EROFS);
    QCOMPARE(result.framework.status, keyloom_detail::WriteStatus::Failed);
    QCOMPARE(result.framework.error, EROFS);
}

void TestSaveSafety::fileSizeLimitFailsWrite()
{
    // Catches a writer killed by SIGXFSZ past the file-size limit (the
    // guide died and left its temporary file) instead of a failed write.
    QVERIFY(QDir().mkpath(m_home + "/fcitx/velkapy"));
    const int status = runChild(
        [] {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit = {16, 16};
            setrlimit(RLIMIT_FSIZE, &limit);
            keyloom_detail::SaveResult result;
            keyloom_detail::SaveRecord(VelkaPinyinConfig(), result);
            return result.settings.status == keyloom_detail::WriteStatus::Failed && result.settings.error == EFBIG
                    && result.framework.status == keyloom_detail::WriteStatus::Failed && result.framework.error == EFBIG
                ? 0
                : 1;
        },
        10000);
    QCOMPARE(status, 0);
    QCOMPARE(strayFiles(), QStringList());
}

void TestSaveSafety::failedDirectoryFlushFailsWrite()
{
    // Catches a write reported as done although the directory that holds
    // its rename could not be flushed to disk.
#if KEYLOOM_CAN_TRACE
    QVERIFY(writeFile(settingsPath(), "[VelkaPinyin]\nFontSize=20\n"));
    const QString dir = m_home + "/fcitx/velkapy";
    TracedChild writer([] { return writeSettingsKey("FontSize", 30); });
    QVERIFY(writer.ok());
    QVERIFY(writer.runUntil(
        [&](const user_regs_struct& regs) { return regs.orig_rax == SYS_fsync && writer.fdTarget(regs.rdi) == dir; }));
    QVERIFY(writer.failHeldCall(-EIO));
    QCOMPARE(writer.finish(10000), exitCodeOf(keyloom_detail::WriteStatus::Failed));
#else
    QSKIP("the failure is made with ptrace on x86-64 only");
#endif
}

void TestSaveSafety::specialFileInPlace_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Special>("kind");
    const struct
    {
        const char* name;
        Special kind;
    } kinds[] = {
        {"FIFO", Special::Fifo},
        {"link to /dev/zero", Special::DevZeroLink},
        {"socket", Special::Socket},
        {"directory", Special::Directory},
    };
    for (const char* file : {"fcitx/velkapy/vkconf", "fcitx/config", "fcitx/profile"}) {
        for (const auto& kind : kinds) {
            QTest::addRow("%s as %s", kind.name, file) << QString::fromLatin1(file) << kind.kind;
        }
    }
}

void TestSaveSafety::specialFileInPlace()
{
    // Catches a load that opens a special file and blocks (a FIFO with no
    // writer, /dev/zero that never ends), and a write that replaces it.
    QFETCH(QString, file);
    QFETCH(Special, kind);
    const QString path = m_home + '/' + file;
    QFile::remove(path);
    QVERIFY(makeSpecial(path, kind));
    const QString before = describe(path);
    const bool profile = file.endsWith("profile");

    // 1: defaults lost, 2: wrong save result, 3: wrong profile flags.
    const int status = runChild(
        [&] {
            VelkaPinyinConfig config;
            LoadVelkaPYConfig(config);
            if (!sameRecord(config, VelkaPinyinConfig())) {
                return 1;
            }
            if (SaveVelkaPYConfig(config) != profile) {
                return 2;
            }
            return IsCurrentWidePunc() && !IsCurrentFullAngle() ? 0 : 3;
        },
        5000);
    QVERIFY2(status != kTimedOut, "hung on the special file");
    QCOMPARE(status, 0);
    QCOMPARE(describe(path), before);
    // The other files were still written.
    for (const QString& other : {settingsPath(), fcitxPath()}) {
        if (other != path) {
            QCOMPARE(valueOnDisk(other, other == fcitxPath() ? "Output" : "VelkaPinyin",
                         other == fcitxPath() ? "CandidateWordNumber" : "InputMethod"),
                QByteArray(other == fcitxPath() ? "5" : "1"));
        }
    }
    if (kind == Special::Directory) {
        QVERIFY(QDir(path).removeRecursively());
    } else {
        QVERIFY(QFile::remove(path));
    }
    QCOMPARE(strayFiles(), QStringList());
}

void TestSaveSafety::saveResultNamesEachFile_data()
{
    using keyloom_detail::WriteStatus;
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("fcitx");
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<WriteStatus>("settingsStatus");
    QTest::addColumn<WriteStatus>("fcitxStatus");

    const QByteArray good = "[VelkaPinyin]\nFontSize=20\n";
    const QByteArray malformed = "[Output\nCandidateWordNumber=5\n";
    const QByteArray fcitx = readFile(fixturePath("fcitx-config"));
    QTest::newRow("both written") << good << fcitx << false << WriteStatus::Written << WriteStatus::Written;
    QTest::newRow("settings malformed") << malformed << fcitx << false << WriteStatus::Malformed
                                        << WriteStatus::Written;
    QTest::newRow("fcitx malformed") << good << malformed << false << WriteStatus::Written << WriteStatus::Malformed;
    QTest::newRow("both malformed") << malformed << malformed << false << WriteStatus::Malformed
                                    << WriteStatus::Malformed;
    QTest::newRow("write error") << good << fcitx << true << WriteStatus::Failed << WriteStatus::Failed;
}

void TestSaveSafety::saveResultNamesEachFile()
{
    // Catches a save result that blames the wrong file, gives no reason, or
    // a refused file that keeps the other from being written.
    using keyloom_detail::WriteStatus;
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, fcitx);
    QFETCH(bool, diskFull);
    QFETCH(WriteStatus, settingsStatus);
    QFETCH(WriteStatus, fcitxStatus);
    QVERIFY(writeFile(settingsPath(), settings));
    QVERIFY(writeFile(fcitxPath(), fcitx));

    keyloom_detail::SaveResult result;
    bool saved = false;
    {
        // Enough to read the files, too little to write either anew.
        std::unique_ptr<FileSizeLimit> limit(diskFull ? new FileSizeLimit(16) : nullptr);
        saved = keyloom_detail::SaveRecord(VelkaPinyinConfig(), result);
    }
    QCOMPARE(saved, settingsStatus == WriteStatus::Written && fcitxStatus == WriteStatus::Written);
    QCOMPARE(result.ok(), saved);
    QCOMPARE(result.settings.status, settingsStatus);
    QCOMPARE(result.framework.status, fcitxStatus);
    QCOMPARE(QFile::decodeName(result.settings.path.c_str()), settingsPath());
    QCOMPARE(QFile::decodeName(result.framework.path.c_str()), fcitxPath());
    for (const keyloom_detail::WriteResult* file : {&result.settings, &result.framework}) {
        const QString path = QFile::decodeName(file->path.c_str());
        const QByteArray original = path == settingsPath() ? settings : fcitx;
        if (file->status == WriteStatus::Written) {
            QVERIFY(readFile(path) != original);
        } else {
            QCOMPARE(readFile(path), original);
        }
        QCOMPARE(file->error, file->status == WriteStatus::Failed ? EFBIG : 0);
    }
    QCOMPARE(strayFiles(), QStringList());
}

KEYLOOM_TEST_MAIN(TestSaveSafety)

#include "tst_savesafety.moc"
