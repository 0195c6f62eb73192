// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop application list: the directory walk and the reading of each
// entry, on trees made here and once on the machine's own directory.

#include "keyloom/applicationlist.h"
#include "keyloom/internal.h"
#include "testsupport.h"

using Files = QMap<QString, QByteArray>; // path below the root -> content
// Registers the map type so QTest::addColumn<Files> and QFETCH can carry a whole tree of files as
// one row value.
Q_DECLARE_METATYPE(Files)

class TestApplicationList : public QObject
{
    Q_OBJECT

public:
    // Ignores the configuration home that KEYLOOM_TEST_MAIN passes in, because these tests build
    // their own roots under m_root.
    explicit TestApplicationList(const QString&) { }

private slots:
    void init();
    void entries_data();
    void entries();
    void walkPaths();
    void linksAreFiles();
    void rootUnreadable_data();
    void rootUnreadable();
    void appendsToCallersList();
    void systemDirectory();

private:
    void makeTree(const Files& files);
    static QStringList summary(const std::vector<ApplicationInfo>& apps);

    // A new temporary root for each test function: init() resets it, which removes the previous
    // root and everything under it.
    QScopedPointer<QTemporaryDir> m_root;
};

// A null QByteArray leaves its line out entirely, as in entry(QByteArray(), "NoType", "notype").
// An empty but non-null one would still write "Key=" with no value.
static QByteArray entry(const QByteArray& type, const QByteArray& name, const QByteArray& exec)
{
    QByteArray text = "[Desktop Entry]\n";
    if (!type.isNull()) {
        text += "Type=" + type + "\n";
    }
    if (!name.isNull()) {
        text += "Name=" + name + "\n";
    }
    if (!exec.isNull()) {
        text += "Exec=" + exec + "\n";
    }
    return text;
}

void TestApplicationList::init()
{
    m_root.reset(new QTemporaryDir);
    QVERIFY(m_root->isValid());
}

// Keys are paths relative to the root. writeFile creates missing parent directories, so nested
// keys such as "kde/sub/deep.desktop" need no separate mkdir. A failed QVERIFY here returns only
// from this helper, but QtTest still records the failure.
void TestApplicationList::makeTree(const Files& files)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        QVERIFY(writeFile(m_root->filePath(it.key()), it.value()));
    }
}

// Sorted because the walk order is not fixed. Duplicates stay as separate lines, so the
// "duplicates kept" row can see both.
QStringList TestApplicationList::summary(const std::vector<ApplicationInfo>& apps)
{
    QStringList out;
    for (const ApplicationInfo& app : apps) {
        out << QString::fromStdString(app.m_appName + "|" + app.m_processName);
    }
    out.sort();
    return out;
}

