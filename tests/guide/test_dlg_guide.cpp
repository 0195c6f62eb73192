// SPDX-License-Identifier: GPL-2.0-or-later
// DlgGuide offscreen, on real files in a private XDG_CONFIG_HOME, on a private
// session bus where ReloadListener counts the reloads that the dialog asks of
// fcitx through the real fcitx-remote.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocalServer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "dlg_guide.h"
#include "../file_size_limit.h"
#include "focus_ring.h"
#include "keyloom/vkpyconfig.h"
#include "page_key.h"
#include "page_pinyin.h"
#include "page_util.h"
#include "page_wubi.h"
#include "reload_listener.h"

#include <glib.h>

#include <csignal>
#include <sys/resource.h>

namespace
{

QTemporaryDir* g_configHome = nullptr;

QString configFile(const QString& relative)
{
    return QDir(g_configHome->path()).filePath(relative);
}

QString settingsFile()
{
    return configFile("fcitx/velkapy/vkconf");
}

QString fcitxFile()
{
    return configFile("fcitx/config");
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

QColor textColour(QLabel* label)
{
    label->ensurePolished();
    return label->palette().color(label->foregroundRole());
}

QString focusName()
{
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName() : QStringLiteral("(none)");
}

QString accessibleText(QObject* object, QAccessible::Text text)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(text) : QStringLiteral("(no interface)");
}

// The eleven fuzzy-pair boxes of the pinyin page by object name, in Tab order.
QStringList fuzzyBoxes()
{
    QStringList names;
    for (int bit = 0; bit <= 10; ++bit)
        names << QString::number(bit);
    return names;
}

} // namespace

class TestDlgGuide : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formAtStart();
    void stepTable_data();
    void stepTable();
    void inputStepFollowsMethodChoice();
    void finishingSavesEveryPage();
    void closingSavesNothing_data();
    void closingSavesNothing();
    void failedSaveStaysOnLastStep();
    void failedSavePanel_data();
    void failedSavePanel();
    void finishAsksFcitx_data();
    void finishAsksFcitx();
    void lockedSaveAsksToWait();
    void tabOrder_data();
    void tabOrder();
    void ringFollowsKeyboardOnly();
    void enterPressesFocusedButtonOnly_data();
    void enterPressesFocusedButtonOnly();
    void keyboardWalkSavesChoices();
    void accessibleNames_data();
    void accessibleNames();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void textAlternatives();
    void stepsAreNamedGroupings_data();
    void stepsAreNamedGroupings();

private:
    void clickNext(int times = 1) const;
    void clickBack(int times = 1) const;
    template <typename T> T* child(const char* name) const
    {
        T* widget = m_dlg->findChild<T*>(name);
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }
    // The visible one of the four pages and the closing picture.
    QWidget* shownPage() const;
    // Clicks a radio button or check box where the user would: its indicator.
    static void toggle(QAbstractButton* button);
    // A key pressed and released on the dialog's window, delivered as the
    // platform would: to the focused control first.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    // Presses Tab until `name` has the focus; false after a whole round.
    bool tabTo(const QString& name) const;
    // Starts the guide on `settings` (none: defaults) and clicks next
    // `step` times, which leaves the focus on 下一步.
    void startAtStep(const QByteArray& settings, int step);
    // "PageUtil", "PagePinyin", ..., "picture", or "" when none or several.
    QString shownName() const;

    QScopedPointer<DlgGuide> m_dlg;
    ReloadListener m_listener;
    bool m_listenerDetached = false; // fcitx "stopped" by the test
};

void TestDlgGuide::initTestCase()
{
    QVERIFY2(m_listener.attach(qEnvironmentVariable("DISPLAY")),
        "no private session bus or DISPLAY: run under dbus-run-session with DISPLAY set");
}

void TestDlgGuide::init()
{
    QDir(g_configHome->path()).removeRecursively();
    QDir().mkpath(g_configHome->path());
    m_listener.reloads = 0;
    m_listener.stateQueries = 0;
    m_listener.silent = false;
}

void TestDlgGuide::cleanup()
{
    m_dlg.reset();
    if (m_listenerDetached)
        m_listenerDetached = !m_listener.attach(qEnvironmentVariable("DISPLAY"));
    QVERIFY(!m_listenerDetached);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestDlgGuide::clickNext(int times) const
{
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(child<QPushButton>("btn_next"), Qt::LeftButton);
}

void TestDlgGuide::clickBack(int times) const
{
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(child<QPushButton>("btn_last"), Qt::LeftButton);
}

void TestDlgGuide::toggle(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

void TestDlgGuide::key(int key, Qt::KeyboardModifiers modifiers) const
{
    QTest::keyClick(m_dlg->windowHandle(), Qt::Key(key), modifiers);
}

bool TestDlgGuide::tabTo(const QString& name) const
{
    for (int i = 0; i < 40 && focusName() != name; ++i)
        key(Qt::Key_Tab);
    return focusName() == name;
}

void TestDlgGuide::startAtStep(const QByteArray& settings, int step)
{
    if (!settings.isEmpty())
        writeFile(settingsFile(), settings);
    m_dlg.reset(new DlgGuide);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.data()));
    clickNext(step);
}

QString TestDlgGuide::shownName() const
{
    QWidget* page = shownPage();
    if (!page)
        return QString();
    return qobject_cast<QLabel*>(page) ? QStringLiteral("picture") : QString(page->metaObject()->className());
}

QWidget* TestDlgGuide::shownPage() const
{
    QList<QWidget*> shown;
    const QList<QWidget*> candidates = {m_dlg->findChild<PageUtil*>(), m_dlg->findChild<PagePinyin*>(),
        m_dlg->findChild<PageWubi*>(), m_dlg->findChild<PageKey*>()};
    for (QWidget* page : candidates)
        if (page && page->isVisible())
            shown << page;
    for (QLabel* label : m_dlg->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->objectName().isEmpty() && label->isVisible() && !label->pixmap(Qt::ReturnByValue).isNull())
            shown << label;
    return shown.size() == 1 ? shown.first() : nullptr;
}

