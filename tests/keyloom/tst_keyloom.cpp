// SPDX-License-Identifier: GPL-2.0-or-later
// The key-file store: routing of names, typed reads and writes, what a write
// puts on disk, and names or values that must be refused.

#include "keyloom/keyloom.h"
#include "testsupport.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

// QtTest runs the slots in declaration order, and Keyloom::GetInstance() returns one store for the
// whole process. Its loaded state therefore carries from test to test until the next LoadFile,
// while init() only clears the files on disk.
class TestKeyloom : public QObject
{
    Q_OBJECT

public:
    // Derived from the XDG_CONFIG_HOME that KEYLOOM_TEST_MAIN sets. The routing rows expect plain
    // names in m_vkPath and "sys_" style names in m_sysPath.
    explicit TestKeyloom(const QString& home)
        : m_home(home)
        , m_vkPath(home + "/fcitx/velkapy/vkconf")
        , m_sysPath(home + "/fcitx/config")
    {
    }

private slots:
    // These two must run first: they need a store that has never loaded.
    void getInstanceFromThreads();
    void callsBeforeLoadFile();

    // Runs before every test function, the first two included. It empties the config home so that
    // each test starts with neither file present.
    void init();
    void routing_data();
    void routing();
    void invalidNames_data();
    void invalidNames();
    void refusedValues_data();
    void refusedValues();
    void typedReads_data();
    void typedReads();
    void writtenForms_data();
    void writtenForms();
    void createsSettingsFile();
    void keepsCommentsAndUnknownGroups();
    void hugeValue();
    void symlinks_data();
    void symlinks();
    void permissionBits_data();
    void permissionBits();

private:
    // Both files with known content, loaded into the store.
    void loadKnownFiles();
    // g_key_file_get_value returns the value text as stored, escapes included, so writtenForms can
    // check the exact on-disk spelling. The "<no file>" and "<no key>" markers show in a failed
    // compare which part was absent.
    static QByteArray valueOnDisk(const QString& path, const QByteArray& group, const QByteArray& key);

    const QString m_home;
    const QString m_vkPath;
    const QString m_sysPath;
};

// Exact bytes of each file, so a test can compare the whole file to show that nothing was
// rewritten.
static const QByteArray kKnownVk = "[VelkaPinyin]\nInputMethod=2\n";
static const QByteArray kKnownSys = "[Output]\nCandidateWordNumber=7\n";

void TestKeyloom::init()
{
    // Keeps the directory itself, which the QTemporaryDir in main() owns and removes at exit.
    emptyDir(m_home);
}

void TestKeyloom::loadKnownFiles()
{
    QVERIFY(writeFile(m_vkPath, kKnownVk));
    QVERIFY(writeFile(m_sysPath, kKnownSys));
    // Loads both files into the store; the tests then expect reads and writes to use this loaded
    // state.
    Keyloom::GetInstance()->LoadFile();
}

QByteArray TestKeyloom::valueOnDisk(const QString& path, const QByteArray& group, const QByteArray& key)
{
    g_autoptr(GKeyFile) keyfile = g_key_file_new();
    if (!g_key_file_load_from_file(keyfile, QFile::encodeName(path).constData(), G_KEY_FILE_NONE, nullptr)) {
        return "<no file>";
    }
    g_autofree gchar* value = g_key_file_get_value(keyfile, group.constData(), key.constData(), nullptr);
    return value != nullptr ? QByteArray(value) : QByteArray("<no key>");
}

// This must be the first GetInstance call in the process. The eight threads spin on go so that
// their first calls overlap as closely as possible.
void TestKeyloom::getInstanceFromThreads()
{
    // Catches a racy lazy creation that hands threads different stores.
    std::atomic<bool> go {false};
    std::vector<Keyloom*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&go, &seen, i] {
            // Busy-waits instead of blocking, so all threads leave the loop at nearly the same
            // moment.
            while (!go.load()) { }
            seen[i] = Keyloom::GetInstance();
        });
    }
    go = true;
    for (std::thread& t : threads) {
        t.join();
    }
    QVERIFY(seen[0] != nullptr);
    for (Keyloom* store : seen) {
        QCOMPARE(store, seen[0]);
    }
    // A later call from the main thread must also return the same store.
    QCOMPARE(Keyloom::GetInstance(), seen[0]);
}

