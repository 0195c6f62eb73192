// SPDX-License-Identifier: GPL-2.0-or-later
// What a screen reader learns from the real vkpy_guide over AT-SPI while a
// user walks it by keyboard: the value of each drop-down after each arrow
// key, each step change, the closing picture's words and a failed save. A
// listener (atspi_listener.py, pyatspi) records the focus and name events
// that screen readers speak from; the guide runs on a private Xvfb with
// Qt's accessibility bridge on. The popup's current row is also checked on
// the screen: its marker must stand out from the white rows by 3:1.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "x_session.h"

#include "../contrast_ratio.h"

namespace
{

using StringMap = QMap<QString, QString>;

QString describe(const QJsonObject& event)
{
    return QStringLiteral("%1 \"%2\"").arg(event.value("role").toString(), event.value("name").toString());
}

} // namespace

class TestGuideAtspi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void keyboardWalkIsHeard();

private:
    void key(const QString& name);
    // Presses `name` and waits for the focus to come to `role` `name`.
    bool press(const QString& keyName, const QString& role, const QString& name);
    // Waits up to 5 s for the accessible focus, after the events already
    // seen, to rest on an object of `role` named `name`; returns its record
    // (empty, with a failure recorded, when it never did).
    // With `prefix`, a name that begins with `name` will do.
    QJsonObject focusMovesTo(const QString& role, const QString& name, bool prefix = false);
    void readEvents();
    // The smallest contrast against white of the marker's pixels on the
    // edges of `row` (root coordinates), and the colour inside it.
    double markerContrast(const QRect& row, QRgb* inside);

    XSession m_x;
    QTemporaryDir m_runtime;
    QTemporaryDir m_config;
    QProcess m_guide;
    QProcess m_listener;
    qulonglong m_window = 0;
    QList<QJsonObject> m_events;
    int m_seen = 0;
};