void TestDlgGuide::formAtStart()
{
    // Catches a lost border shift or size, pages placed off their slot, or a
    // first step that shows the wrong buttons.
    m_dlg.reset(new DlgGuide);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.data()));

    QCOMPARE(m_dlg->size(), QSize(528, 589));
    QCOMPARE(m_dlg->minimumSize(), QSize(528, 589));
    QCOMPARE(m_dlg->maximumSize(), QSize(528, 589));
    QCOMPARE(m_dlg->windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint);
    QVERIFY(m_dlg->testAttribute(Qt::WA_TranslucentBackground));

    QCOMPARE(child<QPushButton>("btn_next")->geometry(), QRect(392, 518, 112, 38));
    QCOMPARE(child<QLabel>("label_util")->geometry(), QRect(83, 92, 32, 23));
    for (QWidget* page : std::initializer_list<QWidget*> {m_dlg->findChild<PageUtil*>(),
             m_dlg->findChild<PagePinyin*>(), m_dlg->findChild<PageWubi*>(), m_dlg->findChild<PageKey*>()}) {
        QVERIFY(page);
        QCOMPARE(page->pos(), QPoint(24, 140));
    }
    QCOMPARE(shownPage(), m_dlg->findChild<PageUtil*>());
}

void TestDlgGuide::stepTable_data()
{
    QTest::addColumn<QString>("clicks"); // n = next, b = back
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("page"); // class name, or "picture"
    QTest::addColumn<bool>("backShown");
    QTest::addColumn<QString>("nextText");

    const QString next = QStringLiteral("下一步");
    const QString done = QStringLiteral("完成");
    QTest::newRow("start") << "" << 0 << "PageUtil" << false << next;
    QTest::newRow("n") << "n" << 1 << "PagePinyin" << true << next;
    QTest::newRow("nn") << "nn" << 2 << "PageKey" << true << next;
    QTest::newRow("nnn") << "nnn" << 3 << "picture" << true << done;
    QTest::newRow("nnn b") << "nnnb" << 2 << "PageKey" << true << next;
    QTest::newRow("nnn bb") << "nnnbb" << 1 << "PagePinyin" << true << next;
    QTest::newRow("nnn bbb") << "nnnbbb" << 0 << "PageUtil" << false << next;
    QTest::newRow("n b") << "nb" << 0 << "PageUtil" << false << next;
    QTest::newRow("nnn b n") << "nnnbn" << 3 << "picture" << true << done;
    QTest::newRow("n b nnn") << "nbnnn" << 3 << "picture" << true << done;
}

void TestDlgGuide::stepTable()
{
    // Catches a step that highlights the wrong label, shows the wrong page or
    // several at once, offers back on the first step or mislabels next.
    QFETCH(QString, clicks);
    QFETCH(int, step);
    QFETCH(QString, page);
    QFETCH(bool, backShown);
    QFETCH(QString, nextText);

    qApp->setStyleSheet("QWidget:focus{outline: none;}QWidget{color:black;}");
    m_dlg.reset(new DlgGuide);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.data()));
    for (QChar c : clicks) {
        if (c == 'n')
            clickNext();
        else
            clickBack();
    }

    QVERIFY(m_dlg->isVisible());
    const char* const labels[] = {"label_util", "label_input", "label_key", "label_complete"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(textColour(child<QLabel>(labels[i])), i == step ? QColor("#0076FF") : QColor(Qt::black));
    // The same in words, for screen readers: on the bar behind the labels
    // and on the current label.
    const char* const stepNames[] = {"常用", "输入", "按键", "完成"};
    QLabel* bar = m_dlg->findChild<QLabel*>("label", Qt::FindDirectChildrenOnly);
    QVERIFY(bar);
    QCOMPARE(accessibleText(bar, QAccessible::Name),
        QStringLiteral("第 %1 步，共 4 步：%2").arg(step + 1).arg(QString::fromUtf8(stepNames[step])));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(accessibleText(child<QLabel>(labels[i]), QAccessible::Description),
            i == step ? QStringLiteral("当前步骤") : QString());

    QWidget* shown = shownPage();
    QVERIFY(shown);
    if (page == "picture") {
        QCOMPARE(shown->geometry(), QRect(143, 212, 241, 215));
    } else {
        QCOMPARE(QString(shown->metaObject()->className()), page);
        QCOMPARE(shown->pos(), QPoint(24, 140));
    }
    QCOMPARE(child<QPushButton>("btn_last")->isVisible(), backShown);
    QCOMPARE(child<QPushButton>("btn_next")->text(), nextText);
    QVERIFY(!child<QLabel>("label_save_error")->isVisible());
    QCOMPARE(m_listener.reloads, 0);
}

void TestDlgGuide::inputStepFollowsMethodChoice()
{
    // Catches an input step chosen once at start instead of from the general
    // page's current choice each time it is shown.
    m_dlg.reset(new DlgGuide);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.data()));

    toggle(child<QRadioButton>("radio_wubi"));
    QVERIFY(child<QRadioButton>("radio_wubi")->isChecked());
    clickNext();
    QCOMPARE(shownPage(), m_dlg->findChild<PageWubi*>());

    clickBack();
    toggle(child<QRadioButton>("radio_pinyin"));
    clickNext();
    QCOMPARE(shownPage(), m_dlg->findChild<PagePinyin*>());

    clickBack();
    toggle(child<QRadioButton>("radio_wubi"));
    clickNext(2);
    clickBack();
    QCOMPARE(shownPage(), m_dlg->findChild<PageWubi*>());
}