void TestApplicationList::entries_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QStringList>("expected"); // "name|process", sorted

    // An empty but existing root must still report success and add nothing.
    QTest::newRow("empty root") << Files {} << QStringList {};
    // Of the five files, only a lowercase ".desktop" suffix on a name that does not start with a
    // dot is expected to be read.
    QTest::newRow("extension rules") << Files {
        {"foo.desktop", entry("Application", "Foo", "foo")},
        {"bak.desktop.bak", entry("Application", "Bak", "bak")},
        {"upper.DESKTOP", entry("Application", "Upper", "upper")},
        {".hidden.desktop", entry("Application", "Hidden", "hidden")},
        {"desktop", entry("Application", "Bare", "bare")},
    } << QStringList {"Foo|foo"};
    // The test expects a lowercase "application" type to be accepted. Every other type, a missing
    // Type line, the wrong group, a broken group header and binary content are all expected to be
    // skipped.
    QTest::newRow("type rules") << Files {
        {"lower.desktop", entry("application", "Lower", "lower")},
        {"link.desktop", entry("Link", "Link", "link")},
        {"dir.desktop", entry("Directory", "Dir", "dir")},
        {"notype.desktop", entry(QByteArray(), "NoType", "notype")},
        {"othergroup.desktop", "[Other]\nType=Application\nName=Other\n"},
        {"malformed.desktop", "[Desktop Entry\nType=Application\n"},
        {"binary.desktop",
            QByteArray("\x7f"
                       "ELF\x01\x00\x00",
                7)},
    } << QStringList {"Lower|lower"};
    // The expected process name is the part after the last slash of the first whitespace-separated
    // word of Exec. For example, "\"/opt/my app/run\" %f" has the first word "\"/opt/my", which
    // gives "my". An escaped leading space gives an empty name.
    QTest::newRow("process names") << Files {
        {"a.desktop", entry("Application", "Terminal", "/usr/bin/gnome-terminal")},
        {"b.desktop", entry("Application", "Gedit", "gedit %U")},
        {"c.desktop", entry("Application", "Tool", "/opt/app/bin/tool --new-window %u")},
        {"d.desktop", entry("Application", "Env", "env VAR=1 prog")},
        {"e.desktop", entry("Application", "Space", "\\sleading")}, // escaped leading space
        {"f.desktop", entry("Application", "Quoted", "\"/opt/my app/run\" %f")},
    } << QStringList {"Env|env", "Gedit|gedit", "Quoted|my", "Space|", "Terminal|gnome-terminal", "Tool|tool"};
    // Entries lacking Name or Exec are kept with that field empty. 'N' sorts before '|', which
    // gives this order.
    QTest::newRow("missing name or exec") << Files {
        {"noname.desktop", entry("Application", QByteArray(), "/usr/bin/xterm")},
        {"noexec.desktop", entry("Application", "NoExec", QByteArray())},
    } << QStringList {"NoExec|", "|xterm"};
    // The localized Name[de] appears first, yet the plain Name is the one expected.
    QTest::newRow("untranslated name") << Files {
        {"l10n.desktop", "[Desktop Entry]\nType=Application\nName[de]=Bearbeiter\nName=Editor\nExec=ed\n"},
    } << QStringList {"Editor|ed"};
    // Subdirectories are descended, but a directory whose name starts with a dot is not.
    QTest::newRow("nested directories") << Files {
        {"top.desktop", entry("Application", "Top", "top")},
        {"kde/sub/deep.desktop", entry("Application", "Deep", "deep")},
        {".hiddendir/h.desktop", entry("Application", "InHidden", "h")},
    } << QStringList {"Deep|deep", "Top|top"};
    QTest::newRow("duplicates kept") << Files {
        {"one.desktop", entry("Application", "Same", "same")},
        {"two.desktop", entry("Application", "Same", "same")},
    } << QStringList {"Same|same", "Same|same"};
}

void TestApplicationList::entries()
{
    // Catches files read that should be skipped (extension, hidden, type)
    // and wrong display or process names.
    QFETCH(Files, files);
    QFETCH(QStringList, expected);
    makeTree(files);

    // Reading the tree must not print anything, not even GLib or Qt warnings about the bad files.
    StderrCapture capture;
    std::vector<ApplicationInfo> apps;
    // encodeName turns the path into the local 8-bit file-name bytes that the std::string API
    // takes.
    QVERIFY(keyloom_detail::ListApplications(QFile::encodeName(m_root->path()).toStdString(), apps));
    QCOMPARE(capture.finish(), QByteArray());
    QCOMPARE(summary(apps), expected);
}

void TestApplicationList::walkPaths()
{
    // Catches a walk that loses the nested directory from the path, or that
    // returns names instead of full paths.
    makeTree({{"a.desktop", "x"}, {"sub/b.desktop", "x"}, {"sub/c.txt", "x"}, {"sub/more/d.desktop", "x"}});
    const std::string root = QFile::encodeName(m_root->path()).toStdString();
    std::vector<std::string> paths;
    // Only the ".desktop" suffix is matched here. The content "x" is never parsed, and "sub/c.txt"
    // is left out by its suffix alone.
    QVERIFY(keyloom_detail::traverse_dir(root, ".desktop", paths));
    QStringList got;
    for (const std::string& p : paths) {
        got << QString::fromStdString(p);
    }
    got.sort();
    const QString r = m_root->path();
    // Each result is the root joined to the relative path with "/", at any depth.
    QCOMPARE(got, (QStringList {r + "/a.desktop", r + "/sub/b.desktop", r + "/sub/more/d.desktop"}));
}