void TestGuideAtspi::initTestCase()
{
    QVERIFY2(QFileInfo(VKPY_GUIDE_BIN).isExecutable(), VKPY_GUIDE_BIN);
    QVERIFY(m_runtime.isValid());
    QVERIFY(m_config.isValid());
    QVERIFY(m_x.start());

    // The accessibility bus is started on demand by the session bus, which
    // dbus-run-session made for this test. Without a runtime directory of its
    // own, at-spi-bus-launcher puts its socket at one fixed path in the home
    // directory, where other sessions of the same user replace it.
    QDBusConnection session = QDBusConnection::sessionBus();
    QVERIFY2(session.isConnected(), "no private session bus: run under dbus-run-session");
    qDBusRegisterMetaType<StringMap>();
    QDBusMessage update = QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "UpdateActivationEnvironment");
    update << QVariant::fromValue(StringMap {{"XDG_RUNTIME_DIR", m_runtime.path()}, {"DISPLAY", m_x.display()}});
    const QDBusMessage reply = session.call(update);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));

    // A save that fails: a file where the fcitx directory belongs.
    QFile blocker(m_config.filePath("fcitx"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Qt 5.15's bridge registers with the accessibility registry only when
    // it sees the accessibility bus appear after its own start (with the bus
    // already there, it tries before its connection is up and never again):
    // the guide first, then the listener, which starts the bus.
    QProcessEnvironment env = m_x.environment();
    env.insert("XDG_CONFIG_HOME", m_config.path());
    env.insert("XDG_RUNTIME_DIR", m_runtime.path());
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QByteArray why;
    m_window = m_x.startGuide(m_guide, VKPY_GUIDE_BIN, env, &why);
    QVERIFY2(m_window, why.constData());

    m_listener.setProcessEnvironment(env);
    m_listener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_listener.start(ATSPI_LISTENER, QStringList());
    QVERIFY2(m_listener.waitForStarted(5000), ATSPI_LISTENER);
    QDeadlineTimer deadline(20000);
    while (m_events.isEmpty() && !deadline.hasExpired() && m_listener.state() == QProcess::Running) {
        m_listener.waitForReadyRead(200);
        readEvents();
    }
    QVERIFY2(!m_events.isEmpty() && m_events.first().value("event") == "ready",
        "the guide never appeared on the accessibility bus");
    m_seen = m_events.size();

    m_x.xdotool({"windowfocus", QString::number(m_window)});
    QTest::qWait(300);
}

void TestGuideAtspi::cleanupTestCase()
{
    if (m_guide.state() != QProcess::NotRunning) {
        m_guide.kill();
        m_guide.waitForFinished(3000);
    }
    if (m_listener.state() != QProcess::NotRunning) {
        m_listener.terminate();
        if (!m_listener.waitForFinished(3000))
            m_listener.kill();
    }
    m_x.stop();
}

void TestGuideAtspi::readEvents()
{
    while (m_listener.canReadLine()) {
        const QJsonDocument line = QJsonDocument::fromJson(m_listener.readLine());
        if (line.isObject())
            m_events.append(line.object());
    }
}

void TestGuideAtspi::key(const QString& name)
{
    m_x.xdotool({"key", name});
}

bool TestGuideAtspi::press(const QString& keyName, const QString& role, const QString& name)
{
    key(keyName);
    return !focusMovesTo(role, name).isEmpty();
}

QJsonObject TestGuideAtspi::focusMovesTo(const QString& role, const QString& name, bool prefix)
{
    QDeadlineTimer deadline(5000);
    QJsonObject last;
    QStringList seen;
    for (;;) {
        m_listener.waitForReadyRead(100);
        readEvents();
        for (int i = m_seen; i < m_events.size(); ++i) {
            const QJsonObject& event = m_events.at(i);
            if (event.value("event").toString().startsWith("object:state-changed:focused")) {
                last = event;
                seen << describe(event);
            }
        }
        m_seen = m_events.size();
        const QString lastName = last.value("name").toString();
        if (last.value("role") == role && (prefix ? lastName.startsWith(name) : lastName == name))
            return last;
        if (deadline.hasExpired())
            break;
    }
    const QString why = QStringLiteral("expected the focus on %1 \"%2\"; focus events: %3")
                            .arg(role, name, seen.isEmpty() ? QStringLiteral("none") : seen.join(", "));
    QTest::qFail(qPrintable(why), __FILE__, __LINE__);
    return QJsonObject();
}

double TestGuideAtspi::markerContrast(const QRect& row, QRgb* inside)
{
    const QString path = QDir(m_config.path()).filePath("popup.png");
    if (!m_x.screenshot(path))
        return 0;
    const QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
    const int middle = row.center().y();
    const QPoint edges[] = {
        {row.left(), middle},
        {row.left() + 1, middle},
        {row.left() + 8, row.top()},
        {row.left() + 8, row.top() + 1},
        {row.left() + 8, row.bottom()},
    };
    double least = 100;
    for (const QPoint& p : edges)
        least = qMin(least, contrastRatio(shot.pixel(p), qRgb(0xFF, 0xFF, 0xFF)));
    *inside = shot.pixel(row.left() + 5, middle) & 0xFFFFFF;
    return least;
}

void TestGuideAtspi::keyboardWalkIsHeard()
{
    // Catches a drop-down whose new value reaches no screen reader (only a
    // name-change event without text), a step change that is silent because
    // the focus stays on the button, a failed save that appears unannounced,
    // a closing picture whose words are never heard, and a popup row that a
    // keyboard user cannot see.
    QJsonObject at;

    // Step 1: the candidate count, closed, by the arrows.
    QVERIFY(press("Tab", "radio button", "拼音"));
    key("Tab");
    at = focusMovesTo("combo box", "候选词个数");
    QVERIFY(!at.isEmpty());
    QCOMPARE(at.value("text").toString(), QStringLiteral("5"));
    QVERIFY(at.value("labels").toArray().contains(QStringLiteral("候选词个数")));
    const QPair<const char*, const char*> arrows[] = {{"Down", "6"}, {"Down", "7"}, {"Up", "6"}};
    for (const auto& arrow : arrows) {
        QVERIFY(press(QString::fromLatin1(arrow.first), "list item", QString::fromLatin1(arrow.second)));
    }

    // Opened from the keyboard: the row that Down reached is marked.
    QVERIFY(press("space", "list item", "6"));
    key("Down");
    at = focusMovesTo("list item", "7");
    QVERIFY(!at.isEmpty());
    const QJsonArray box = at.value("extents").toArray();
    QCOMPARE(box.size(), 4);
    const QRect row(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt());
    QVERIFY2(row.width() > 20 && row.height() > 10,
        qPrintable(QStringLiteral("row %1x%2").arg(row.width()).arg(row.height())));
    QRgb inside = 0;
    double marker = 0;
    QDeadlineTimer painted(5000);
    do {
        marker = markerContrast(row, &inside);
    } while (marker < 3.0 && !painted.hasExpired());
    QVERIFY2(marker >= 3.0, qPrintable(QStringLiteral("current row marker at %1:1").arg(marker, 0, 'f', 2)));
    QCOMPARE(QColor(inside), QColor(0xF6F6F6));
    key("Return");
    at = focusMovesTo("combo box", "候选词个数");
    QVERIFY(!at.isEmpty());
    QCOMPARE(at.value("text").toString(), QStringLiteral("7"));

    // The font size, once its check box enables it.
    QVERIFY(press("Tab", "check box", "隐藏状态栏"));
    QVERIFY(press("Tab", "check box", "字体大小"));
    key("space");
    key("Tab");
    at = focusMovesTo("combo box", "字体大小");
    QVERIFY(!at.isEmpty());
    QCOMPARE(at.value("text").toString(), QStringLiteral("16"));
    QVERIFY(press("Down", "list item", "18"));

    // Step 2: the focus goes into the page, named by its step; Tab reaches
    // the page's first control, Shift+Tab the buttons.
    QVERIFY(press("Tab", "push button", "下一步"));
    QVERIFY(press("Return", "panel", "第 2 步，共 4 步：输入"));
    QVERIFY(press("Tab", "radio button", "全拼"));
    QVERIFY(press("shift+Tab", "push button", "下一步"));

    // Step 3: the page-turn keys.
    QVERIFY(press("Return", "panel", "第 3 步，共 4 步：按键"));
    QVERIFY(press("Tab", "radio button", "Shift"));
    key("Tab");
    at = focusMovesTo("combo box", "方式一");
    QVERIFY(!at.isEmpty());
    QCOMPARE(at.value("text").toString(), QStringLiteral("逗号句号"));
    QVERIFY(press("Down", "list item", "减号等号"));
    key("Tab");
    at = focusMovesTo("combo box", "方式二");
    QVERIFY(!at.isEmpty());
    QCOMPARE(at.value("text").toString(), QStringLiteral("减号等号"));
    QVERIFY(press("Down", "list item", "逗号句号"));
    QVERIFY(press("Tab", "push button", "上一步"));
    QVERIFY(press("Tab", "push button", "下一步"));

    // Step 4: the closing picture, labelled by the step, with its words.
    key("Return");
    at = focusMovesTo("image", "设置完成");
    QVERIFY(!at.isEmpty());
    QCOMPARE(at.value("description").toString(), QStringLiteral("点击“完成”保存设置并关闭向导"));
    QVERIFY(at.value("labels").toArray().contains(QStringLiteral("第 4 步，共 4 步：完成")));

    // The save fails: the focus goes to the message, which is its name.
    QVERIFY(press("shift+Tab", "push button", "完成"));
    key("Return");
    const QJsonObject message = focusMovesTo("label", "设置未能保存", true);
    QVERIFY2(!message.isEmpty(), "no focus on the save error");
    const QString text = message.value("name").toString();
    QVERIFY2(text.contains(QDir(m_config.path()).filePath("fcitx/velkapy/vkconf")), qPrintable(text));
    QVERIFY2(text.contains("Esc"), qPrintable(text));
    QCOMPARE(m_guide.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestGuideAtspi)
#include "test_guide_atspi.moc"