void TestDlgGuide::finishingSavesEveryPage()
{
    // Catches a finish that saves only what the last shown pages hold, misses
    // one of the two files, skips the reload or leaves the dialog open.
    writeFile(settingsFile(), "# kept\n[VelkaPinyin]\nLastVersion=1.2\nUnknownKey=7\n");

    m_dlg.reset(new DlgGuide);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.data()));

    // General page: wubi, 7 candidates.
    toggle(child<QRadioButton>("radio_wubi"));
    QComboBox* candidates = child<QComboBox>("combo_cand_cnt");
    candidates->setCurrentIndex(candidates->findText("7"));
    // Wubi page, then back and switch to pinyin: the wubi page is never
    // shown again, yet its changes must be saved.
    clickNext();
    toggle(child<QRadioButton>("radio_wb98"));
    toggle(m_dlg->findChild<PageWubi*>()->findChild<QAbstractButton*>("cb_mix"));
    clickBack();
    toggle(child<QRadioButton>("radio_pinyin"));
    clickNext();
    QCOMPARE(shownPage(), m_dlg->findChild<PagePinyin*>());
    toggle(child<QRadioButton>("radio_sp"));
    clickNext();
    toggle(child<QRadioButton>("rb_ctrl"));
    clickNext();
    QVERIFY(!QFileInfo::exists(fcitxFile())); // nothing written before the finish
    clickNext();

    QTRY_VERIFY(!m_dlg->isVisible());
    QCOMPARE(m_listener.stateQueries, 1);
    VelkaPinyinConfig saved;
    saved.m_showCandidateNumber = 0;
    LoadVelkaPYConfig(saved);
    QCOMPARE(saved.m_inputMethod, 1);
    QCOMPARE(saved.m_showCandidateNumber, 7);
    QCOMPARE(saved.m_wubiInputScheme, 2);
    QCOMPARE(saved.m_canPinyinWubiMixedInput, true);
    QCOMPARE(saved.m_pinyinInputScheme, 2);
    QCOMPARE(saved.m_switchChineseEnglishKey, 2);
    QCOMPARE(saved.m_lastVersion, std::string("1.2"));
    QVERIFY(readFile(settingsFile()).contains("UnknownKey=7"));
    QVERIFY(readFile(fcitxFile()).contains("CandidateWordNumber=7"));
    QTRY_COMPARE_WITH_TIMEOUT(m_listener.reloads, 1, 5000);
}

void TestDlgGuide::closingSavesNothing_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("escape"); // else a close request, as from the window manager
    for (int step = 0; step <= 3; ++step)
        QTest::addRow("escape at step %d", step) << step << true;
    QTest::newRow("close at step 0") << 0 << false;
    QTest::newRow("close at step 3") << 3 << false;
}

void TestDlgGuide::closingSavesNothing()
{
    // Catches a save or a reload on any close other than the finishing click.
    QFETCH(int, step);
    QFETCH(bool, escape);
    const QByteArray settings = "[VelkaPinyin]\nInputMethod=1\nFontSize=30\n";
    const QByteArray fcitx = "[Output]\nCandidateWordNumber=9\n";
    writeFile(settingsFile(), settings);
    writeFile(fcitxFile(), fcitx);

    m_dlg.reset(new DlgGuide);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.data()));
    toggle(child<QRadioButton>("radio_wubi")); // an edit that would show in the file
    clickNext(step);

    if (escape) {
        QTest::keyClick(m_dlg.data(), Qt::Key_Escape);
        QCOMPARE(m_dlg->result(), int(QDialog::Rejected));
    } else {
        QVERIFY(m_dlg->close());
    }
    QVERIFY(!m_dlg->isVisible());
    QTest::qWait(500);
    QCOMPARE(readFile(settingsFile()), settings);
    QCOMPARE(readFile(fcitxFile()), fcitx);
    QCOMPARE(m_listener.reloads, 0);
}

void TestDlgGuide::failedSaveStaysOnLastStep()
{
    // Catches a guide that closes and asks fcitx to reload although nothing
    // could be saved, and one that cannot retry once the cause is gone.
    writeFile(configFile("fcitx"), "not a directory");

    m_dlg.reset(new DlgGuide);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.data()));
    clickNext(4);

    QVERIFY(m_dlg->isVisible());
    QLabel* error = child<QLabel>("label_save_error");
    QVERIFY(error->isVisible());
    QVERIFY(error->text().contains(QStringLiteral("设置未能保存")));
    QVERIFY2(error->text().contains(settingsFile()) && error->text().contains(fcitxFile()), qPrintable(error->text()));
    // Neither file could be read: each names the system's reason.
    QCOMPARE(error->text().count(QString::fromUtf8(g_strerror(ENOTDIR))), 2);
    QCOMPARE(error->geometry(), QRect(24, 140, 480, 360));
    QCOMPARE(shownPage(), nullptr); // the closing picture gives way to the message
    QCOMPARE(child<QPushButton>("btn_next")->text(), QStringLiteral("完成"));
    QVERIFY(child<QPushButton>("btn_last")->isVisible());
    QTest::qWait(500);
    QCOMPARE(m_listener.reloads, 0);

    // Back clears the message; returning shows the picture again.
    clickBack();
    QVERIFY(!error->isVisible());
    clickNext();
    QVERIFY(!error->isVisible());
    QVERIFY(shownPage());

    // With the cause gone the same button saves, reloads and closes.
    QVERIFY(QFile::remove(configFile("fcitx")));
    clickNext();
    QTRY_VERIFY(!m_dlg->isVisible());
    QVERIFY(QFileInfo::exists(settingsFile()));
    QVERIFY(QFileInfo::exists(fcitxFile()));
    QTRY_COMPARE_WITH_TIMEOUT(m_listener.reloads, 1, 5000);
}

