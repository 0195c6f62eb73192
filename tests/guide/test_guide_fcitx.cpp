// SPDX-License-Identifier: GPL-2.0-or-later
// The real vkpy_guide against a real fcitx 4, both on a private Xvfb and a
// private session bus (dbus-run-session), with a temporary HOME and
// XDG_CONFIG_HOME. What the guide saves must change how the running fcitx
// behaves once the guide has finished: fcitx-remote's exit status proves
// nothing, fcitx's behaviour does.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "x_session.h"

namespace
{

// fcitx 4's D-Bus values.
const uint kCapClientSideUi = 1u << 0;
const uint kCapPreedit = 1u << 1;
const int kPressKey = 0;
const int kReleaseKey = 1;
const uint kControlMask = 1u << 2;
const int kStateInactive = 1;
const int kStateActive = 2;

// Window coordinates of the guide's widgets (form geometry, page offset and
// the 3-pixel border).
const QPoint kNextButton(392 + 56, 518 + 19);
const QPoint kCandidateCombo(24 + 132 + 42, 140 + 100 + 13);

} // namespace

// One input context of fcitx, on the one bus connection that created it
// (fcitx accepts calls on a context only from its creator).
class FcitxContext : public QObject
{
    Q_OBJECT

public:
    FcitxContext(const QString& service, int id)
        : m_ic(service, QStringLiteral("/inputcontext_%1").arg(id), "org.fcitx.Fcitx.InputContext",
            QDBusConnection::sessionBus())
    {
        QDBusConnection::sessionBus().connect(service, m_ic.path(), "org.fcitx.Fcitx.InputContext",
            "UpdateClientSideUI", this, SLOT(onClientSideUi(QString, QString, QString, QString, QString, int)));
        m_ic.call("SetCapacity", kCapClientSideUi | kCapPreedit);
        m_ic.call("FocusIn");
    }

    ~FcitxContext() override { m_ic.call("DestroyIC"); }

    bool key(uint keyval, uint state = 0)
    {
        QDBusReply<int> press = m_ic.call("ProcessKeyEvent", keyval, 0u, state, kPressKey, 0u);
        m_ic.call("ProcessKeyEvent", keyval, 0u, state, kReleaseKey, 0u);
        return press.isValid() && press.value() != 0;
    }

    QString candidates;

private slots:
    void onClientSideUi(const QString&, const QString&, const QString&, const QString& words, const QString&, int)
    {
        candidates = words;
    }

private:
    QDBusInterface m_ic;
};

class TestGuideFcitx : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void guideSettingsReachRunningFcitx();
    void guideSaysWhenFcitxHasStopped();

private:
    // Starts the guide and clicks 下一步 four times: false (with a test
    // failure recorded) when no window came.
    bool startAndFinish(QProcess& guide, const QPoint& firstClick);
    QDBusInterface* inputMethod();
    FcitxContext* newContext();
    int currentState();
    int candidateCount(FcitxContext* ic);
    QString fcitxConfig() const { return m_config.filePath("fcitx/config"); }

    XSession m_x;
    QTemporaryDir m_home;
    QTemporaryDir m_config;
    QProcess m_fcitx;
    QByteArray m_fcitxLog;
    QString m_service;
    QScopedPointer<QDBusInterface> m_inputMethod;
    qulonglong m_window = 0; // the last guide's
};

void TestGuideFcitx::initTestCase()
{
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(m_home.isValid() && m_config.isValid());
    QVERIFY(m_x.start());

    // Pinyin enabled (fcitx enables it by default only in Chinese locales).
    QVERIFY(QDir().mkpath(m_config.filePath("fcitx")));
    QFile profile(m_config.filePath("fcitx/profile"));
    QVERIFY(profile.open(QIODevice::WriteOnly));
    profile.write("[Profile]\nEnabledIMList=fcitx-keyboard-us:True,pinyin:True\n");
    profile.close();

    QProcessEnvironment env = m_x.environment();
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_config.path());
    m_fcitx.setProcessEnvironment(env);
    m_fcitx.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_fcitx, &QProcess::readyRead, this, [this] { m_fcitxLog += m_fcitx.readAll(); });
    m_fcitx.start("fcitx", {"-D"});
    QVERIFY(m_fcitx.waitForStarted(5000));

    m_service = QStringLiteral("org.fcitx.Fcitx-") + m_x.display().mid(1);
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(m_service), 15000);
    m_inputMethod.reset(
        new QDBusInterface(m_service, "/inputmethod", "org.fcitx.Fcitx.InputMethod", QDBusConnection::sessionBus()));
}

void TestGuideFcitx::cleanupTestCase()
{
    if (m_fcitx.state() != QProcess::NotRunning) {
        m_fcitx.terminate();
        if (!m_fcitx.waitForFinished(5000))
            m_fcitx.kill();
        m_fcitx.waitForFinished(2000);
    }
    m_x.stop();
}