// No LoadFile has run yet in this process. The files exist with known content, so any read or
// write that touched them would show.
void TestKeyloom::callsBeforeLoadFile()
{
    // Catches a crash (null key file) or a write to an unset path when a
    // caller reads or writes before the first LoadFile.
    QVERIFY(writeFile(m_vkPath, kKnownVk));
    QVERIFY(writeFile(m_sysPath, kKnownSys));
    Keyloom* store = Keyloom::GetInstance();
    StderrCapture capture;
    std::string s = "keep";
    bool b = true;
    int i = 7;
    long l = 9;
    QVERIFY(!store->GetConfig("InputMethod", s));
    QVERIFY(!store->GetConfig("InputMethod", b));
    QVERIFY(!store->GetConfig("sys_Output_CandidateWordNumber", i));
    QVERIFY(!store->GetConfig("InputMethod", l));
    store->SetConfig("InputMethod", "x");
    store->SetConfig("InputMethod", true);
    store->SetConfig("sys_Output_CandidateWordNumber", 3);
    store->SetConfig("InputMethod", 4L);
    // Reads and writes before loading must stay silent: no GLib criticals or warnings reach
    // stderr.
    QCOMPARE(capture.finish(), QByteArray());
    // Each failed read leaves its output variable at the value it had before the call.
    QCOMPARE(s, std::string("keep"));
    QCOMPARE(b, true);
    QCOMPARE(i, 7);
    QCOMPARE(l, 9L);
    QCOMPARE(readFile(m_vkPath), kKnownVk);
    QCOMPARE(readFile(m_sysPath), kKnownSys);
}

void TestKeyloom::routing_data()
{
    // framework true means the name must land in m_sysPath under group and key. Otherwise it lands
    // in m_vkPath under VelkaPinyin.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("framework");
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QByteArray>("key");

    // In a prefixed name the group runs from after the first underscore up to the next underscore,
    // and the key is the rest. For example, "sys_Hotkey_Prev_Page" gives Hotkey and Prev_Page.
    QTest::newRow("candidate count") << QByteArray("sys_Output_CandidateWordNumber") << true << QByteArray("Output")
                                     << QByteArray("CandidateWordNumber");
    QTest::newRow("initial state") << QByteArray("sys_Program_DefaultInputMethodState") << true << QByteArray("Program")
                                   << QByteArray("DefaultInputMethodState");
    QTest::newRow("plain") << QByteArray("InputMethod") << false << QByteArray("VelkaPinyin")
                           << QByteArray("InputMethod");
    // "abc_" (four characters) and a name with its first underscore at index 2 are both expected
    // to stay plain keys. "abc_Group_Key" shows that the three letters before the underscore need
    // not be "sys".
    QTest::newRow("four characters") << QByteArray("abc_") << false << QByteArray("VelkaPinyin") << QByteArray("abc_");
    QTest::newRow("underscore at index 2")
        << QByteArray("ab_cd_ef") << false << QByteArray("VelkaPinyin") << QByteArray("ab_cd_ef");
    QTest::newRow("any prefix letters") << QByteArray("abc_Group_Key") << true << QByteArray("Group")
                                        << QByteArray("Key");
    QTest::newRow("underscore in key") << QByteArray("sys_Hotkey_Prev_Page") << true << QByteArray("Hotkey")
                                       << QByteArray("Prev_Page");
    // Longer than the 29/49 characters that fixed scratch buffers would hold.
    const QByteArray longGroup(40, 'G');
    const QByteArray longKey(120, 'K');
    // The name is 4 + 40 + 1 + 120 = 165 characters long, and routing must keep the full group and
    // key.
    QTest::newRow("long group and key") << "sys_" + longGroup + "_" + longKey << true << longGroup << longKey;
    QTest::newRow("long plain key") << QByteArray(300, 'P') << false << QByteArray("VelkaPinyin")
                                    << QByteArray(300, 'P');
}