void TestDlgGuide::failedSavePanel_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("fcitx");
    QTest::addColumn<bool>("diskFull");
    QTest::addColumn<bool>("settingsFails");
    QTest::addColumn<bool>("fcitxFails");
    QTest::addColumn<QString>("reason");

    const QByteArray good = "[VelkaPinyin]\nFontSize=20\n";
    const QByteArray fcitx = "# fcitx's own\n[Output]\nCandidateWordNumber=5\n";
    const QByteArray malformed = "[Output\nCandidateWordNumber=5\n";
    const QString unparsable = QStringLiteral("此文件无法解析，向导没有改动它。请修正此文件或将它移走。");
    QTest::newRow("settings malformed") << malformed << fcitx << false << true << false << unparsable;
    QTest::newRow("fcitx malformed") << good << malformed << false << false << true << unparsable;
    QTest::newRow("both malformed") << malformed << malformed << false << true << true << unparsable;
    QTest::newRow("write error") << good << fcitx << true << true << true
                                 << QStringLiteral("写入失败：%1。").arg(QString::fromUtf8(g_strerror(EFBIG)));
}

void TestDlgGuide::failedSavePanel()
{
    // Catches a panel that blames a file that was saved, gives a reason that
    // cannot help (asking to make a malformed file writable), hides the
    // system's text of a write error, or says nothing was saved when one file
    // was; and a saved file whose settings fcitx is not asked to reload.
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, fcitx);
    QFETCH(bool, diskFull);
    QFETCH(bool, settingsFails);
    QFETCH(bool, fcitxFails);
    QFETCH(QString, reason);
    writeFile(settingsFile(), settings);
    writeFile(fcitxFile(), fcitx);

    m_dlg.reset(new DlgGuide);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.data()));
    clickNext(3);
    {
        QScopedPointer<FileSizeLimit> limit(diskFull ? new FileSizeLimit(64) : nullptr);
        clickNext();
    }
    QVERIFY(m_dlg->isVisible());
    QLabel* error = child<QLabel>("label_save_error");
    QVERIFY(error->isVisible());
    const QString text = error->text();

    // Failed files stand under the first heading, saved ones under the second.
    const int failedAt = text.indexOf(QStringLiteral("以下文件未能保存："));
    const int savedAt = text.indexOf(QStringLiteral("以下文件已保存："));
    QVERIFY2(failedAt >= 0, qPrintable(text));
    const bool oneSaved = !(settingsFails && fcitxFails);
    QCOMPARE(savedAt >= 0, oneSaved);
    const int failedEnd = oneSaved ? savedAt : text.size();
    const struct
    {
        QString path;
        bool fails;
        QByteArray before;
    } files[] = {{settingsFile(), settingsFails, settings}, {fcitxFile(), fcitxFails, fcitx}};
    for (const auto& file : files) {
        const int at = text.indexOf(file.path);
        QVERIFY2(at > failedAt, qPrintable(text));
        QCOMPARE(at < failedEnd, file.fails);
        QCOMPARE(readFile(file.path) == file.before, file.fails);
    }
    QCOMPARE(text.count(reason), int(settingsFails) + int(fcitxFails));
    QVERIFY(!text.contains(QStringLiteral("可以写入")) || diskFull);
    QCOMPARE(text.contains(QStringLiteral("设置未能保存")), !oneSaved);
    QCOMPARE(text.contains(QStringLiteral("设置未能全部保存")), oneSaved);
    QCOMPARE(text.contains(QStringLiteral("不保存设置")), !oneSaved);
    if (oneSaved) {
        QTRY_COMPARE_WITH_TIMEOUT(m_listener.reloads, 1, 5000);
    } else {
        QTest::qWait(500);
        QCOMPARE(m_listener.reloads, 0);
    }
}

void TestDlgGuide::finishAsksFcitx_data()
{
    QTest::addColumn<QString>("fcitx"); // answers, absent, silent, no bus
    QTest::addColumn<bool>("notice");
    QTest::newRow("fcitx answers") << "answers" << false;
    QTest::newRow("no fcitx") << "absent" << true;
    // fcitx-remote gives up after about a second and reports failure.
    QTest::newRow("fcitx does not answer") << "silent" << true;
    // fcitx-remote hangs: the guide stops waiting and finishes as usual.
    QTest::newRow("bus does not answer") << "no bus" << false;
}

void TestDlgGuide::finishAsksFcitx()
{
    // Catches a guide that closes silently when no fcitx runs to take the
    // settings, one that says so while fcitx runs, one that waits without
    // end for an answer, and a second click on 完成 that saves again over
    // what changed since.
    QFETCH(QString, fcitx);
    QFETCH(bool, notice);
    if (fcitx == "absent") {
        m_listener.detach();
        m_listenerDetached = true;
    }
    m_listener.silent = fcitx == "silent";
    // A bus that takes connections and never speaks: fcitx-remote waits in
    // its first call far longer than the guide does.
    QTemporaryDir busDir;
    QLocalServer bus;
    const QByteArray realBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (fcitx == "no bus") {
        QVERIFY(busDir.isValid());
        QVERIFY(bus.listen(busDir.filePath("bus")));
    }

    startAtStep(QByteArray(), 3);
    QElapsedTimer clock;
    clock.start();
    if (fcitx == "no bus")
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(busDir.filePath("bus")));
    clickNext(); // fcitx-remote starts here, with the environment of now
    qputenv("DBUS_SESSION_BUS_ADDRESS", realBus);
    QVERIFY(QFileInfo::exists(settingsFile()) && QFileInfo::exists(fcitxFile()));
    QLabel* panel = child<QLabel>("label_fcitx_absent");
    if (!notice) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isVisible() || panel->isVisible(), 10000);
        QVERIFY(!m_dlg->isVisible());
        // fcitx's answer closes at once; the wait without one is bounded (a
        // coarse timer of 2 s may fire 5 % early).
        const qint64 took = clock.elapsed();
        QVERIFY2(fcitx == "answers" ? took < 2000 : took >= 1800 && took < 5000, qPrintable(QString::number(took)));
        QCOMPARE(m_listener.stateQueries, fcitx == "answers" ? 1 : 0);
        return;
    }

    QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 5000);
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(panel->geometry(), QRect(24, 140, 480, 360));
    QCOMPARE(shownPage(), nullptr); // in place of the closing picture
    QVERIFY(!child<QLabel>("label_save_error")->isVisible());
    QVERIFY2(panel->text().contains(QStringLiteral("设置已保存"))
            && panel->text().contains(QStringLiteral("新的设置将在输入法下次启动时生效")),
        qPrintable(panel->text()));
    QCOMPARE(child<QPushButton>("btn_next")->text(), QStringLiteral("完成"));

    // Saved already: 完成 now only closes.
    const QByteArray since = "[VelkaPinyin]\nFontSize=40\n";
    writeFile(settingsFile(), since);
    clickNext();
    QTRY_VERIFY(!m_dlg->isVisible());
    QCOMPARE(readFile(settingsFile()), since);
}

