// SPDX-License-Identifier: GPL-2.0-or-later
// The settings record: what a load reads, what a save writes and in which
// order, broken files that must never be replaced, and the reload request.

#include "keyloom/internal.h"
#include "keyloom/vkpyconfig.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>
#include <sys/resource.h>

class TestVkpyConfig : public QObject
{
    Q_OBJECT

public:
    explicit TestVkpyConfig(const QString& home)
        : m_home(home)
        , m_vkPath(home + "/fcitx/velkapy/vkconf")
        , m_sysPath(home + "/fcitx/config")
    {
    }

private slots:
    void initTestCase();
    void init();
    void saveCreatesExactFiles();
    void loadWithoutFiles();
    void loadValues_data();
    void loadValues();
    void roundTrip();
    void nameListSavedJoined();
    void pageKeyTexts_data();
    void pageKeyTexts();
    void keepsUnknownKeysAndComments();
    void fcitxConfigSurvives();
    void brokenFilesKept_data();
    void brokenFilesKept();
    void nonUtf8Value();
    void reloadStartedWithoutWaiting();
    void reloadProgramMissing();
    void exportedReloadRunsFcitxRemote();

private:
    const QString m_home;
    const QString m_vkPath;
    const QString m_sysPath;
};

// What a save of a default record writes when neither file exists.
static const QByteArray kDefaultVk =
    "[VelkaPinyin]\n"
    "InputMethod=1\n"
    "DoesHideStatusBar=false\n"
    "IsFontSizeEnable=false\n"
    "FontSize=16\n"
    "SwitchChineseEnglishKey=1\n"
    "TurnPageKey=3\n"
    "CustomPhraseEnable=true\n"
    "PinyinInputScheme=1\n"
    "DoesShowCloudResult=true\n"
    "FuzzyPinyinEnable=false\n"
    "FuzzyPinyinConfig=0\n"
    "WubiInputScheme=1\n"
    "DoesInsertWhenFourLetterOnlyOneCandudate=true\n"
    "CanPinyinWubiMixedInput=false\n"
    "CustomApplicationDefaultEnglishModeEnable=true\n"
    "DefaultEnglishModeApplicationNameList=qtcreator/eclipse/netbeans/kdevelop/"
    "gnome-terminal-/deepin-terminal/SecureCRT/sublime_text/java/\n"
    "LastShowSettingGuideVersion=\n"
    "LastVersion=\n"
    "LastCheckAutoUpdateTime=0\n"
    "ChineseEnglishStatus=1\n"
    "IsClearUserDict=false\n";
static const QByteArray kDefaultSys =
    "[Output]\n"
    "CandidateWordNumber=5\n"
    "\n"
    "[Hotkey]\n"
    "PrevPageKey=, -\n"
    "NextPageKey=. =\n"
    "\n"
    "[Program]\n"
    "DefaultInputMethodState=Inactive\n";

// Every field by name, so records can be compared and shown field by field.
static QVariantMap fields(const VelkaPinyinConfig& c)
{
    QStringList names;
    for (const std::string& n : c.m_defaultEnglishModeApplicationNameList) {
        names << QString::fromStdString(n);
    }
    return {
        {"m_inputMethod", c.m_inputMethod},
        {"m_showCandidateNumber", c.m_showCandidateNumber},
        {"m_doesHideStatusBar", c.m_doesHideStatusBar},
        {"m_isFontSizeEnable", c.m_isFontSizeEnable},
        {"m_fontSize", c.m_fontSize},
        {"m_switchChineseEnglishKey", c.m_switchChineseEnglishKey},
        {"m_turnPageKey", c.m_turnPageKey},
        {"m_customPhraseEnable", c.m_customPhraseEnable},
        {"m_pinyinInputScheme", c.m_pinyinInputScheme},
        {"m_doesShowCloudResult", c.m_doesShowCloudResult},
        {"m_fuzzyPinyinEnable", c.m_fuzzyPinyinEnable},
        {"m_fuzzyPinyinOption", c.m_fuzzyPinyinOption},
        {"m_wubiInputScheme", c.m_wubiInputScheme},
        {"m_doesInsertWhenFourLetterOnlyOneCandudate", c.m_doesInsertWhenFourLetterOnlyOneCandudate},
        {"m_canPinyinWubiMixedInput", c.m_canPinyinWubiMixedInput},
        {"m_customApplicationDefaultEnglishModeEnable", c.m_customApplicationDefaultEnglishModeEnable},
        {"m_defaultEnglishModeApplicationNameList", names},
        {"m_lastShowSettingGuideVersion", QString::fromStdString(c.m_lastShowSettingGuideVersion)},
        {"m_lastVersion", QString::fromStdString(c.m_lastVersion)},
        {"m_lastCheckAutoUpdateTime", static_cast<qlonglong>(c.m_lastCheckAutoUpdateTime)},
        {"m_chineseEnglishStatus", c.m_chineseEnglishStatus},
        {"m_isClearUserDict", c.m_isClearUserDict},
        {"m_defaultInputMethodState", QString::fromStdString(c.m_defaultInputMethodState)},
    };
}

