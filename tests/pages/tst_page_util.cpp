// SPDX-License-Identifier: GPL-2.0-or-later
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QtTest>

#include "image_widget.h"
#include "page_test_support.h"
#include "page_util.h"

namespace
{
// Resource folder of the font-size preview images; a font size n maps to this prefix followed by
// "n.png", e.g. 24 gives ":fontsize_image/fontsize_image/24.png".
const QString kImagePrefix = QStringLiteral(":fontsize_image/fontsize_image/");

// Loads the preview image for a font size from the same path scheme and returns its pixel size. A
// size with no image gives a null QImage, whose size is empty, so callers check for emptiness
// before trusting an equality.
QSize fontSizeImageSize(int size)
{
    return QImage(kImagePrefix + QString::number(size) + QStringLiteral(".png")).size();
}
} // namespace

// Each slot builds a PageUtil over a fresh VelkaPinyinConfig record. It finds the page's widgets
// by object name, drives them, and then checks both what the widgets show and what the page wrote
// back into the same record.
class TestPageUtil : public QObject
{
    Q_OBJECT

private slots:
    void form_data();
    void form();
    void stacking();
    void initShowsRecord_data();
    void initShowsRecord();
    void radioButtonsWriteInputMethod();
    void isPinyinFollowsButtonsNotRecord();
    void candidateCountChoice_data();
    void candidateCountChoice();
    void fontSizeChoice_data();
    void fontSizeChoice();
    void fontSizeCheckBox();
    void hideBarCheckBox();
    void previewPathTakesSizeUnchanged_data();
    void previewPathTakesSizeUnchanged();

private:
    // Returns the preview ImageWidget, or null if it cannot be found.
    static ImageWidget* preview(PageUtil& page);
};

// The preview is the widget held by the "scroll_area" scroll area. The result is null when the
// area is missing or holds a widget of another type, so callers that go on to use it verify it
// first.
ImageWidget* TestPageUtil::preview(PageUtil& page)
{
    auto* area = page.findChild<QScrollArea*>(QStringLiteral("scroll_area"));
    return area ? qobject_cast<ImageWidget*>(area->widget()) : nullptr;
}

// One row per form widget: object name, class (the promoted class where the form promotes one),
// parent name, geometry and text. Rows under layoutWidget give an empty QRect because their place
// comes from that layout.
void TestPageUtil::form_data()
{
    PageTest::addFormColumns();

    PageTest::addFormRow("groupBox", "QGroupBox", "PageUtil", QRect(0, 0, 480, 68), "");
    PageTest::addFormRow("layoutWidget", "QWidget", "groupBox", QRect(30, 20, 291, 34), "");
    PageTest::addFormRow("label", "QLabel", "layoutWidget", QRect(), "初始状态");
    PageTest::addFormRow("radio_pinyin", "MyRadioButton", "layoutWidget", QRect(), "拼音");
    PageTest::addFormRow("radio_wubi", "MyRadioButton", "layoutWidget", QRect(), "五笔");
    PageTest::addFormRow("cb_hide_bar", "MyCheckBox", "PageUtil", QRect(30, 130, 111, 26), "隐藏状态栏");
    PageTest::addFormRow("label_3", "QLabel", "PageUtil", QRect(0, 80, 480, 280), "");
    PageTest::addFormRow("combo_cand_cnt", "StyledComboBox", "PageUtil", QRect(132, 100, 85, 27), "");
    PageTest::addFormRow("label_2", "QLabel", "PageUtil", QRect(31, 100, 81, 23), "候选词个数");
    PageTest::addFormRow("cb_fontsize", "MyCheckBox", "PageUtil", QRect(30, 165, 101, 21), "字体大小");
    PageTest::addFormRow("combo_fontsize", "StyledComboBox", "PageUtil", QRect(130, 165, 85, 27), "");
    PageTest::addFormRow("scroll_area", "QScrollArea", "PageUtil", QRect(30, 200, 421, 141), "");
}

void TestPageUtil::form()
{
    // Catches a form widget renamed, re-parented, moved, mislabelled or not
    // promoted to its styled class (the by-name slots and the look hang on it).
    VelkaPinyinConfig config;
    PageUtil page(config);
    QCOMPARE(page.objectName(), QStringLiteral("PageUtil"));
    // 480 by 360 matches the panels: groupBox is 480 wide, and label_3 ends at 80 + 280 = 360.
    QCOMPARE(page.size(), QSize(480, 360));
    PageTest::checkFormWidget(page);
}