void TestDlgGuide::lockedSaveAsksToWait()
{
    // Catches a guide that writes the settings while another program holds
    // their lock (that program would undo the write), and a panel that does
    // not tell the user to wait and click 完成 again.
    const QByteArray settings = "[VelkaPinyin]\nFontSize=20\n";
    writeFile(settingsFile(), settings);
    writeFile(fcitxFile(), "[Output]\nCandidateWordNumber=5\n");
    const QByteArray lockPath = QFile::encodeName(QFileInfo(settingsFile()).absolutePath() + "/.keyloom.lock");
    const int lock = open(lockPath.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(lock >= 0);
    QCOMPARE(flock(lock, LOCK_EX), 0);

    m_dlg.reset(new DlgGuide);
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.data()));
    toggle(child<QRadioButton>("radio_wubi"));
    clickNext(4);
    QVERIFY(m_dlg->isVisible());
    const QString text = child<QLabel>("label_save_error")->text();
    QVERIFY2(
        text.contains(settingsFile()) && text.contains(QStringLiteral("另一个程序正在写入这些设置")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("请稍等片刻，再点击“完成”重试")));
    QCOMPARE(readFile(settingsFile()), settings);

    close(lock);
    clickNext();
    QTRY_VERIFY(!m_dlg->isVisible());
    QVERIFY(readFile(settingsFile()).contains("InputMethod=2"));
}

void TestDlgGuide::tabOrder_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("order"); // the focus after each Tab, from 下一步 round to it

    const QStringList general = {"combo_cand_cnt", "cb_hide_bar", "cb_fontsize"};
    const QStringList back = {"btn_last", "btn_next"};
    QTest::newRow("general") << QByteArray() << 0 << QStringList("radio_pinyin") + general + QStringList("btn_next");
    QTest::newRow("general, wubi, font size on")
        << QByteArray("[VelkaPinyin]\nInputMethod=2\nIsFontSizeEnable=true\n") << 0
        << QStringList("radio_wubi") + general + QStringList {"combo_fontsize", "btn_next"};
    QTest::newRow("pinyin") << QByteArray() << 1 << QStringList {"radio_qp", "cb_show_cloud", "cb_mohu"} + back;
    QTest::newRow("pinyin, shuangpin, fuzzy on")
        << QByteArray("[VelkaPinyin]\nPinyinInputScheme=4\nFuzzyPinyinEnable=true\n") << 1
        << QStringList {"radio_sp", "combo_sp", "cb_show_cloud", "cb_mohu"} + fuzzyBoxes() + QStringList("btn_resume")
            + back;
    QTest::newRow("wubi") << QByteArray("[VelkaPinyin]\nInputMethod=2\n") << 1
                          << QStringList {"radio_wb86", "cb_mix"} + back;
    QTest::newRow("wubi 98") << QByteArray("[VelkaPinyin]\nInputMethod=2\nWubiInputScheme=2\n") << 1
                             << QStringList {"radio_wb98", "cb_mix"} + back;
    QTest::newRow("keys") << QByteArray() << 2 << QStringList {"rb_shift", "cb_1", "cb_2"} + back;
    QTest::newRow("keys, no switch key") << QByteArray("[VelkaPinyin]\nSwitchChineseEnglishKey=0\n") << 2
                                         << QStringList {"rb_no_shortcut", "cb_1", "cb_2"} + back;
    QTest::newRow("done") << QByteArray() << 3 << back;
}

void TestDlgGuide::tabOrder()
{
    // Catches Tab stops out of the layout's order (a control before the one
    // above it, 恢复默认 before the fuzzy pairs), a stop on the preview, on
    // a hidden 上一步 or on a radio button other than its group's checked
    // one, and a Tab that changes nothing on screen.
    QFETCH(QByteArray, settings);
    QFETCH(int, step);
    QFETCH(QStringList, order);

    startAtStep(settings, step);
    QCOMPARE(focusName(), QStringLiteral("btn_next"));
    // Made at the first key: a mouse user's guide has the same children.
    QVERIFY2(!m_dlg->findChild<FocusRing*>(), "a ring before the first key");

    QImage shown = m_dlg->grab().toImage();
    for (const QString& expected : order) {
        key(Qt::Key_Tab);
        QCOMPARE(focusName(), expected);
        auto* ring = child<FocusRing>("focus_ring");

        // Around the control, as far as its page (and the fuzzy pairs' grid
        // within it) shows it.
        QWidget* focused = QApplication::focusWidget();
        const QRect area = FocusRing::markedArea(focused);
        QRect visible(focused->mapTo(m_dlg.data(), area.topLeft()), area.size());
        for (QWidget* holder = focused->parentWidget(); holder != m_dlg.data(); holder = holder->parentWidget())
            visible &= QRect(holder->mapTo(m_dlg.data(), QPoint(0, 0)), holder->size());
        QVERIFY(ring->isVisible());
        QCOMPARE(ring->geometry(), visible.adjusted(-3, -3, 3, 3));

        const QImage now = m_dlg->grab().toImage();
        QVERIFY2(now != shown, qPrintable("Tab to " + expected + " changed nothing on screen"));
        // The ring's left side, halfway down, is drawn in the accent colour.
        QCOMPARE(QColor(now.pixel(ring->x(), ring->geometry().center().y())), QColor(0x0076FF));
        QCOMPARE(QColor(now.pixel(ring->x() + 1, ring->geometry().center().y())), QColor(0x0076FF));
        shown = now;
    }

    // Shift+Tab walks the same stops backwards.
    for (int i = order.size() - 2; i >= -1; --i) {
        key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focusName(), i >= 0 ? order.at(i) : QStringLiteral("btn_next"));
    }
}