FcitxContext* TestGuideFcitx::newContext()
{
    QDBusMessage reply =
        m_inputMethod->call("CreateICv3", QStringLiteral("test_guide_fcitx"), int(QCoreApplication::applicationPid()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return nullptr;
    return new FcitxContext(m_service, reply.arguments().first().toInt());
}

int TestGuideFcitx::currentState()
{
    QDBusReply<int> state = m_inputMethod->call("GetCurrentState");
    return state.isValid() ? state.value() : -1;
}

int TestGuideFcitx::candidateCount(FcitxContext* ic)
{
    ic->candidates.clear();
    ic->key('n');
    ic->key('i');
    QElapsedTimer timer;
    timer.start();
    while (ic->candidates.isEmpty() && timer.elapsed() < 5000)
        QTest::qWait(50);
    QTest::qWait(200); // the last update wins
    const QStringList words = ic->candidates.split(' ', Qt::SkipEmptyParts);
    int count = 0;
    for (const QString& word : words)
        if (word.contains('.'))
            ++count;
    qDebug() << "candidates:" << ic->candidates;
    ic->key(0xff1b); // Escape clears the preedit
    return count;
}

bool TestGuideFcitx::startAndFinish(QProcess& guide, const QPoint& firstClick)
{
    QProcessEnvironment env = m_x.environment();
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_config.path());
    guide.setProcessEnvironment(env);
    guide.start(VKPY_GUIDE_BIN, QStringList());
    if (!guide.waitForStarted(5000)) {
        QTest::qFail("vkpy_guide did not start", __FILE__, __LINE__);
        return false;
    }
    const qulonglong window = m_x.waitForWindow(guide.processId(), 15000);
    if (!window) {
        guide.waitForFinished(1000); // another guide holding the lock: status 255
        QTest::qFail(guide.readAllStandardOutput().constData(), __FILE__, __LINE__);
        return false;
    }
    if (!firstClick.isNull()) {
        m_x.click(window, firstClick.x(), firstClick.y());
        QTest::qWait(500);
        m_x.xdotool({"key", "Down", "Down", "Return"});
        QTest::qWait(300);
    }
    for (int i = 0; i < 4; ++i)
        m_x.click(window, kNextButton.x(), kNextButton.y());
    m_window = window;
    return true;
}

void TestGuideFcitx::guideSettingsReachRunningFcitx()
{
    // Catches a guide whose save never reaches fcitx: values fcitx rejects,
    // keys in the wrong group or file, or no reload request at all.

    // Before the guide: fcitx's defaults, 5 candidates, inactive at start.
    {
        QScopedPointer<FcitxContext> ic(newContext());
        QVERIFY(ic);
        QCOMPARE(currentState(), kStateInactive);
        ic->key(' ', kControlMask);
        QCOMPARE(currentState(), kStateActive);
        QCOMPARE(candidateCount(ic.data()), 5);
    }

    // A value the guide does not edit but must load and write back as it
    // stands; fcitx itself reads it only when asked to reload.
    QFile config(fcitxConfig());
    QVERIFY(config.open(QIODevice::ReadOnly));
    QByteArray text = config.readAll();
    config.close();
    QVERIFY(text.contains("[Program]\n"));
    text.replace("[Program]\n", "[Program]\nDefaultInputMethodState=Active\n");
    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(text);
    config.close();

    // The user picks 7 candidates on the first page and clicks through.
    QProcess guide;
    QVERIFY(startAndFinish(guide, kCandidateCombo));
    // Ends by itself: fcitx answered the guide's question whether it runs.
    QVERIFY(guide.waitForFinished(10000));
    QCOMPARE(guide.exitStatus(), QProcess::NormalExit);
    QVERIFY2(guide.exitCode() == 0, guide.readAllStandardError().constData());

    // fcitx reloads on the guide's request: a new context starts active.
    QElapsedTimer timer;
    timer.start();
    int state = -1;
    while (timer.elapsed() < 10000) {
        QScopedPointer<FcitxContext> ic(newContext());
        QVERIFY(ic);
        state = currentState();
        if (state == kStateActive)
            break;
        QTest::qWait(200);
    }
    QCOMPARE(state, kStateActive);

    QScopedPointer<FcitxContext> ic(newContext());
    QCOMPARE(currentState(), kStateActive);
    QCOMPARE(candidateCount(ic.data()), 7);

    m_fcitxLog += m_fcitx.readAll();
    QVERIFY2(!m_fcitxLog.contains("Invalid"), m_fcitxLog.constData());
    QCOMPARE(m_fcitx.state(), QProcess::Running);
}

void TestGuideFcitx::guideSaysWhenFcitxHasStopped()
{
    // Catches a guide that saves and closes without a word when fcitx is not
    // running, so the user expects settings that only come at fcitx's next
    // start; and a real fcitx-remote whose answer the guide misreads.
    m_inputMethod.reset();
    m_fcitx.terminate();
    QVERIFY(m_fcitx.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::sessionBus().interface()->isServiceRegistered(m_service), 10000);
    QFile::remove(m_config.filePath("fcitx/velkapy/vkconf"));

    QProcess guide;
    QVERIFY(startAndFinish(guide, QPoint()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_config.filePath("fcitx/velkapy/vkconf")), 10000);
    // fcitx-remote reports within about a second, the guide waits at most
    // two: past both, the guide still shows its message.
    QVERIFY(!guide.waitForFinished(4000));

    // 完成 closes it now.
    m_x.click(m_window, kNextButton.x(), kNextButton.y());
    QVERIFY(guide.waitForFinished(10000));
    QCOMPARE(guide.exitStatus(), QProcess::NormalExit);
    QCOMPARE(guide.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestGuideFcitx)
#include "test_guide_fcitx.moc"