void TestPageUtil::stacking()
{
    // Catches the white lower panel or the top box covering the controls or
    // styled wrongly, and the pinyin/wubi buttons losing their group.
    VelkaPinyinConfig config;
    PageUtil page(config);
    // The style sheets are compared as exact text, so any change to the form's style string, even
    // in spacing or line order, fails here.
    QCOMPARE(page.findChild<QWidget*>(QStringLiteral("groupBox"))->styleSheet(),
        QStringLiteral("background: #FFFFFF;\nborder-radius: 6px;\nborder-radius: 6px;"));
    QCOMPARE(page.findChild<QWidget*>(QStringLiteral("label_3"))->styleSheet(),
        QStringLiteral("background: #FFFFFF;\nborder-radius: 6px;"));
    QCOMPARE(page.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(page.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    // label_3 must come first, under every control placed inside its area (y from 80 to 360). The
    // white panel then stays behind the controls instead of hiding them.
    QCOMPARE(PageTest::stackingOrder(&page),
        QStringList({"label_3", "groupBox", "cb_hide_bar", "combo_cand_cnt", "label_2", "cb_fontsize", "combo_fontsize",
            "scroll_area"}));

    auto* group = page.findChild<QButtonGroup*>(QStringLiteral("bg_init_pad"));
    QVERIFY(group);
    QVERIFY(group->exclusive());
    QCOMPARE(group->buttons().size(), 2);
    // Button order in the group follows the order the buttons were added, so pinyin is first and
    // wubi second.
    QCOMPARE(group->buttons().at(0)->objectName(), QStringLiteral("radio_pinyin"));
    QCOMPARE(group->buttons().at(1)->objectName(), QStringLiteral("radio_wubi"));

    auto* candidates = page.findChild<QComboBox*>(QStringLiteral("combo_cand_cnt"));
    auto* sizes = page.findChild<QComboBox*>(QStringLiteral("combo_fontsize"));
    QStringList candidateItems;
    for (int i = 0; i < candidates->count(); ++i) {
        candidateItems << candidates->itemText(i);
    }
    // The candidate counts 1 to 10 sit at indices 0 to 9, so index = count − 1;
    // candidateCountChoice relies on this (row 9 is "10").
    QCOMPARE(candidateItems, QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    QStringList sizeItems;
    for (int i = 0; i < sizes->count(); ++i) {
        sizeItems << sizes->itemText(i);
    }
    // Seventeen sizes from 16 to 48 in steps of 2, so index = (size − 16) / 2, e.g. 30 sits at
    // index 7. fontSizeChoice picks rows by this rule.
    QCOMPARE(sizeItems,
        QStringList(
            {"16", "18", "20", "22", "24", "26", "28", "30", "32", "34", "36", "38", "40", "42", "44", "46", "48"}));
    // Neither list is editable, so a record value that is not listed cannot appear as text; the
    // list falls back to its first item instead.
    QVERIFY(!candidates->isEditable());
    QVERIFY(!sizes->isEditable());
}

// Five record fields set before construction, what the page must show for them, whether the
// preview finds an image, and the m_inputMethod value the record holds once construction is done.
void TestPageUtil::initShowsRecord_data()
{
    QTest::addColumn<int>("inputMethod");
    QTest::addColumn<int>("candidates");
    QTest::addColumn<bool>("hideBar");
    QTest::addColumn<bool>("fontEnable");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<bool>("pinyinShown");
    QTest::addColumn<QString>("candidateText");
    QTest::addColumn<QString>("fontText");
    QTest::addColumn<bool>("previewHasImage");
    QTest::addColumn<int>("inputMethodAfter");

    // Input method 1 is the only value shown as pinyin; 16 and 48 are the ends of the font-size
    // list.
    QTest::newRow("defaults") << 1 << 5 << false << false << 16 << true << "5"
                              << "16" << true << 1;
    QTest::newRow("wubi") << 2 << 10 << true << true << 48 << false << "10"
                          << "48" << true << 2;
    // Any other method shows wubi, and checking wubi writes 2 through its slot.
    QTest::newRow("method 0") << 0 << 1 << false << true << 30 << false << "1"
                              << "30" << true << 2;
    QTest::newRow("method 3") << 3 << 5 << false << false << 16 << false << "5"
                              << "16" << true << 2;
    QTest::newRow("method -1") << -1 << 5 << false << false << 16 << false << "5"
                               << "16" << true << 2;
    // Values the lists do not offer leave them at their first items, the
    // record untouched, and the preview empty.
    QTest::newRow("candidates 0") << 1 << 0 << false << false << 16 << true << "1"
                                  << "16" << true << 1;
    QTest::newRow("candidates 11") << 1 << 11 << false << false << 16 << true << "1"
                                   << "16" << true << 1;
    // 17 lies between two listed sizes and has no preview image, so the list shows "16" and the
    // preview stays empty. The checkbox state has no effect on that outcome.
    QTest::newRow("font 17") << 1 << 5 << false << true << 17 << true << "5"
                             << "16" << false << 1;
    QTest::newRow("font 50") << 1 << 5 << false << false << 50 << true << "5"
                             << "16" << false << 1;
}

void TestPageUtil::initShowsRecord()
{
    // Catches init showing a field in the wrong widget, writing the combo
    // fallbacks into the record, or losing the wubi write-through.
    QFETCH(int, inputMethod);
    QFETCH(int, candidates);
    QFETCH(bool, hideBar);
    QFETCH(bool, fontEnable);
    QFETCH(int, fontSize);
    QFETCH(bool, pinyinShown);
    QFETCH(QString, candidateText);
    QFETCH(QString, fontText);
    QFETCH(bool, previewHasImage);
    QFETCH(int, inputMethodAfter);

    VelkaPinyinConfig config;
    config.m_inputMethod = inputMethod;
    config.m_showCandidateNumber = candidates;
    config.m_doesHideStatusBar = hideBar;
    config.m_isFontSizeEnable = fontEnable;
    config.m_fontSize = fontSize;
    // Construction loads the preview, so the expected null-image warning must be registered before
    // the page is built. ignoreMessage also fails the test if that warning never comes.
    if (!previewHasImage) {
        QTest::ignoreMessage(QtWarningMsg, "QImage::scaled: Image is a null image");
    }
    PageUtil page(config);

    QCOMPARE(page.findChild<QRadioButton*>(QStringLiteral("radio_pinyin"))->isChecked(), pinyinShown);
    QCOMPARE(page.findChild<QRadioButton*>(QStringLiteral("radio_wubi"))->isChecked(), !pinyinShown);
    // is_pinyin answers from the checked radio button, so it must agree with the two isChecked
    // results above.
    QCOMPARE(page.is_pinyin(), pinyinShown);
    QCOMPARE(page.findChild<QComboBox*>(QStringLiteral("combo_cand_cnt"))->currentText(), candidateText);
    QCOMPARE(page.findChild<QCheckBox*>(QStringLiteral("cb_hide_bar"))->isChecked(), hideBar);
    QCOMPARE(page.findChild<QCheckBox*>(QStringLiteral("cb_fontsize"))->isChecked(), fontEnable);
    auto* sizes = page.findChild<QComboBox*>(QStringLiteral("combo_fontsize"));
    QCOMPARE(sizes->currentText(), fontText);
    // The font-size list is enabled exactly when the font-size checkbox is checked.
    QCOMPARE(sizes->isEnabled(), fontEnable);

    ImageWidget* image = preview(page);
    QVERIFY(image);
    QCOMPARE(image->pixmap().isNull(), !previewHasImage);
    // The preview widget takes the size of its image; with no image it stays at 0 by 0.
    QCOMPARE(image->size(), previewHasImage ? fontSizeImageSize(fontSize) : QSize(0, 0));
    if (previewHasImage) {
        // Guards against a missing resource, which would make both sides of the size comparison
        // empty and pass without testing anything.
        QVERIFY(!image->size().isEmpty());
    }

    // Only m_inputMethod may change during construction, because anything other than 1 ends as 2.
    // Unlisted values such as 0, 11, 17 and 50 must survive unchanged.
    QCOMPARE(config.m_inputMethod, inputMethodAfter);
    QCOMPARE(config.m_showCandidateNumber, candidates);
    QCOMPARE(config.m_doesHideStatusBar, hideBar);
    QCOMPARE(config.m_isFontSizeEnable, fontEnable);
    QCOMPARE(config.m_fontSize, fontSize);
}

void TestPageUtil::radioButtonsWriteInputMethod()
{
    // Catches the by-name radio slots not firing (renamed object) or the
    // un-checked button writing its value over the checked one.
    VelkaPinyinConfig config;
    PageUtil page(config);
    // The page is shown and exposed before clicking, so the clicks reach an on-screen window.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* pinyin = page.findChild<QRadioButton*>(QStringLiteral("radio_pinyin"));
    auto* wubi = page.findChild<QRadioButton*>(QStringLiteral("radio_wubi"));

    PageTest::clickButton(wubi);
    QVERIFY(wubi->isChecked());
    QCOMPARE(config.m_inputMethod, 2);
    QVERIFY(!page.is_pinyin());

    PageTest::clickButton(pinyin);
    QVERIFY(pinyin->isChecked());
    QCOMPARE(config.m_inputMethod, 1);
    QVERIFY(page.is_pinyin());

    // A click on the checked button changes nothing, so nothing is written.
    config.m_inputMethod = 7;
    PageTest::clickButton(pinyin);
    QCOMPARE(config.m_inputMethod, 7);
}

void TestPageUtil::isPinyinFollowsButtonsNotRecord()
{
    // Catches is_pinyin answering from the record: the guide must show the
    // page of the button the user sees checked.
    VelkaPinyinConfig config;
    config.m_inputMethod = 2;
    PageUtil page(config);
    QVERIFY(!page.is_pinyin());
    // Changing the record after construction must not move is_pinyin; only changing the checked
    // button does.
    config.m_inputMethod = 1;
    QVERIFY(!page.is_pinyin());
    page.findChild<QRadioButton*>(QStringLiteral("radio_pinyin"))->setChecked(true);
    QVERIFY(page.is_pinyin());
}

void TestPageUtil::candidateCountChoice_data()
{
    // The record value at construction, the list index picked, and the record value expected
    // afterwards.
    QTest::addColumn<int>("recordBefore");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("expected");

    QTest::newRow("pick 10") << 5 << 9 << 10;
    QTest::newRow("pick 1") << 5 << 0 << 1;
    QTest::newRow("pick 7") << 3 << 6 << 7;
    // The item already current: the list does not change, nor does the record.
    QTest::newRow("pick current") << 4 << 3 << 4;
    // From an unlisted value the list shows "1"; picking "1" writes nothing.
    QTest::newRow("unlisted, pick shown 1") << 11 << 0 << 11;
    // 11 is unlisted, so the list shows index 0; picking index 1 writes its text "2" as the number
    // 2.
    QTest::newRow("unlisted, pick 2") << 11 << 1 << 2;
}

void TestPageUtil::candidateCountChoice()
{
    // Catches the string-based connection of combo_cand_cnt missing (it is
    // made by text and fails only at run time) or writing the index.
    QFETCH(int, recordBefore);
    QFETCH(int, row);
    QFETCH(int, expected);

    VelkaPinyinConfig config;
    config.m_showCandidateNumber = recordBefore;
    PageUtil page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* combo = page.findChild<QComboBox*>(QStringLiteral("combo_cand_cnt"));
    QVERIFY(PageTest::chooseComboItem(combo, row));
    // Confirms the pick reached the list before the record is checked, so a failure below points
    // at the connection, not the choice.
    QCOMPARE(combo->currentIndex(), row);
    // The record gets the item's text as a number, not its index: row 9 must give 10, not 9.
    QCOMPARE(config.m_showCandidateNumber, expected);
}

void TestPageUtil::fontSizeChoice_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("expected");

    // Rows follow size = 16 + 2 × row: 7 gives 30, 16 gives 48 and 1 gives 18.
    QTest::newRow("30") << 7 << 30;
    QTest::newRow("48") << 16 << 48;
    QTest::newRow("18") << 1 << 18;
}

void TestPageUtil::fontSizeChoice()
{
    // Catches the font-size connection missing, or the preview not following
    // the chosen size (wrong image path or no resize to the image).
    QFETCH(int, row);
    QFETCH(int, expected);

    VelkaPinyinConfig config;
    // The checkbox must start checked; otherwise the font-size list is disabled and cannot be
    // chosen from.
    config.m_isFontSizeEnable = true;
    PageUtil page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* combo = page.findChild<QComboBox*>(QStringLiteral("combo_fontsize"));
    QVERIFY(combo->isEnabled());
    QVERIFY(PageTest::chooseComboItem(combo, row));
    QCOMPARE(config.m_fontSize, expected);
    ImageWidget* image = preview(page);
    QVERIFY(!image->pixmap().isNull());
    QVERIFY(!fontSizeImageSize(expected).isEmpty());
    QCOMPARE(image->size(), fontSizeImageSize(expected));
    // The preview must differ from the 16-point image, so a preview that never reloads after the
    // choice fails.
    QVERIFY(image->size() != fontSizeImageSize(16));
}

void TestPageUtil::fontSizeCheckBox()
{
    // Catches cb_fontsize not enabling/disabling the list, or switching it
    // touching the size or reloading the preview.
    VelkaPinyinConfig config;
    config.m_isFontSizeEnable = true;
    config.m_fontSize = 24;
    PageUtil page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* box = page.findChild<QCheckBox*>(QStringLiteral("cb_fontsize"));
    auto* combo = page.findChild<QComboBox*>(QStringLiteral("combo_fontsize"));
    ImageWidget* image = preview(page);
    // Keeps the size shown for 24, so the checks below can tell whether toggling the checkbox
    // resized or reloaded the preview.
    const QSize shown = image->size();
    QCOMPARE(shown, fontSizeImageSize(24));

    PageTest::clickButton(box);
    QVERIFY(!box->isChecked());
    QVERIFY(!combo->isEnabled());
    QCOMPARE(config.m_isFontSizeEnable, false);
    // Unchecking only disables the list and clears the enable flag; the size, the list text and
    // the preview keep their state.
    QCOMPARE(config.m_fontSize, 24);
    QCOMPARE(combo->currentText(), QStringLiteral("24"));
    QCOMPARE(image->size(), shown);
    QVERIFY(!image->pixmap().isNull());

    PageTest::clickButton(box);
    QVERIFY(box->isChecked());
    QVERIFY(combo->isEnabled());
    QCOMPARE(config.m_isFontSizeEnable, true);
    QCOMPARE(config.m_fontSize, 24);
}

void TestPageUtil::hideBarCheckBox()
{
    // Catches the by-name slot of cb_hide_bar not firing or writing a stale
    // state.
    VelkaPinyinConfig config;
    PageUtil page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* box = page.findChild<QCheckBox*>(QStringLiteral("cb_hide_bar"));
    PageTest::clickButton(box);
    QCOMPARE(config.m_doesHideStatusBar, true);
    // The Space key toggles the box a second time through the keyboard. The slot must write the
    // new state from either input path, so a stale true would fail here.
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(config.m_doesHideStatusBar, false);
}

void TestPageUtil::previewPathTakesSizeUnchanged_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("hasImage");

    QTest::newRow("16") << 16 << true;
    QTest::newRow("40") << 40 << true;
    // 21, −16 and 64 have no image, so set_fontsize_image must name the path from the number
    // exactly as given, and the preview stays empty.
    QTest::newRow("odd 21") << 21 << false;
    QTest::newRow("negative") << -16 << false;
    QTest::newRow("beyond 48") << 64 << false;
}

void TestPageUtil::previewPathTakesSizeUnchanged()
{
    // Catches set_fontsize_image clamping or rounding the size instead of
    // naming the image of exactly that size.
    QFETCH(int, size);
    QFETCH(bool, hasImage);

    VelkaPinyinConfig config;
    PageUtil page(config);
    if (!hasImage) {
        QTest::ignoreMessage(QtWarningMsg, "QImage::scaled: Image is a null image");
    }
    // Called directly rather than through the list, so only the path-building step is tested.
    page.set_fontsize_image(size);
    ImageWidget* image = preview(page);
    QCOMPARE(image->pixmap().isNull(), !hasImage);
    QCOMPARE(image->size(), hasImage ? fontSizeImageSize(size) : QSize(0, 0));
    // Setting the preview image leaves the record alone; m_fontSize keeps its default.
    QCOMPARE(config.m_fontSize, VelkaPinyinConfig::DEFAULT_FONT_SIZE);
}

PAGE_TEST_MAIN(TestPageUtil)
#include "tst_page_util.moc"