void TestDlgGuide::ringFollowsKeyboardOnly()
{
    // Catches a ring that appears for mouse users (a changed look for them)
    // or that does not come back when the user turns to the keyboard.
    startAtStep(QByteArray(), 0);
    auto* hideBar = child<QAbstractButton>("cb_hide_bar");

    toggle(hideBar);
    QVERIFY(hideBar->isChecked());
    QCOMPARE(focusName(), QStringLiteral("cb_hide_bar"));
    QVERIFY(!m_dlg->findChild<FocusRing*>());

    key(Qt::Key_Space);
    QVERIFY(!hideBar->isChecked());
    auto* ring = child<FocusRing>("focus_ring");
    QVERIFY(ring->isVisible());
    QVERIFY(ring->geometry().contains(hideBar->mapTo(m_dlg.data(), QPoint(8, hideBar->height() / 2))));

    toggle(child<QAbstractButton>("radio_wubi"));
    QCOMPARE(focusName(), QStringLiteral("radio_wubi"));
    QVERIFY(!ring->isVisible());
}

void TestDlgGuide::enterPressesFocusedButtonOnly_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("pageAfter");

    QTest::newRow("下一步") << 0 << "btn_next"
                            << "PagePinyin";
    QTest::newRow("上一步") << 1 << "btn_last"
                            << "PageUtil";
    QTest::newRow("上一步 at the keys") << 2 << "btn_last"
                                        << "PagePinyin";
    QTest::newRow("radio button") << 0 << "radio_pinyin"
                                  << "PageUtil";
    QTest::newRow("check box") << 1 << "cb_show_cloud"
                               << "PagePinyin";
    QTest::newRow("combo box") << 2 << "cb_1"
                               << "PageKey";
}

void TestDlgGuide::enterPressesFocusedButtonOnly()
{
    // Catches Enter acting on a button other than the focused one (a hidden
    // or unmarked default button that silently goes back a step), and a
    // press that the user does not see.
    QFETCH(int, step);
    QFETCH(QString, focus);
    QFETCH(QString, pageAfter);

    startAtStep(QByteArray(), step);
    QVERIFY(tabTo(focus));
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    const bool checked = button && button->isChecked();

    key(Qt::Key_Return);
    if (qobject_cast<QPushButton*>(button)) {
        QVERIFY2(button->isDown(), "the button is shown pressed before it acts");
        QTRY_COMPARE(shownName(), pageAfter);
        QTRY_VERIFY(!button->isDown());
    } else {
        QTest::qWait(300); // longer than a pressed button is shown
        QCOMPARE(shownName(), pageAfter);
        QCOMPARE(focusName(), focus);
        if (button)
            QCOMPARE(button->isChecked(), checked);
    }
    QVERIFY(m_dlg->isVisible());
}