void TestKeyloom::routing()
{
    // Catches a name sent to the wrong file, group or key, and overflows of
    // fixed-size name buffers.
    QFETCH(QByteArray, name);
    QFETCH(bool, framework);
    QFETCH(QByteArray, group);
    QFETCH(QByteArray, key);

    Keyloom* store = Keyloom::GetInstance();
    store->LoadFile();
    // Writes to disk at once. The untouched file must not even be created.
    store->SetConfig(name.constData(), "routed");

    const QString& written = framework ? m_sysPath : m_vkPath;
    const QString& untouched = framework ? m_vkPath : m_sysPath;
    QCOMPARE(valueOnDisk(written, group, key), QByteArray("routed"));
    QVERIFY(!QFile::exists(untouched));

    // Reloads before reading back, so the value comes from the file rather than from memory.
    store->LoadFile();
    std::string value;
    QVERIFY(store->GetConfig(name.constData(), value));
    QCOMPARE(value, std::string("routed"));
}

void TestKeyloom::invalidNames_data()
{
    // A separate column is needed because constData() of a null QByteArray is not a null pointer.
    QTest::addColumn<bool>("null");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("null") << true << QByteArray();
    QTest::newRow("empty") << false << QByteArray("");
    // Each row is a name the store must refuse outright: a broken prefixed form, characters that
    // key-file syntax gives meaning to, surrounding spaces, bytes that are not UTF-8, or the key
    // name Encoding.
    QTest::newRow("no second underscore") << false << QByteArray("sys_Output");
    QTest::newRow("empty group") << false << QByteArray("sys__Key");
    QTest::newRow("empty prefixed key") << false << QByteArray("sys_Group_");
    QTest::newRow("line feed in plain key") << false << QByteArray("Line\nFeed");
    QTest::newRow("line feed at end") << false << QByteArray("sys_Output_Key\n");
    QTest::newRow("line feed in group") << false << QByteArray("sys_Out\nput_Key");
    QTest::newRow("carriage return") << false << QByteArray("Carriage\rReturn");
    QTest::newRow("tab") << false << QByteArray("Tab\tKey");
    QTest::newRow("equals sign") << false << QByteArray("Key=Value");
    QTest::newRow("locale brackets") << false << QByteArray("Key[de]");
    QTest::newRow("bracket in group") << false << QByteArray("sys_Gr]oup_Key");
    QTest::newRow("comment sign") << false << QByteArray("#Comment");
    QTest::newRow("leading space") << false << QByteArray(" Leading");
    QTest::newRow("trailing space") << false << QByteArray("Trailing ");
    QTest::newRow("not UTF-8") << false << QByteArray("\xff\xfe");
    QTest::newRow("group not UTF-8") << false << QByteArray("sys_\xc3_Key");
    QTest::newRow("charset key") << false << QByteArray("Encoding");
    QTest::newRow("charset key, prefixed") << false << QByteArray("sys_Output_Encoding");
}

