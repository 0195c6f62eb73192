// SPDX-License-Identifier: GPL-2.0-or-later
// fcitx's wide punctuation and full-width flags, read from its profile.

#include "keyloom/util.h"
#include "testsupport.h"

class TestProfileFlags : public QObject
{
    Q_OBJECT

public:
    explicit TestProfileFlags(const QString& home)
        : m_home(home)
        , m_profile(home + "/fcitx/profile")
    {
    }

private slots:
    void init();
    void flags_data();
    void flags();
    void getBoolValueKeepsDefault();
    void fcitxWrittenProfile();

private:
    const QString m_home;
    const QString m_profile;
};

void TestProfileFlags::init()
{
    emptyDir(m_home);
}

void TestProfileFlags::flags_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<bool>("widePunc");
    QTest::addColumn<bool>("fullWidth");

    QTest::newRow("no profile") << false << QByteArray() << true << false;
    QTest::newRow("wide punctuation off") << true << QByteArray("[Profile]\nWidePunc=False\n") << false << false;
    QTest::newRow("full width on") << true << QByteArray("[Profile]\nFullWidth=True\n") << true << true;
    QTest::newRow("both flipped") << true << QByteArray("[Profile]\nWidePunc=False\nFullWidth=True\n") << false << true;
    QTest::newRow("lower case says nothing")
        << true << QByteArray("[Profile]\nWidePunc=false\nFullWidth=true\n") << true << false;
    QTest::newRow("digits say nothing") << true << QByteArray("[Profile]\nWidePunc=0\nFullWidth=1\n") << true << false;
    QTest::newRow("other group") << true << QByteArray("[Other]\nWidePunc=False\nFullWidth=True\n") << true << false;
    QTest::newRow("malformed profile") << true << QByteArray("[Profile]\nWidePunc=False\nFullWidth=True\nbroken\n")
                                       << true << false;
    QTest::newRow("profile is a directory") << false << QByteArray("dir") << true << false;
}

void TestProfileFlags::flags()
{
    // Catches flags read from the wrong key or group, values accepted in
    // spellings fcitx does not write, and wrong defaults.
    QFETCH(bool, present);
    QFETCH(QByteArray, profile);
    QFETCH(bool, widePunc);
    QFETCH(bool, fullWidth);
    if (present) {
        QVERIFY(writeFile(m_profile, profile));
    } else if (profile == "dir") {
        QVERIFY(QDir().mkpath(m_profile));
    }
    StderrCapture capture;
    QCOMPARE(IsCurrentWidePunc(), widePunc);
    QCOMPARE(IsCurrentFullAngle(), fullWidth);
    QCOMPARE(capture.finish(), QByteArray());
}

void TestProfileFlags::getBoolValueKeepsDefault()
{
    // Catches a value that is not left in the reference, and a null key
    // reaching GLib.
    QVERIFY(writeFile(m_profile, "[Profile]\nUseRemind=True\nOdd=yes\n"));
    StderrCapture capture;
    bool value = false;
    QCOMPARE(getBoolValue("UseRemind", value), true);
    QCOMPARE(value, true);
    value = false;
    QCOMPARE(getBoolValue("Odd", value), false);
    QCOMPARE(value, false);
    value = true;
    QCOMPARE(getBoolValue(nullptr, value), true);
    QCOMPARE(value, true);
    QCOMPARE(capture.finish(), QByteArray());
}

void TestProfileFlags::fcitxWrittenProfile()
{
    // Catches a profile as fcitx writes it (all flags commented out) being
    // read as anything but the defaults.
    QVERIFY(writeFile(m_profile, readFile(fixturePath("fcitx-profile"))));
    QCOMPARE(IsCurrentWidePunc(), true);
    QCOMPARE(IsCurrentFullAngle(), false);
}

KEYLOOM_TEST_MAIN(TestProfileFlags)
#include "tst_profileflags.moc"