void TestDlgGuide::keyboardWalkSavesChoices()
{
    // Catches any control that the keyboard cannot reach or change, and a
    // guide that cannot be finished without the mouse.
    struct Press
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* focus; // after the key
        const char* page;  // after the key
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Press walk[] = {
        // General page: wubi, 7 candidates, no status bar, font size 18.
        {Qt::Key_Tab, none, "radio_pinyin", "PageUtil"},
        {Qt::Key_Right, none, "radio_wubi", "PageUtil"},
        {Qt::Key_Tab, none, "combo_cand_cnt", "PageUtil"},
        {Qt::Key_Down, none, "combo_cand_cnt", "PageUtil"},
        {Qt::Key_Down, none, "combo_cand_cnt", "PageUtil"},
        {Qt::Key_Tab, none, "cb_hide_bar", "PageUtil"},
        {Qt::Key_Space, none, "cb_hide_bar", "PageUtil"},
        {Qt::Key_Tab, none, "cb_fontsize", "PageUtil"},
        {Qt::Key_Space, none, "cb_fontsize", "PageUtil"},
        {Qt::Key_Tab, none, "combo_fontsize", "PageUtil"},
        {Qt::Key_Down, none, "combo_fontsize", "PageUtil"},
        {Qt::Key_Tab, none, "btn_next", "PageUtil"},
        {Qt::Key_Return, none, "btn_next", "PageWubi"},
        // Wubi page: 98, mixed input; then back with 上一步.
        {Qt::Key_Tab, none, "radio_wb86", "PageWubi"},
        {Qt::Key_Right, none, "radio_wb98", "PageWubi"},
        {Qt::Key_Tab, none, "cb_mix", "PageWubi"},
        {Qt::Key_Space, none, "cb_mix", "PageWubi"},
        {Qt::Key_Tab, none, "btn_last", "PageWubi"},
        {Qt::Key_Return, none, "btn_next", "PageUtil"},
        // General page again: pinyin after all; Shift+Tab to 下一步.
        {Qt::Key_Tab, none, "radio_wubi", "PageUtil"},
        {Qt::Key_Left, none, "radio_pinyin", "PageUtil"},
        {Qt::Key_Tab, Qt::ShiftModifier, "btn_next", "PageUtil"},
        {Qt::Key_Space, none, "btn_next", "PagePinyin"},
        // Pinyin page: 小鹤双拼, no cloud, fuzzy pinyin with pairs 0 and 4.
        {Qt::Key_Tab, none, "radio_qp", "PagePinyin"},
        {Qt::Key_Right, none, "radio_sp", "PagePinyin"},
        {Qt::Key_Tab, none, "combo_sp", "PagePinyin"},
        {Qt::Key_Down, none, "combo_sp", "PagePinyin"},
        {Qt::Key_Tab, none, "cb_show_cloud", "PagePinyin"},
        {Qt::Key_Space, none, "cb_show_cloud", "PagePinyin"},
        {Qt::Key_Tab, none, "cb_mohu", "PagePinyin"},
        {Qt::Key_Space, none, "cb_mohu", "PagePinyin"},
        {Qt::Key_Tab, none, "0", "PagePinyin"},
        {Qt::Key_Space, none, "0", "PagePinyin"},
        {Qt::Key_Tab, none, "1", "PagePinyin"},
        {Qt::Key_Tab, none, "2", "PagePinyin"},
        {Qt::Key_Tab, none, "3", "PagePinyin"},
        {Qt::Key_Tab, none, "4", "PagePinyin"},
        {Qt::Key_Space, none, "4", "PagePinyin"},
        {Qt::Key_Tab, Qt::ShiftModifier, "3", "PagePinyin"},
        {Qt::Key_Tab, Qt::ShiftModifier, "2", "PagePinyin"},
        {Qt::Key_Tab, Qt::ShiftModifier, "1", "PagePinyin"},
        {Qt::Key_Tab, Qt::ShiftModifier, "0", "PagePinyin"},
        {Qt::Key_Tab, Qt::ShiftModifier, "cb_mohu", "PagePinyin"},
        {Qt::Key_Tab, Qt::ShiftModifier, "cb_show_cloud", "PagePinyin"},
        {Qt::Key_Tab, Qt::ShiftModifier, "combo_sp", "PagePinyin"},
        {Qt::Key_Tab, Qt::ShiftModifier, "radio_sp", "PagePinyin"},
        {Qt::Key_Tab, Qt::ShiftModifier, "btn_next", "PagePinyin"},
        {Qt::Key_Return, none, "btn_next", "PageKey"},
        // Keys page: Ctrl; Page Up/Down and comma/full stop.
        {Qt::Key_Tab, none, "rb_shift", "PageKey"},
        {Qt::Key_Right, none, "rb_ctrl", "PageKey"},
        {Qt::Key_Tab, none, "cb_1", "PageKey"},
        {Qt::Key_Down, none, "cb_1", "PageKey"},
        {Qt::Key_Down, none, "cb_1", "PageKey"},
        {Qt::Key_Tab, none, "cb_2", "PageKey"},
        {Qt::Key_Down, none, "cb_2", "PageKey"},
        {Qt::Key_Tab, none, "btn_last", "PageKey"},
        {Qt::Key_Tab, none, "btn_next", "PageKey"},
        {Qt::Key_Return, none, "btn_next", "picture"},
    };

    startAtStep(QByteArray(), 0);
    QCOMPARE(focusName(), QStringLiteral("btn_next"));
    int n = 0;
    for (const Press& press : walk) {
        key(press.key, press.modifiers);
        const QString where = QStringLiteral("after key %1 of the walk").arg(n++);
        QTRY_COMPARE_WITH_TIMEOUT(shownName(), QString::fromUtf8(press.page), 2000);
        QVERIFY2(focusName() == QString::fromUtf8(press.focus), qPrintable(where + ": focus on " + focusName()));
    }
    QVERIFY(!QFileInfo::exists(settingsFile()));

    key(Qt::Key_Return); // 完成
    QTRY_VERIFY(!m_dlg->isVisible());
    VelkaPinyinConfig saved;
    QVERIFY(LoadVelkaPYConfig(saved));
    QCOMPARE(saved.m_inputMethod, 1);
    QCOMPARE(saved.m_showCandidateNumber, 7);
    QCOMPARE(saved.m_doesHideStatusBar, true);
    QCOMPARE(saved.m_isFontSizeEnable, true);
    QCOMPARE(saved.m_fontSize, 18);
    QCOMPARE(saved.m_wubiInputScheme, 2);
    QCOMPARE(saved.m_canPinyinWubiMixedInput, true);
    QCOMPARE(saved.m_pinyinInputScheme, 3);
    QCOMPARE(saved.m_doesShowCloudResult, false);
    QCOMPARE(saved.m_fuzzyPinyinEnable, true);
    QCOMPARE(saved.m_fuzzyPinyinOption, 1 | 16);
    QCOMPARE(saved.m_switchChineseEnglishKey, 2);
    QCOMPARE(saved.m_turnPageKey, 8 | 1);
    QVERIFY(readFile(settingsFile()).contains("FontSize=18"));
    QVERIFY(readFile(fcitxFile()).contains("CandidateWordNumber=7"));
    QTRY_COMPARE_WITH_TIMEOUT(m_listener.reloads, 1, 5000);
}

void TestDlgGuide::accessibleNames_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("value"); // combo boxes: the shown item

    auto row = [](const char* object, QAccessible::Role role, const char* name, const char* description,
                   const char* value = "") {
        QTest::newRow(object) << QString::fromUtf8(object) << int(role) << QString::fromUtf8(name)
                              << QString::fromUtf8(description) << QString::fromUtf8(value);
    };
    const QAccessible::Role radio = QAccessible::RadioButton;
    const QAccessible::Role check = QAccessible::CheckBox;
    const QAccessible::Role combo = QAccessible::ComboBox;
    const QAccessible::Role button = QAccessible::Button;

    row("radio_pinyin", radio, "拼音", "初始状态");
    row("radio_wubi", radio, "五笔", "初始状态");
    row("combo_cand_cnt", combo, "候选词个数", "", "5");
    row("cb_hide_bar", check, "隐藏状态栏", "");
    row("cb_fontsize", check, "字体大小", "");
    row("combo_fontsize", combo, "字体大小", "", "16");

    row("radio_qp", radio, "全拼", "拼音方案");
    row("radio_sp", radio, "双拼", "拼音方案");
    row("combo_sp", combo, "双拼方案", "", "微软双拼");
    row("cb_show_cloud", check, "显示云结果", "习惯设置");
    row("cb_mohu", check, "常见模糊音", "习惯设置");
    const char* const pairs[] = {"c=ch(藏=长)", "s=sh(四=十)", "z=zh(咋=扎)", "n=l(蓝=南)", "f=h(福=胡)", "r=l(然=兰)",
        "an=ang(严=阳)", "en=eng(嫩=能)", "in=ing(今=经)", "ian=iang(闲=想)", "uan=uang(转=装)"};
    for (int bit = 0; bit <= 10; ++bit)
        row(qPrintable(QString::number(bit)), check, pairs[bit], "常见模糊音");
    row("btn_resume", button, "恢复默认", "常见模糊音全部不选");

    row("radio_wb86", radio, "86版五笔", "五笔方案");
    row("radio_wb98", radio, "98版五笔", "五笔方案");
    row("cb_mix", check, "五笔拼音混输", "习惯设置");

    row("rb_shift", radio, "Shift", "中英文切换");
    row("rb_ctrl", radio, "Ctrl", "中英文切换");
    row("rb_no_shortcut", radio, "不使用快捷键", "中英文切换");
    row("cb_1", combo, "方式一", "翻页按键", "逗号句号");
    row("cb_2", combo, "方式二", "翻页按键", "减号等号");

    row("btn_last", button, "上一步", "");
    row("btn_next", button, "下一步", "");
}

