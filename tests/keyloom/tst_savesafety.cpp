// SPDX-License-Identifier: GPL-2.0-or-later
// How saves and writes behave when something else happens to the files: a
// kill in the middle of a save, other processes writing the same files, a
// special file in a settings file's place, a file that cannot be written.
// Child processes come from fork(), so they share this program's
// XDG_CONFIG_HOME and run the same library code.

#include "testsupport.h"
#include "../file_size_limit.h"

#include "keyloom/internal.h"
#include "keyloom/keyloom.h"
#include "keyloom/util.h"
#include "keyloom/vkpyconfig.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <csignal>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace
{

// Exit status of a child that was killed because it ran past its limit.
constexpr int kTimedOut = -1;

// Runs `body` in a child process and returns its exit status (128 + the
// signal when a signal ended it), or kTimedOut when it had to be killed after
// `limitMs`.
template <typename Body> int runChild(Body body, int limitMs)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    if (pid < 0) {
        return -2;
    }
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (timer.elapsed() > limitMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return kTimedOut;
        }
        usleep(1000);
    }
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

} // namespace

Q_DECLARE_METATYPE(Special)
Q_DECLARE_METATYPE(keyloom_detail::WriteStatus)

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
    void stuckLockHolderDoesNotFreezeSave();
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

void TestSaveSafety::stuckLockHolderDoesNotFreezeSave()
{
    // Catches a save that waits forever for a writer that holds the lock and
    // never lets go (stopped, or stuck on a hung file system).
    QVERIFY(QDir().mkpath(m_home + "/fcitx/velkapy"));
    int ready[2];
    QCOMPARE(pipe(ready), 0);
    const pid_t holder = fork();
    QVERIFY(holder >= 0);
    if (holder == 0) {
        const int dir = open(QFile::encodeName(m_home + "/fcitx/velkapy").constData(), O_RDONLY | O_DIRECTORY);
        const char ok = dir >= 0 && flock(dir, LOCK_EX) == 0 ? '1' : '0';
        if (write(ready[1], &ok, 1) != 1) {
            _exit(1);
        }
        pause();
        _exit(0);
    }
    close(ready[1]);
    char ok = '0';
    QCOMPARE(read(ready[0], &ok, 1), ssize_t(1));
    close(ready[0]);
    QCOMPARE(ok, '1');

    QElapsedTimer timer;
    timer.start();
    VelkaPinyinConfig config;
    config.m_fontSize = 24;
    const bool saved = SaveVelkaPYConfig(config);
    const qint64 elapsed = timer.elapsed();
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    QVERIFY(saved);
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed)));
    QCOMPARE(valueOnDisk(settingsPath(), "VelkaPinyin", "FontSize"), QByteArray("24"));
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