void TestKeyloom::invalidNames()
{
    // Catches names that make GLib complain, crash the store, or get written
    // out as a file that no longer loads.
    QFETCH(bool, null);
    QFETCH(QByteArray, name);
    // Only the "null" row passes nullptr; every other row passes its bytes.
    const char* n = null ? nullptr : name.constData();

    loadKnownFiles();
    Keyloom* store = Keyloom::GetInstance();
    StderrCapture capture;
    std::string s = "keep";
    bool b = true;
    int i = 7;
    long l = 9;
    // Every overload of GetConfig and SetConfig is tried with the same bad name.
    QVERIFY(!store->GetConfig(n, s));
    QVERIFY(!store->GetConfig(n, b));
    QVERIFY(!store->GetConfig(n, i));
    QVERIFY(!store->GetConfig(n, l));
    store->SetConfig(n, "x");
    store->SetConfig(n, false);
    store->SetConfig(n, 3);
    store->SetConfig(n, 4L);
    QCOMPARE(capture.finish(), QByteArray());
    QCOMPARE(s, std::string("keep"));
    QCOMPARE(b, true);
    QCOMPARE(i, 7);
    QCOMPARE(l, 9L);
    QCOMPARE(readFile(m_vkPath), kKnownVk);
    QCOMPARE(readFile(m_sysPath), kKnownSys);

    // Nothing was changed in memory either: the next good write carries
    // exactly the old content plus its own key.
    store->SetConfig("Probe", 1);
    store->SetConfig("sys_Probe_Key", 1);
    QCOMPARE(readFile(m_vkPath), kKnownVk + "Probe=1\n");
    QCOMPARE(readFile(m_sysPath), kKnownSys + "\n[Probe]\nKey=1\n");
}

void TestKeyloom::refusedValues_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("null");
    QTest::addColumn<QByteArray>("value");

    // The null rows pass a real null pointer. The other rows carry text that is not valid UTF-8, a
    // truncated UTF-8 sequence, or a leading form feed, and every one must leave both files byte
    // for byte as they were.
    QTest::newRow("null, plain") << QByteArray("LastVersion") << true << QByteArray();
    QTest::newRow("null, prefixed") << QByteArray("sys_Program_DefaultInputMethodState") << true << QByteArray();
    QTest::newRow("not UTF-8, plain") << QByteArray("LastVersion") << false << QByteArray("1.0\xff");
    QTest::newRow("cut UTF-8, prefixed") << QByteArray("sys_Program_DefaultInputMethodState") << false
                                         << QByteArray("\xe4\xb8");
    QTest::newRow("leading form feed") << QByteArray("LastVersion") << false << QByteArray("\f1.0");
}

void TestKeyloom::refusedValues()
{
    // Catches a null string value reaching GLib (a critical) and text that
    // would be stored in a form the string reads then refuse.
    QFETCH(QByteArray, name);
    QFETCH(bool, null);
    QFETCH(QByteArray, value);

    loadKnownFiles();
    StderrCapture capture;
    // Either a null pointer or the row's bytes, passed through the const char* overload. Stderr
    // and both files are then checked as unchanged.
    Keyloom::GetInstance()->SetConfig(name.constData(), null ? static_cast<const char*>(nullptr) : value.constData());
    QCOMPARE(capture.finish(), QByteArray());
    QCOMPARE(readFile(m_vkPath), kKnownVk);
    QCOMPARE(readFile(m_sysPath), kKnownSys);
}

// Selects which GetConfig or SetConfig overload a data row exercises. The QVariant columns hold
// the values in that type.
enum class Type { Bool, Int, Long, String };
Q_DECLARE_METATYPE(Type)

