// SPDX-License-Identifier: GPL-2.0-or-later
// DlgGuide offscreen, on real files in a private XDG_CONFIG_HOME, on a private
// session bus where ReloadListener counts the reloads that the dialog asks of
// fcitx through the real fcitx-remote.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "dlg_guide.h"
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

// Lowers the largest file this process may write, so that the save fails
// with EFBIG as on a full disk, even for root. Restored when it goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved = {};
    void (*m_handler)(int) = nullptr;
};

QColor textColour(QLabel* label)
{
    label->ensurePolished();
    return label->palette().color(label->foregroundRole());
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

    QScopedPointer<DlgGuide> m_dlg;
    ReloadListener m_listener;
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
}

void TestDlgGuide::cleanup()
{
    m_dlg.reset();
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

    QVERIFY(!m_dlg->isVisible());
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
    QVERIFY(!m_dlg->isVisible());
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