void TestApplicationList::linksAreFiles()
{
    // Catches a walk that follows a link to a directory (loops, duplicates)
    // or drops a linked entry file.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QVERIFY(writeFile(elsewhere.filePath("real.desktop"), entry("Application", "Real", "real")));
    QVERIFY(writeFile(elsewhere.filePath("inner/x.desktop"), entry("Application", "Inner", "inner")));
    // A link to an entry file counts as that file and is read through.
    QVERIFY(QFile::link(elsewhere.filePath("real.desktop"), m_root->filePath("linked.desktop")));
    // A link to a directory, even one whose name ends in ".desktop", must neither be read as an
    // entry nor be descended into.
    QVERIFY(QFile::link(elsewhere.filePath("inner"), m_root->filePath("dirlink.desktop")));
    // A link back to the root itself; following it would walk the tree again without end.
    QVERIFY(QFile::link(m_root->path(), m_root->filePath("loop")));

    std::vector<ApplicationInfo> apps;
    QVERIFY(keyloom_detail::ListApplications(QFile::encodeName(m_root->path()).toStdString(), apps));
    // Inner's x.desktop is reachable only through the directory link, so it must not appear.
    QCOMPARE(summary(apps), QStringList {"Real|real"});
}

void TestApplicationList::rootUnreadable_data()
{
    QTest::addColumn<bool>("isFile");
    QTest::newRow("missing root") << false;
    QTest::newRow("root is a file") << true;
}

void TestApplicationList::rootUnreadable()
{
    // Catches a list reported as complete, or changed, when the root cannot
    // be listed.
    QFETCH(bool, isFile);
    // In the "missing root" row this path is never created. In the other row it is a regular file.
    const QString root = m_root->filePath("apps");
    if (isFile) {
        QVERIFY(writeFile(root, entry("Application", "X", "x")));
    }
    // Pre-filled, so the test can see that a failed listing leaves the caller's entries as they
    // were.
    std::vector<ApplicationInfo> apps {ApplicationInfo("Kept", "kept")};
    QVERIFY(!keyloom_detail::ListApplications(QFile::encodeName(root).toStdString(), apps));
    QCOMPARE(summary(apps), QStringList {"Kept|kept"});
}

void TestApplicationList::appendsToCallersList()
{
    // Catches a list that is emptied first instead of appended to.
    makeTree({{"a.desktop", entry("Application", "A", "a")}, {"b.desktop", entry("Application", "B", "b")}});
    const std::string root = QFile::encodeName(m_root->path()).toStdString();
    std::vector<ApplicationInfo> apps;
    QVERIFY(keyloom_detail::ListApplications(root, apps));
    // The second call on the same vector adds the same two entries again, giving four.
    QVERIFY(keyloom_detail::ListApplications(root, apps));
    QCOMPARE(summary(apps), (QStringList {"A|a", "A|a", "B|b", "B|b"}));
}

void TestApplicationList::systemDirectory()
{
    // Catches the exported function looking somewhere other than the
    // machine's application directory.
    StderrCapture capture;
    std::vector<ApplicationInfo> apps;
    // Depends on the machine having desktop entries for fcitx and its configuration tool
    // installed. QVERIFY2 prints the whole list when one is missing.
    QVERIFY(GenerateApplicationList(apps));
    QCOMPARE(capture.finish(), QByteArray());
    const QStringList all = summary(apps);
    QVERIFY2(all.contains("Fcitx|fcitx"), qPrintable(all.join(", ")));
    QVERIFY2(all.contains("Fcitx Configuration|fcitx-configtool"), qPrintable(all.join(", ")));
}

// Sets XDG_CONFIG_HOME before QCoreApplication exists and hands nothing useful to this class's
// constructor.
KEYLOOM_TEST_MAIN(TestApplicationList)
#include "tst_applicationlist.moc"