void TestKeyloom::typedReads_data()
{
    // initial is the output variable's value before the call, result is the return value, and
    // expected is the variable's value afterwards.
    QTest::addColumn<QByteArray>("stored"); // value line text, or empty for none
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Type>("type");
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QVariant>("expected");

    // Plain booleans: GLib's reading, the value always overwritten.
    QTest::newRow("plain bool missing") << QByteArray() << QByteArray("Flag") << Type::Bool << QVariant(true) << false
                                        << QVariant(false);
    QTest::newRow("plain bool true") << QByteArray("true") << QByteArray("Flag") << Type::Bool << QVariant(false)
                                     << true << QVariant(true);
    QTest::newRow("plain bool unparsable")
        << QByteArray("yes") << QByteArray("Flag") << Type::Bool << QVariant(true) << false << QVariant(false);
    // Prefixed booleans: fcitx's spelling; other text leaves the value.
    QTest::newRow("prefixed True") << QByteArray("True") << QByteArray("sys_Output_Flag") << Type::Bool
                                   << QVariant(false) << true << QVariant(true);
    QTest::newRow("prefixed False") << QByteArray("False") << QByteArray("sys_Output_Flag") << Type::Bool
                                    << QVariant(true) << true << QVariant(false);
    QTest::newRow("prefixed true") << QByteArray("true") << QByteArray("sys_Output_Flag") << Type::Bool
                                   << QVariant(false) << true << QVariant(true);
    QTest::newRow("prefixed TRUE") << QByteArray("TRUE") << QByteArray("sys_Output_Flag") << Type::Bool
                                   << QVariant(false) << true << QVariant(false);
    QTest::newRow("prefixed FALSE") << QByteArray("FALSE") << QByteArray("sys_Output_Flag") << Type::Bool
                                    << QVariant(true) << true << QVariant(true);
    QTest::newRow("prefixed digit") << QByteArray("1") << QByteArray("sys_Output_Flag") << Type::Bool << QVariant(false)
                                    << true << QVariant(false);
    QTest::newRow("prefixed bool missing")
        << QByteArray() << QByteArray("sys_Output_Flag") << Type::Bool << QVariant(true) << false << QVariant(true);
    // Numbers.
    QTest::newRow("long missing") << QByteArray() << QByteArray("Number") << Type::Long << QVariant(9LL) << false
                                  << QVariant(0LL);
    QTest::newRow("long text") << QByteArray("abc") << QByteArray("Number") << Type::Long << QVariant(9LL) << false
                               << QVariant(0LL);
    QTest::newRow("long above 2^32") << QByteArray("5000000000") << QByteArray("Number") << Type::Long << QVariant(0LL)
                                     << true << QVariant(5000000000LL);
    // Ints that are missing or not numbers return false and keep 7. 4294967297 is 2^32 + 1, so
    // keeping its low 32 bits gives 1.
    QTest::newRow("int missing") << QByteArray() << QByteArray("Number") << Type::Int << QVariant(7) << false
                                 << QVariant(7);
    QTest::newRow("int text") << QByteArray("abc") << QByteArray("Number") << Type::Int << QVariant(7) << false
                              << QVariant(7);
    QTest::newRow("int low 32 bits") << QByteArray("4294967297") << QByteArray("Number") << Type::Int << QVariant(7)
                                     << true << QVariant(1);
    QTest::newRow("int negative") << QByteArray("-1") << QByteArray("sys_Output_Number") << Type::Int << QVariant(7)
                                  << true << QVariant(-1);
    // Strings.
    QTest::newRow("string missing") << QByteArray() << QByteArray("Text") << Type::String << QVariant("keep") << false
                                    << QVariant("keep");
    // Escapes are undone on reading: "\\n" becomes a newline and "\\s" a space, so "a\\nb\\sc"
    // reads as "a\nb c".
    QTest::newRow("string escapes undone") << QByteArray("a\\nb\\sc") << QByteArray("sys_Output_Text") << Type::String
                                           << QVariant("") << true << QVariant("a\nb c");
    QTest::newRow("string UTF-8") << QByteArray("\xe6\x8b\xbc\xe9\x9f\xb3") << QByteArray("Text") << Type::String
                                  << QVariant("") << true << QVariant(QString::fromUtf8("\xe6\x8b\xbc\xe9\x9f\xb3"));
    // GLib cannot interpret these (and logs a warning for the second).
    QTest::newRow("string bad escape") << QByteArray("a\\(b") << QByteArray("Text") << Type::String << QVariant("keep")
                                       << false << QVariant("keep");
    QTest::newRow("string bad escape, end backslash") << QByteArray("a\\(b\\") << QByteArray("sys_Output_Text")
                                                      << Type::String << QVariant("keep") << false << QVariant("keep");
}