static QByteArray rawValue(const QString& path, const char* group, const char* key)
{
    g_autoptr(GKeyFile) keyfile = g_key_file_new();
    if (!g_key_file_load_from_file(keyfile, QFile::encodeName(path).constData(), G_KEY_FILE_NONE, nullptr)) {
        return "<no file>";
    }
    g_autofree gchar* value = g_key_file_get_value(keyfile, group, key, nullptr);
    return value != nullptr ? QByteArray(value) : QByteArray("<no key>");
}

void TestVkpyConfig::initTestCase()
{
    // A write past RLIMIT_FSIZE must fail with EFBIG, not kill the test.
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestVkpyConfig::init()
{
    emptyDir(m_home);
}

void TestVkpyConfig::saveCreatesExactFiles()
{
    // Catches a wrong key, key order, encoding or default in a save that
    // starts from nothing, and fcitx's groups not being created.
    StderrCapture capture;
    QVERIFY(SaveVelkaPYConfig(VelkaPinyinConfig()));
    QCOMPARE(capture.finish(), QByteArray());
    QCOMPARE(readFile(m_vkPath), kDefaultVk);
    QCOMPARE(readFile(m_sysPath), kDefaultSys);
}

void TestVkpyConfig::loadWithoutFiles()
{
    // Catches a load that changes fields when nothing is stored, or that
    // does not create the settings directory.
    VelkaPinyinConfig config;
    config.m_fontSize = 30;
    config.m_defaultEnglishModeApplicationNameList = {"mine"};
    const QVariantMap before = fields(config);
    StderrCapture capture;
    QVERIFY(LoadVelkaPYConfig(config));
    QCOMPARE(capture.finish(), QByteArray());
    QCOMPARE(fields(config), before);
    QVERIFY(QFileInfo(m_home + "/fcitx/velkapy").isDir());
}

void TestVkpyConfig::loadValues_data()
{
    QTest::addColumn<QByteArray>("vk");  // lines of group VelkaPinyin
    QTest::addColumn<QByteArray>("sys"); // whole framework file
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    const QStringList defaultNames =
        fields(VelkaPinyinConfig())["m_defaultEnglishModeApplicationNameList"].toStringList();
    QTest::newRow("turn page key") << QByteArray("TurnPageKey=5\n") << QByteArray() << "m_turnPageKey" << QVariant(5);
    QTest::newRow("names with empty pieces")
        << QByteArray("DefaultEnglishModeApplicationNameList=a//b/\n") << QByteArray()
        << "m_defaultEnglishModeApplicationNameList" << QVariant(QStringList {"a", "b"});
    QTest::newRow("names leading slash") << QByteArray("DefaultEnglishModeApplicationNameList=/a\n") << QByteArray()
                                         << "m_defaultEnglishModeApplicationNameList" << QVariant(QStringList {"a"});
    QTest::newRow("names empty") << QByteArray("DefaultEnglishModeApplicationNameList=\n") << QByteArray()
                                 << "m_defaultEnglishModeApplicationNameList" << QVariant(QStringList());
    QTest::newRow("names missing") << QByteArray("Unrelated=2\n") << QByteArray()
                                   << "m_defaultEnglishModeApplicationNameList" << QVariant(defaultNames);
    QTest::newRow("64-bit time") << QByteArray("LastCheckAutoUpdateTime=3000000000\n") << QByteArray()
                                 << "m_lastCheckAutoUpdateTime" << QVariant(3000000000LL);
    QTest::newRow("int keeps low 32 bits")
        << QByteArray("ChineseEnglishStatus=4294967297\n") << QByteArray() << "m_chineseEnglishStatus" << QVariant(1);
    QTest::newRow("text in int key") << QByteArray("FontSize=big\n") << QByteArray() << "m_fontSize" << QVariant(16);
    QTest::newRow("unparsable bool") << QByteArray("DoesShowCloudResult=maybe\n") << QByteArray()
                                     << "m_doesShowCloudResult" << QVariant(true);
    QTest::newRow("bool") << QByteArray("DoesHideStatusBar=true\n") << QByteArray() << "m_doesHideStatusBar"
                          << QVariant(true);
    QTest::newRow("fuzzy option key name")
        << QByteArray("FuzzyPinyinConfig=6\n") << QByteArray() << "m_fuzzyPinyinOption" << QVariant(6);
    QTest::newRow("candidate count from fcitx")
        << QByteArray() << QByteArray("[Output]\nCandidateWordNumber=9\n") << "m_showCandidateNumber" << QVariant(9);
    QTest::newRow("initial state from fcitx")
        << QByteArray() << QByteArray("[Program]\nDefaultInputMethodState=Active\n") << "m_defaultInputMethodState"
        << QVariant("Active");
    QTest::newRow("page keys are not read back")
        << QByteArray() << QByteArray("[Hotkey]\nPrevPageKey=PGUP\nNextPageKey=PGDN\n") << "m_turnPageKey"
        << QVariant(3);
}

void TestVkpyConfig::loadValues()
{
    // Catches a key read under the wrong name, file or type, and fields
    // changed by keys that are missing or do not parse.
    QFETCH(QByteArray, vk);
    QFETCH(QByteArray, sys);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    if (!vk.isEmpty()) {
        QVERIFY(writeFile(m_vkPath, "[VelkaPinyin]\n" + vk));
    }
    if (!sys.isEmpty()) {
        QVERIFY(writeFile(m_sysPath, sys));
    }
    VelkaPinyinConfig config;
    QVariantMap want = fields(config);
    want[field] = expected;
    QVERIFY(LoadVelkaPYConfig(config));
    QCOMPARE(fields(config), want);
}

void TestVkpyConfig::roundTrip()
{
    // Catches a field that a save does not write or a load does not read.
    VelkaPinyinConfig config;
    config.m_inputMethod = 2;
    config.m_showCandidateNumber = 9;
    config.m_doesHideStatusBar = true;
    config.m_isFontSizeEnable = true;
    config.m_fontSize = 30;
    config.m_switchChineseEnglishKey = 2;
    config.m_turnPageKey = 12;
    config.m_customPhraseEnable = false;
    config.m_pinyinInputScheme = 4;
    config.m_doesShowCloudResult = false;
    config.m_fuzzyPinyinEnable = true;
    config.m_fuzzyPinyinOption = 1234;
    config.m_wubiInputScheme = 2;
    config.m_doesInsertWhenFourLetterOnlyOneCandudate = false;
    config.m_canPinyinWubiMixedInput = true;
    config.m_customApplicationDefaultEnglishModeEnable = false;
    config.m_defaultEnglishModeApplicationNameList = {"vim", "\xe7\xbb\x88\xe7\xab\xaf"};
    config.m_lastShowSettingGuideVersion = "2.1";
    config.m_lastVersion = "2.0 beta\n";
    config.m_lastCheckAutoUpdateTime = 5000000000L;
    config.m_chineseEnglishStatus = 0;
    config.m_isClearUserDict = true;
    config.m_defaultInputMethodState = "Active";
    QVERIFY(SaveVelkaPYConfig(config));

    VelkaPinyinConfig loaded;
    QVERIFY(LoadVelkaPYConfig(loaded));
    QCOMPARE(fields(loaded), fields(config));
}

void TestVkpyConfig::nameListSavedJoined()
{
    // Catches empty names carried through, or a list joined without the
    // trailing "/".
    QVERIFY(writeFile(m_vkPath, "[VelkaPinyin]\nDefaultEnglishModeApplicationNameList=a//b/\n"));
    VelkaPinyinConfig config;
    QVERIFY(LoadVelkaPYConfig(config));
    QVERIFY(SaveVelkaPYConfig(config));
    QCOMPARE(rawValue(m_vkPath, "VelkaPinyin", "DefaultEnglishModeApplicationNameList"), QByteArray("a/b/"));

    config.m_defaultEnglishModeApplicationNameList.clear();
    QVERIFY(SaveVelkaPYConfig(config));
    QVERIFY(readFile(m_vkPath).contains("\nDefaultEnglishModeApplicationNameList=\n"));
}

void TestVkpyConfig::pageKeyTexts_data()
{
    QTest::addColumn<int>("turnPageKey");
    QTest::addColumn<QByteArray>("prev");
    QTest::addColumn<QByteArray>("next");

    QTest::newRow("none") << 0 << QByteArray("") << QByteArray("");
    QTest::newRow("comma and period") << 1 << QByteArray(",") << QByteArray(".");
    QTest::newRow("default") << 3 << QByteArray(", -") << QByteArray(". =");
    QTest::newRow("comma and brackets") << 5 << QByteArray(", [") << QByteArray(". ]");
    QTest::newRow("page up/down") << 8 << QByteArray("PGUP") << QByteArray("PGDN");
    QTest::newRow("brackets and pages") << 12 << QByteArray("[ PGUP") << QByteArray("] PGDN");
    QTest::newRow("all four") << 15 << QByteArray(", - [ PGUP") << QByteArray(". = ] PGDN");
    QTest::newRow("bits above 8 add nothing") << 16 + 2 << QByteArray("-") << QByteArray("=");
    QTest::newRow("only bits above 8") << 48 << QByteArray("") << QByteArray("");
}

void TestVkpyConfig::pageKeyTexts()
{
    // Catches wrong tokens, order or spacing in the page keys fcitx gets.
    QFETCH(int, turnPageKey);
    QFETCH(QByteArray, prev);
    QFETCH(QByteArray, next);

    VelkaPinyinConfig config;
    config.m_turnPageKey = turnPageKey;
    QVERIFY(SaveVelkaPYConfig(config));
    const QByteArray sys = readFile(m_sysPath);
    QVERIFY2(sys.contains("\n[Hotkey]\nPrevPageKey=" + prev + "\nNextPageKey=" + next + "\n"), sys.constData());
    QCOMPARE(rawValue(m_vkPath, "VelkaPinyin", "TurnPageKey"), QByteArray::number(turnPageKey));
}

void TestVkpyConfig::keepsUnknownKeysAndComments()
{
    // Catches a save that rebuilds the settings file from the record alone,
    // dropping keys, groups and comments that others put there.
    QVERIFY(writeFile(m_vkPath,
        "# user notes\n"
        "[VelkaPinyin]\n"
        "# chosen by hand\n"
        "FontSize=20\n"
        "Extra=kept\n"
        "\n"
        "[Other]\n"
        "Key=value\n"));
    VelkaPinyinConfig config;
    QVERIFY(LoadVelkaPYConfig(config));
    QCOMPARE(config.m_fontSize, 20);
    QVERIFY(SaveVelkaPYConfig(config));
    const QByteArray after = readFile(m_vkPath);
    QVERIFY2(after.startsWith("# user notes\n\n[VelkaPinyin]\n# chosen by hand\nFontSize=20\nExtra=kept\n"),
        after.constData());
    QVERIFY2(after.contains("\n[Other]\nKey=value\n"), after.constData());
    QCOMPARE(rawValue(m_vkPath, "VelkaPinyin", "InputMethod"), QByteArray("1"));
}

void TestVkpyConfig::fcitxConfigSurvives()
{
    // Catches a save that changes anything in fcitx's own file beyond the
    // four keys it owns (comments, commented defaults, other keys).
    // fixtures/fcitx-config is the file fcitx 4 writes on its first start.
    const QByteArray original = readFile(fixturePath("fcitx-config"));
    QVERIFY(original.contains("#CandidateWordNumber=5\n"));
    QVERIFY(writeFile(m_sysPath, original));

    VelkaPinyinConfig config;
    config.m_showCandidateNumber = 7;
    config.m_turnPageKey = 9;
    config.m_defaultInputMethodState = "Active";
    QVERIFY(SaveVelkaPYConfig(config));
    const QByteArray saved = readFile(m_sysPath);

    QCOMPARE(rawValue(m_sysPath, "Output", "CandidateWordNumber"), QByteArray("7"));
    QCOMPARE(rawValue(m_sysPath, "Hotkey", "PrevPageKey"), QByteArray(", PGUP"));
    QCOMPARE(rawValue(m_sysPath, "Hotkey", "NextPageKey"), QByteArray(". PGDN"));
    QCOMPARE(rawValue(m_sysPath, "Program", "DefaultInputMethodState"), QByteArray("Active"));

    // Take out the four written lines: every other line of the original is
    // still there, in order. GLib 2.74 adds a newly set key after the group's
    // closing blank line and then separates the groups with another, so
    // blank lines are compared apart: at most one more per group that got a
    // new key (none where GLib puts new keys before that blank line).
    auto split = [](const QByteArray& text, QList<QByteArray>& content, int& blanks) {
        for (const QByteArray& line : text.split('\n')) {
            if (line.isEmpty()) {
                ++blanks;
            } else if (!line.startsWith("CandidateWordNumber=") && !line.startsWith("PrevPageKey=")
                && !line.startsWith("NextPageKey=") && !line.startsWith("DefaultInputMethodState=")) {
                content << line;
            }
        }
    };
    QList<QByteArray> originalLines, savedLines;
    int originalBlanks = 0, savedBlanks = 0;
    split(original, originalLines, originalBlanks);
    split(saved, savedLines, savedBlanks);
    QCOMPARE(savedLines, originalLines);
    QCOMPARE(saved.count("\nCandidateWordNumber=") + saved.count("\nPrevPageKey=") + saved.count("\nNextPageKey=")
            + saved.count("\nDefaultInputMethodState="),
        4);
    QVERIFY2(savedBlanks == originalBlanks || savedBlanks == originalBlanks + 3, saved.constData());

    // Once the keys exist they are replaced in place: saving the same record
    // again leaves the file byte for byte.
    QVERIFY(SaveVelkaPYConfig(config));
    QCOMPARE(readFile(m_sysPath), saved);
}

enum class Fault { Content, Directory, SizeLimit };
Q_DECLARE_METATYPE(Fault)

void TestVkpyConfig::brokenFilesKept_data()
{
    QTest::addColumn<QString>("broken"); // path below the config home
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("content"); // the broken file's bytes

    const QString vk = "fcitx/velkapy/vkconf";
    const QString sys = "fcitx/config";
    const QByteArray good = "[VelkaPinyin]\nFontSize=20\n";
    QByteArray binary;
    for (int i = 0; i < 512; ++i) {
        binary += static_cast<char>((i * 37) & 0xff);
    }
    struct Malformed
    {
        const char* name;
        QByteArray text;
    };
    const Malformed malformed[] = {
        {"byte-order mark", "\xef\xbb\xbf[VelkaPinyin]\nFontSize=20\n"},
        {"line without =", "[VelkaPinyin]\nFontSize=20\nno equals sign\n"},
        {"unterminated group", "[VelkaPinyin\nFontSize=20\n"},
        {"binary", binary},
    };
    for (const Malformed& m : malformed) {
        QTest::newRow(qPrintable(QString("settings, %1").arg(m.name))) << vk << Fault::Content << m.text;
        QByteArray sysText = m.text;
        sysText.replace("VelkaPinyin", "Output").replace("FontSize", "CandidateWordNumber");
        QTest::newRow(qPrintable(QString("fcitx, %1").arg(m.name))) << sys << Fault::Content << sysText;
    }
    QTest::newRow("settings file is a directory") << vk << Fault::Directory << QByteArray();
    QTest::newRow("fcitx file is a directory") << sys << Fault::Directory << QByteArray();
    QTest::newRow("settings directory is a file") << "fcitx/velkapy" << Fault::Content << good;
    QTest::newRow("write past the file-size limit") << vk << Fault::SizeLimit << good;
}

void TestVkpyConfig::brokenFilesKept()
{
    // Catches a save that replaces a file it could not read with the part
    // GLib parsed, a failed save reported as success, temporary files left
    // behind, and log output; then that the next good save writes everything.
    QFETCH(QString, broken);
    QFETCH(Fault, fault);
    QFETCH(QByteArray, content);

    const QString brokenPath = m_home + "/" + broken;
    if (fault == Fault::Directory) {
        QVERIFY(QDir().mkpath(brokenPath));
        QVERIFY(writeFile(brokenPath + "/inside", "x"));
    } else {
        QVERIFY(writeFile(brokenPath, content));
    }
    if (fault == Fault::SizeLimit) {
        QVERIFY(writeFile(m_sysPath, "[Output]\nCandidateWordNumber=3\n"));
    }
    const QByteArray sysBefore = readFile(m_sysPath);
    const QStringList treeBefore = listTree(m_home);

    StderrCapture capture;
    VelkaPinyinConfig loaded;
    QVERIFY(LoadVelkaPYConfig(loaded));
    bool saved = true;
    if (fault == Fault::SizeLimit) {
        struct rlimit old;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit tight = old;
        tight.rlim_cur = 16;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
        saved = SaveVelkaPYConfig(VelkaPinyinConfig());
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
    } else {
        saved = SaveVelkaPYConfig(VelkaPinyinConfig());
    }
    QCOMPARE(capture.finish(), QByteArray());
    QVERIFY(!saved);

    // The broken file is exactly as it was, and no temporary file is left.
    if (fault == Fault::Directory) {
        QVERIFY(QFileInfo(brokenPath).isDir());
        QCOMPARE(readFile(brokenPath + "/inside"), QByteArray("x"));
    } else {
        QCOMPARE(readFile(brokenPath), content);
    }
    QStringList treeAfter = listTree(m_home);
    if (fault == Fault::SizeLimit) {
        QCOMPARE(readFile(m_sysPath), sysBefore);
    } else if (broken.endsWith("config")) {
        // The other file is still saved in full.
        QCOMPARE(readFile(m_vkPath), kDefaultVk);
        treeAfter.removeOne(m_vkPath);
        treeAfter.removeOne(m_home + "/fcitx/velkapy");
    } else {
        QCOMPARE(readFile(m_sysPath), kDefaultSys);
        treeAfter.removeOne(m_sysPath);
    }
    QCOMPARE(treeAfter, treeBefore);

    // Once the damage is gone, the next save writes everything.
    if (fault == Fault::Directory) {
        QVERIFY(QDir(brokenPath).removeRecursively());
    } else {
        QVERIFY(QFile::remove(brokenPath));
    }
    QFile::remove(m_sysPath);
    QVERIFY(SaveVelkaPYConfig(VelkaPinyinConfig()));
    QCOMPARE(readFile(m_vkPath), kDefaultVk);
    QCOMPARE(readFile(m_sysPath), kDefaultSys);
}

void TestVkpyConfig::nonUtf8Value()
{
    // Catches a crash or log line on text that is not UTF-8, and a save that
    // loses the other keys of such a file.
    QVERIFY(writeFile(m_vkPath, "[VelkaPinyin]\nLastVersion=1.0\xff\nForeign=\xfe\xfd\nFontSize=22\n"));
    StderrCapture capture;
    VelkaPinyinConfig config;
    QVERIFY(LoadVelkaPYConfig(config));
    QCOMPARE(config.m_lastVersion, std::string());
    QCOMPARE(config.m_fontSize, 22);
    QVERIFY(SaveVelkaPYConfig(config));
    QCOMPARE(capture.finish(), QByteArray());
    const QByteArray after = readFile(m_vkPath);
    QVERIFY(after.contains("\nForeign=\xfe\xfd\n"));
    QVERIFY(after.contains("\nLastVersion=\n"));
}

void TestVkpyConfig::reloadStartedWithoutWaiting()
{
    // Catches a reload request without "-r", with other arguments, or one
    // that blocks until the program ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath("fake-remote");
    const QString record = program + ".args";
    QVERIFY(writeFile(program,
        "#!/bin/sh\n"
        "printf '%s\\n' \"$@\" > \"$0.args.tmp\"\n"
        "mv \"$0.args.tmp\" \"$0.args\"\n"
        "sleep 3\n"
        "echo finished >> \"$0.args\"\n"));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QElapsedTimer timer;
    timer.start();
    QVERIFY(keyloom_detail::StartReload(QFile::encodeName(program).constData()));
    QVERIFY2(timer.elapsed() < 2000, "the caller waited for the program");
    QVERIFY(!readFile(record).contains("finished"));
    QTRY_VERIFY_WITH_TIMEOUT(readFile(record).startsWith("-r\n"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(record), QByteArray("-r\nfinished\n"), 10000);
}

void TestVkpyConfig::reloadProgramMissing()
{
    // Catches a log line or crash when fcitx's remote program is absent.
    StderrCapture capture;
    QVERIFY(!keyloom_detail::StartReload("/nonexistent/fcitx-remote"));
    QVERIFY(!keyloom_detail::StartReload(nullptr));
    QCOMPARE(capture.finish(), QByteArray());
}

void TestVkpyConfig::exportedReloadRunsFcitxRemote()
{
    // Catches the exported call starting another program than
    // /usr/bin/fcitx-remote, other arguments than "-r", or waiting for it.
    // The real program is replaced by a recording script only inside a
    // private mount namespace, which needs root.
    if (QProcess::execute("unshare", {"-m", "--propagation", "private", "true"}) != 0) {
        QSKIP("a private mount namespace is not available (needs root)");
    }
    QVERIFY(QFile::exists("/usr/bin/fcitx-remote"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fake = dir.filePath("fake-remote");
    const QString record = dir.filePath("record");
    QVERIFY(writeFile(fake,
        "#!/bin/sh\n"
        "exec >/dev/null 2>&1\n"
        "printf '%s\\n' \"$0\" \"$@\" > \"$RELOAD_RECORD.tmp\"\n"
        "mv \"$RELOAD_RECORD.tmp\" \"$RELOAD_RECORD\"\n"
        "sleep 3\n"
        "echo finished >> \"$RELOAD_RECORD\"\n"));
    QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RELOAD_RECORD", record);
    probe.setProcessEnvironment(env);
    probe.start("unshare",
        {"-m", "--propagation", "private", "sh", "-c", "mount --bind \"$1\" /usr/bin/fcitx-remote && exec \"$2\"", "sh",
            fake, RELOAD_PROBE});
    QVERIFY(probe.waitForFinished(20000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    const int callMs = probe.readAllStandardOutput().trimmed().toInt();
    QVERIFY2(callMs < 2000, "the call waited for the program");

    QTRY_VERIFY_WITH_TIMEOUT(readFile(record).startsWith("/usr/bin/fcitx-remote\n-r\n"), 5000);
    QVERIFY(QFile::exists("/usr/bin/fcitx-remote"));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(record), QByteArray("/usr/bin/fcitx-remote\n-r\nfinished\n"), 10000);
}

KEYLOOM_TEST_MAIN(TestVkpyConfig)
#include "tst_vkpyconfig.moc"