void TestDlgGuide::accessibleNames()
{
    // Catches a control that a screen reader announces without its label,
    // or a list announced only by its value ("5", "16").
    QFETCH(QString, object);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, value);

    m_dlg.reset(new DlgGuide);
    QWidget* widget = m_dlg->findChild<QWidget*>(object);
    QVERIFY(widget);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), description);
    if (role == QAccessible::ComboBox)
        QCOMPARE(iface->text(QAccessible::Value), value);
}

void TestDlgGuide::everyControlIsNamed_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::newRow("defaults") << QByteArray();
    QTest::newRow("every control enabled")
        << QByteArray("[VelkaPinyin]\nIsFontSizeEnable=true\nPinyinInputScheme=3\nFuzzyPinyinEnable=true\n");
}

void TestDlgGuide::everyControlIsNamed()
{
    // Catches a control added to a form without a name for screen readers;
    // the table above then lacks its row too.
    QFETCH(QByteArray, settings);
    if (!settings.isEmpty())
        writeFile(settingsFile(), settings);
    m_dlg.reset(new DlgGuide);

    int controls = 0;
    for (QWidget* widget : m_dlg->findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus || widget->window() != m_dlg.data())
            continue;
        ++controls;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface);
        const QString name = iface->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), qPrintable(widget->objectName() + " " + widget->metaObject()->className()));
        if (iface->role() == QAccessible::ComboBox)
            QVERIFY2(name != iface->text(QAccessible::Value), qPrintable(widget->objectName()));
    }
    QCOMPARE(controls, 33); // the rows of accessibleNames
}

void TestDlgGuide::textAlternatives()
{
    // Catches the placeholder title "Dialog" in taskbars and window lists,
    // and pictures whose words a screen reader cannot read.
    startAtStep(QByteArray(), 3);
    QCOMPARE(m_dlg->windowTitle(), QStringLiteral("输入法设置向导"));
    QCOMPARE(accessibleText(m_dlg.data(), QAccessible::Name), QStringLiteral("输入法设置向导"));
    QCOMPARE(accessibleText(child<QWidget>("logo"), QAccessible::Name), QStringLiteral("输入法设置向导"));

    QCOMPARE(shownName(), QStringLiteral("picture"));
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(shownPage());
    QVERIFY(picture);
    QCOMPARE(picture->role(), QAccessible::Graphic);
    QCOMPARE(picture->text(QAccessible::Name), QStringLiteral("设置完成"));
    QCOMPARE(picture->text(QAccessible::Description), QStringLiteral("点击“完成”保存设置并关闭向导"));
    QCOMPARE(accessibleText(child<QPushButton>("btn_next"), QAccessible::Name), QStringLiteral("完成"));
}

void TestDlgGuide::stepsAreNamedGroupings_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("name");
    QTest::newRow("general") << QByteArray() << 0 << QStringLiteral("第 1 步，共 4 步：常用");
    QTest::newRow("pinyin") << QByteArray() << 1 << QStringLiteral("第 2 步，共 4 步：输入");
    QTest::newRow("wubi") << QByteArray("[VelkaPinyin]\nInputMethod=2\n") << 1
                          << QStringLiteral("第 2 步，共 4 步：输入");
    QTest::newRow("keys") << QByteArray() << 2 << QStringLiteral("第 3 步，共 4 步：按键");
}

void TestDlgGuide::stepsAreNamedGroupings()
{
    // Catches a page that a screen reader, following the focus onto it at a
    // step change, announces without saying which step it is (an unnamed
    // filler), and a closing picture heard without its step.
    QFETCH(QByteArray, settings);
    QFETCH(int, step);
    QFETCH(QString, name);

    startAtStep(settings, step);
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(shownPage());
    QVERIFY(page);
    QCOMPARE(page->role(), QAccessible::Grouping);
    QCOMPARE(page->text(QAccessible::Name), name);
    // Tab from the page goes to its first control.
    shownPage()->setFocus();
    key(Qt::Key_Tab);
    QVERIFY2(
        QApplication::focusWidget() && shownPage()->isAncestorOf(QApplication::focusWidget()), qPrintable(focusName()));

    // The picture of the last step is labelled by the step bar.
    m_dlg.reset();
    startAtStep(QByteArray(), 3);
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(shownPage());
    QVERIFY(picture);
    QStringList labels;
    for (const auto& relation : picture->relations(QAccessible::Label))
        labels << relation.first->text(QAccessible::Name);
    QCOMPARE(labels, QStringList(QStringLiteral("第 4 步，共 4 步：完成")));
}

int main(int argc, char* argv[])
{
    // GLib caches the config dir at its first call: set it before anything.
    QTemporaryDir configHome;
    if (!configHome.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    g_configHome = &configHome;

    QApplication app(argc, argv);
    app.setStyleSheet("QWidget:focus{outline: none;}QWidget{color:black;}");
    TestDlgGuide test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dlg_guide.moc"