void TestKeyloom::typedReads()
{
    // Catches reads that break the value rules for missing, unparsable and
    // odd-spelled values, in either file.
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, name);
    QFETCH(Type, type);
    QFETCH(QVariant, initial);
    QFETCH(bool, result);
    QFETCH(QVariant, expected);

    // The key is the text after the last underscore, which is right for these rows because none of
    // their keys contains one. "Other=1" keeps the group present even when the row stores nothing.
    const bool prefixed = name.startsWith("sys_");
    const QByteArray key = prefixed ? name.mid(name.lastIndexOf('_') + 1) : name;
    QByteArray text = prefixed ? "[Output]\n" : "[VelkaPinyin]\n";
    text += "Other=1\n";
    if (!stored.isNull()) {
        text += key + "=" + stored + "\n";
    }
    QVERIFY(writeFile(prefixed ? m_sysPath : m_vkPath, text));

    Keyloom* store = Keyloom::GetInstance();
    store->LoadFile();
    QVariant actual;
    bool ok = false;
    switch (type) {
    case Type::Bool: {
        // Each case seeds a variable of the overload's type from initial, then stores the result
        // back as a QVariant. Long goes through qlonglong so that it compares equal to the rows'
        // 9LL and 0LL.
        bool v = initial.toBool();
        ok = store->GetConfig(name.constData(), v);
        actual = v;
        break;
    }
    case Type::Int: {
        int v = initial.toInt();
        ok = store->GetConfig(name.constData(), v);
        actual = v;
        break;
    }
    case Type::Long: {
        long v = static_cast<long>(initial.toLongLong());
        ok = store->GetConfig(name.constData(), v);
        actual = static_cast<qlonglong>(v);
        break;
    }
    case Type::String: {
        std::string v = initial.toString().toStdString();
        ok = store->GetConfig(name.constData(), v);
        actual = QString::fromStdString(v);
        break;
    }
    }
    QCOMPARE(ok, result);
    QCOMPARE(actual, expected);
}

void TestKeyloom::writtenForms_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Type>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("onDisk");

    // Plain booleans are written as GLib's "true" and "false".
    QTest::newRow("plain bool true") << QByteArray("Flag") << Type::Bool << QVariant(true) << QByteArray("true");
    QTest::newRow("plain bool false") << QByteArray("Flag") << Type::Bool << QVariant(false) << QByteArray("false");
    // fcitx reads only this spelling.
    QTest::newRow("prefixed bool true") << QByteArray("sys_Output_Flag") << Type::Bool << QVariant(true)
                                        << QByteArray("True");
    QTest::newRow("prefixed bool false") << QByteArray("sys_Output_Flag") << Type::Bool << QVariant(false)
                                         << QByteArray("False");
    // 2^40 = 1099511627776, which only fits without loss if long is 64-bit.
    QTest::newRow("int -1") << QByteArray("Number") << Type::Int << QVariant(-1) << QByteArray("-1");
    QTest::newRow("long 2^40") << QByteArray("sys_Output_Number") << Type::Long << QVariant(1099511627776LL)
                               << QByteArray("1099511627776");
    // Escaped on writing: the leading space becomes "\\s" and the newline becomes "\\n".
    QTest::newRow("string escaped") << QByteArray("Text") << Type::String << QVariant(" a\nb")
                                    << QByteArray("\\sa\\nb");
    QTest::newRow("empty string") << QByteArray("sys_Hotkey_PrevPageKey") << Type::String << QVariant("")
                                  << QByteArray("");
}

void TestKeyloom::writtenForms()
{
    // Catches a wrong encoding on disk (booleans that fcitx cannot read,
    // truncated or unsigned numbers, unescaped text) and values that do not
    // read back as written.
    QFETCH(QByteArray, name);
    QFETCH(Type, type);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, onDisk);

    Keyloom* store = Keyloom::GetInstance();
    store->LoadFile();
    // Kept alive for the whole test, so that constData() stays valid for SetConfig and the later
    // read-back comparison.
    const QByteArray utf8 = value.toString().toUtf8();
    switch (type) {
    case Type::Bool:
        store->SetConfig(name.constData(), value.toBool());
        break;
    case Type::Int:
        store->SetConfig(name.constData(), value.toInt());
        break;
    case Type::Long:
        store->SetConfig(name.constData(), static_cast<long>(value.toLongLong()));
        break;
    case Type::String:
        store->SetConfig(name.constData(), utf8.constData());
        break;
    }
    const bool prefixed = name.startsWith("sys_");
    // For example, "sys_Output_Flag" splits into sys, Output and Flag. parts[2] is the whole key
    // only because no row's key has an underscore.
    const QList<QByteArray> parts = name.split('_');
    const QByteArray group = prefixed ? parts[1] : QByteArray("VelkaPinyin");
    const QByteArray key = prefixed ? parts[2] : name;
    QCOMPARE(valueOnDisk(prefixed ? m_sysPath : m_vkPath, group, key), onDisk);

    // The bool starts as the opposite value, so a read that fails to write it is caught. Ints and
    // longs are both read back through the long overload.
    store->LoadFile();
    switch (type) {
    case Type::Bool: {
        bool v = !value.toBool();
        QVERIFY(store->GetConfig(name.constData(), v));
        QCOMPARE(v, value.toBool());
        break;
    }
    case Type::Int:
    case Type::Long: {
        long v = 0;
        QVERIFY(store->GetConfig(name.constData(), v));
        QCOMPARE(static_cast<qlonglong>(v), value.toLongLong());
        break;
    }
    case Type::String: {
        std::string v = "other";
        QVERIFY(store->GetConfig(name.constData(), v));
        QCOMPARE(QByteArray::fromStdString(v), utf8);
        break;
    }
    }
}

// LoadFile alone must create the velkapy directory but not the file.
void TestKeyloom::createsSettingsFile()
{
    // Catches a first write that fails because LoadFile did not create the
    // settings directory, or that writes more than the one key.
    Keyloom* store = Keyloom::GetInstance();
    store->LoadFile();
    QVERIFY(QFileInfo(m_home + "/fcitx/velkapy").isDir());
    QVERIFY(!QFile::exists(m_vkPath));
    store->SetConfig("InputMethod", 2);
    // The first write produces a file with just the one group and key, and leaves the framework
    // file uncreated.
    QCOMPARE(readFile(m_vkPath), QByteArray("[VelkaPinyin]\nInputMethod=2\n"));
    QVERIFY(!QFile::exists(m_sysPath));
}

// Only the real key line may change. "#CandidateWordNumber=5" is followed by
// "CandidateWordNumber", not "Other", so the replace below leaves the comment untouched.
void TestKeyloom::keepsCommentsAndUnknownGroups()
{
    // Catches a write-back that drops comments or groups the store does not
    // use, or that loses the changed value's neighbours.
    const QByteArray before =
        "# Written by fcitx\n\n"
        "[Unknown]\n"
        "# keep me\n"
        "Foo=bar\n"
        "\n"
        "[Output]\n"
        "# Candidate Word Number\n"
        "#CandidateWordNumber=5\n"
        "CandidateWordNumber=5\n"
        "Other=x\n";
    QVERIFY(writeFile(m_sysPath, before));
    Keyloom* store = Keyloom::GetInstance();
    store->LoadFile();
    store->SetConfig("sys_Output_CandidateWordNumber", 9);
    QByteArray after = before;
    after.replace("CandidateWordNumber=5\nOther", "CandidateWordNumber=9\nOther");
    QCOMPARE(readFile(m_sysPath), after);
}

void TestKeyloom::hugeValue()
{
    // Catches a size limit or truncation on long values, both when written
    // and when a file holding one is loaded.
    QByteArray big(8 * 1024 * 1024, 'x');
    for (int i = 0; i < big.size(); i += 1000) {
        big[i] = 'a' + static_cast<char>(i % 26);
    }
    Keyloom* store = Keyloom::GetInstance();
    store->LoadFile();
    store->SetConfig("LastVersion", big.constData());
    // A second write after the huge one must rewrite the file with both keys still in it.
    store->SetConfig("InputMethod", 2);
    store->LoadFile();
    std::string value;
    QVERIFY(store->GetConfig("LastVersion", value));
    // QVERIFY on == reports only the expression on failure, rather than both 8 MiB strings.
    QVERIFY(QByteArray::fromStdString(value) == big);
    int method = 0;
    QVERIFY(store->GetConfig("InputMethod", method));
    QCOMPARE(method, 2);
}

void TestKeyloom::symlinks_data()
{
    QTest::addColumn<bool>("framework");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("dangling");

    // Rows cover both files, relative and absolute link text, and a link whose target does not
    // exist yet.
    QTest::newRow("settings, relative link") << false << true << false;
    QTest::newRow("settings, absolute link") << false << false << false;
    QTest::newRow("framework, relative link") << true << true << false;
    QTest::newRow("settings, dangling link") << false << true << true;
    QTest::newRow("framework, absolute dangling link") << true << false << true;
}

void TestKeyloom::symlinks()
{
    // Catches a write that replaces a dotfile manager's symbolic link with a
    // plain file, leaving the real file behind unchanged.
    QFETCH(bool, framework);
    QFETCH(bool, relative);
    QFETCH(bool, dangling);

    const QString link = framework ? m_sysPath : m_vkPath;
    const QString target = m_home + "/dotfiles/" + (framework ? "fcitx-config" : "vkconf");
    QVERIFY(QDir().mkpath(m_home + "/dotfiles"));
    QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
    if (!dangling) {
        QVERIFY(writeFile(target, framework ? kKnownSys : kKnownVk));
    }
    // Relative text is computed from the link's own directory. For the settings file that is
    // "../../dotfiles/vkconf", since the link sits in fcitx/velkapy.
    const QString linkText = relative ? QFileInfo(link).absoluteDir().relativeFilePath(target) : target;
    QVERIFY(QFile::link(linkText, link));

    Keyloom* store = Keyloom::GetInstance();
    store->LoadFile();
    // A dangling link has no content to load, so the write must create the target through the
    // link.
    store->SetConfig(framework ? "sys_Output_CandidateWordNumber" : "InputMethod", 4);

    // The link must remain a link to the same target, and the target alone carries the new
    // content.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFile::symLinkTarget(link), target);
    const QByteArray expected = framework ? "[Output]\nCandidateWordNumber=4\n" : "[VelkaPinyin]\nInputMethod=4\n";
    QCOMPARE(readFile(target), expected);
}

void TestKeyloom::permissionBits_data()
{
    QTest::addColumn<bool>("framework");
    QTest::addColumn<int>("mode");

    // Each row sets a mode the rewrite must keep. 0666 is wider and 0400 narrower than what a new
    // file would get.
    QTest::newRow("settings 0600") << false << 0600;
    QTest::newRow("framework 0600") << true << 0600;
    QTest::newRow("settings 0640") << false << 0640;
    QTest::newRow("framework 0666 (wider than the umask)") << true << 0666;
    QTest::newRow("settings 0400") << false << 0400;
}

void TestKeyloom::permissionBits()
{
    // Catches a rewrite that gives a private settings file the default
    // permissions of a new file.
    QFETCH(bool, framework);
    QFETCH(int, mode);

    const QString path = framework ? m_sysPath : m_vkPath;
    QVERIFY(writeFile(path, framework ? kKnownSys : kKnownVk));
    QCOMPARE(chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0);
    // With umask 022 a newly created file would get 0644, so keeping the original mode shows up as
    // a difference. The old mask is restored right after the write.
    const mode_t oldMask = umask(022);

    Keyloom* store = Keyloom::GetInstance();
    store->LoadFile();
    store->SetConfig(framework ? "sys_Output_CandidateWordNumber" : "InputMethod", 4);
    umask(oldMask);

    struct stat st;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
    // 07777 keeps the permission and special bits and drops the file-type bits of st_mode.
    QCOMPARE(static_cast<int>(st.st_mode & 07777), mode);
    // Confirms that the write really happened, even for the 0400 row.
    QVERIFY(readFile(path).contains("=4\n"));
}

// Sets XDG_CONFIG_HOME before anything can ask GLib for it, and passes the same directory in as
// m_home.
KEYLOOM_TEST_MAIN(TestKeyloom)
#include "tst_keyloom.moc"
