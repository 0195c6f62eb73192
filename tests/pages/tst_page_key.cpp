// SPDX-License-Identifier: GPL-2.0-or-later
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>

#include "page_key.h"
#include "page_test_support.h"

namespace
{
// Item rows of the two lists.
enum MethodOneRow { OneComma = 0, OneMinus = 1, OnePage = 2, OneBracket = 3 };
enum MethodTwoRow { TwoMinus = 0, TwoComma = 1, TwoPage = 2, TwoBracket = 3 };
} // namespace

class TestPageKey : public QObject
{
    Q_OBJECT

private slots:
    void form_data();
    void form();
    void listsAndGroup();
    void initShowsRecord_data();
    void initShowsRecord();
    void switchKeyClicks_data();
    void switchKeyClicks();
    void pairChoices_data();
    void pairChoices();

private:
    template <typename T> static T* child(PageKey& page, const char* name)
    {
        return page.findChild<T*>(QString::fromLatin1(name));
    }
};

void TestPageKey::form_data()
{
    PageTest::addFormColumns();

    PageTest::addFormRow("groupBox", "QGroupBox", "PageKey", QRect(0, 0, 480, 68), "");
    PageTest::addFormRow("rb_shift", "MyRadioButton", "groupBox", QRect(124, 23, 61, 19), "Shift");
    PageTest::addFormRow("rb_no_shortcut", "MyRadioButton", "groupBox", QRect(280, 21, 121, 23), "不使用快捷键");
    PageTest::addFormRow("rb_ctrl", "MyRadioButton", "groupBox", QRect(203, 23, 61, 19), "Ctrl");
    PageTest::addFormRow("label_3", "QLabel", "groupBox", QRect(24, 21, 80, 23), "中英文切换");
    PageTest::addFormRow("label_2", "QLabel", "PageKey", QRect(24, 100, 81, 23), "翻页按键");
    PageTest::addFormRow("cb_1", "StyledComboBox", "PageKey", QRect(200, 100, 141, 32), "");
    PageTest::addFormRow("label_5", "QLabel", "PageKey", QRect(120, 150, 81, 23), "方式二");
    PageTest::addFormRow("label_4", "QLabel", "PageKey", QRect(120, 100, 81, 23), "方式一");
    PageTest::addFormRow("label", "QLabel", "PageKey", QRect(0, 80, 480, 280), "");
    PageTest::addFormRow("cb_2", "StyledComboBox", "PageKey", QRect(200, 150, 141, 32), "");
}

void TestPageKey::form()
{
    // Catches a form widget renamed, moved, mislabelled, re-parented or not
    // promoted to its styled class.
    VelkaPinyinConfig config;
    PageKey page(config);
    QCOMPARE(page.objectName(), QStringLiteral("PageKey"));
    QCOMPARE(page.size(), QSize(480, 360));
    PageTest::checkFormWidget(page);
}

void TestPageKey::listsAndGroup()
{
    // Catches an item whose text and bit disagree (the user would pick one
    // pair and get another), wrong button ids, or the white panels on top of
    // the controls or styled wrongly.
    VelkaPinyinConfig config;
    PageKey page(config);
    QCOMPARE(PageTest::stackingOrder(&page),
        QStringList({"label", "groupBox", "label_2", "cb_1", "label_5", "label_4", "cb_2"}));

    const QString panelStyle = QStringLiteral("background: #FFFFFF;\nborder-radius: 6px;\nborder-radius: 6px;");
    QCOMPARE(child<QWidget>(page, "groupBox")->styleSheet(), panelStyle);
    QCOMPARE(child<QWidget>(page, "label")->styleSheet(), panelStyle);

    const QHash<QString, int> bitOfText = {{"逗号句号", 1}, {"减号等号", 2}, {"左右方括号", 4}, {"Page Up/Down", 8}};
    const QStringList oneTexts = {"逗号句号", "减号等号", "Page Up/Down", "左右方括号"};
    const QStringList twoTexts = {"减号等号", "逗号句号", "Page Up/Down", "左右方括号"};
    auto* one = child<QComboBox>(page, "cb_1");
    auto* two = child<QComboBox>(page, "cb_2");
    QCOMPARE(one->count(), 4);
    QCOMPARE(two->count(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(one->itemText(i), oneTexts.at(i));
        QCOMPARE(two->itemText(i), twoTexts.at(i));
        QCOMPARE(one->itemData(i, Qt::UserRole).toInt(), bitOfText.value(one->itemText(i)));
        QCOMPARE(two->itemData(i, Qt::UserRole).toInt(), bitOfText.value(two->itemText(i)));
    }

    auto* group = page.findChild<QButtonGroup*>(QStringLiteral("group_switch_key"));
    QVERIFY(group);
    QVERIFY(group->exclusive());
    QCOMPARE(group->buttons().size(), 3);
    QCOMPARE(group->buttons().at(0), child<QAbstractButton>(page, "rb_shift"));
    QCOMPARE(group->buttons().at(1), child<QAbstractButton>(page, "rb_no_shortcut"));
    QCOMPARE(group->buttons().at(2), child<QAbstractButton>(page, "rb_ctrl"));
    QCOMPARE(group->id(child<QAbstractButton>(page, "rb_no_shortcut")), 0);
    QCOMPARE(group->id(child<QAbstractButton>(page, "rb_shift")), 1);
    QCOMPARE(group->id(child<QAbstractButton>(page, "rb_ctrl")), 2);
}

void TestPageKey::initShowsRecord_data()
{
    QTest::addColumn<int>("switchKey");
    QTest::addColumn<int>("turnPage");
    QTest::addColumn<QString>("checkedButton");
    QTest::addColumn<int>("oneRow");
    QTest::addColumn<int>("twoRow");
    QTest::addColumn<int>("switchKeyAfter");
    QTest::addColumn<int>("turnPageAfter");

    QTest::newRow("defaults") << 1 << 3 << "rb_shift" << int(OneComma) << int(TwoMinus) << 1 << 3;
    QTest::newRow("ctrl") << 2 << 3 << "rb_ctrl" << int(OneComma) << int(TwoMinus) << 2 << 3;
    QTest::newRow("no key") << 0 << 3 << "rb_no_shortcut" << int(OneComma) << int(TwoMinus) << 0 << 3;
    // A switch key that names no button is shown and kept as Shift.
    QTest::newRow("switch key 5") << 5 << 3 << "rb_shift" << int(OneComma) << int(TwoMinus) << 1 << 3;
    QTest::newRow("switch key -1") << -1 << 3 << "rb_shift" << int(OneComma) << int(TwoMinus) << 1 << 3;
    // Method one shows the lowest set bit, method two the highest; a list
    // that moves rewrites the record with the OR of the two shown bits.
    QTest::newRow("5") << 1 << 5 << "rb_shift" << int(OneComma) << int(TwoBracket) << 1 << 5;
    QTest::newRow("7 drops minus") << 1 << 7 << "rb_shift" << int(OneComma) << int(TwoBracket) << 1 << 5;
    QTest::newRow("8") << 1 << 8 << "rb_shift" << int(OnePage) << int(TwoPage) << 1 << 8;
    QTest::newRow("1") << 1 << 1 << "rb_shift" << int(OneComma) << int(TwoComma) << 1 << 1;
    QTest::newRow("2") << 1 << 2 << "rb_shift" << int(OneMinus) << int(TwoMinus) << 1 << 2;
    QTest::newRow("12") << 1 << 12 << "rb_shift" << int(OneBracket) << int(TwoPage) << 1 << 12;
    QTest::newRow("15") << 1 << 15 << "rb_shift" << int(OneComma) << int(TwoPage) << 1 << 9;
    // No known bit: the lists keep their first items and the record its 0.
    QTest::newRow("0") << 1 << 0 << "rb_shift" << int(OneComma) << int(TwoMinus) << 1 << 0;
    // Bits above 8 survive only while no list moves.
    QTest::newRow("19 = 16+2+1") << 1 << 19 << "rb_shift" << int(OneComma) << int(TwoMinus) << 1 << 19;
    QTest::newRow("21 = 16+4+1") << 1 << 21 << "rb_shift" << int(OneComma) << int(TwoBracket) << 1 << 5;
}

void TestPageKey::initShowsRecord()
{
    // Catches the page-turn walk picking the wrong bits or rows, the list
    // slots not firing during it, and the switch key shown on the wrong
    // button or left inconsistent with the record.
    QFETCH(int, switchKey);
    QFETCH(int, turnPage);
    QFETCH(QString, checkedButton);
    QFETCH(int, oneRow);
    QFETCH(int, twoRow);
    QFETCH(int, switchKeyAfter);
    QFETCH(int, turnPageAfter);

    VelkaPinyinConfig config;
    config.m_switchChineseEnglishKey = switchKey;
    config.m_turnPageKey = turnPage;
    PageKey page(config);

    for (const char* name : {"rb_shift", "rb_ctrl", "rb_no_shortcut"}) {
        QCOMPARE(child<QRadioButton>(page, name)->isChecked(), checkedButton == QLatin1String(name));
    }
    QCOMPARE(child<QComboBox>(page, "cb_1")->currentIndex(), oneRow);
    QCOMPARE(child<QComboBox>(page, "cb_2")->currentIndex(), twoRow);
    QCOMPARE(config.m_switchChineseEnglishKey, switchKeyAfter);
    QCOMPARE(config.m_turnPageKey, turnPageAfter);
}

void TestPageKey::switchKeyClicks_data()
{
    QTest::addColumn<int>("recordBefore");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");

    QTest::newRow("ctrl") << 1 << "rb_ctrl" << 2;
    QTest::newRow("no key") << 1 << "rb_no_shortcut" << 0;
    QTest::newRow("shift") << 0 << "rb_shift" << 1;
    // A click on the button already checked writes its id all the same.
    QTest::newRow("ctrl again") << 2 << "rb_ctrl" << 2;
}

void TestPageKey::switchKeyClicks()
{
    // Catches the string-based buttonClicked(int) connection missing or the
    // ids not matching the values the engine reads.
    QFETCH(int, recordBefore);
    QFETCH(QString, button);
    QFETCH(int, expected);

    VelkaPinyinConfig config;
    config.m_switchChineseEnglishKey = recordBefore;
    PageKey page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* radio = page.findChild<QRadioButton*>(button);
    QVERIFY(radio);
    config.m_switchChineseEnglishKey = 99;
    PageTest::clickButton(radio);
    QVERIFY(radio->isChecked());
    QCOMPARE(config.m_switchChineseEnglishKey, expected);
}

void TestPageKey::pairChoices_data()
{
    QTest::addColumn<int>("recordBefore");
    QTest::addColumn<int>("oneRow"); // -1: leave method one alone
    QTest::addColumn<int>("twoRow"); // -1: leave method two alone
    QTest::addColumn<int>("expected");

    QTest::newRow("brackets shown, page keys in one") << 5 << int(OnePage) << -1 << 12;
    QTest::newRow("page keys in two") << 3 << -1 << int(TwoPage) << 9;
    QTest::newRow("same pair in both") << 3 << int(OnePage) << int(TwoPage) << 8;
    QTest::newRow("minus in one, comma in two") << 3 << int(OneMinus) << int(TwoComma) << 3;
    // From 0 only picked pairs count: method two's shown pair is not added.
    QTest::newRow("from 0, page keys in one") << 0 << int(OnePage) << -1 << 8;
    QTest::newRow("from 0, brackets in two") << 0 << -1 << int(TwoBracket) << 4;
    // A bit above 8 is dropped once a list writes the record.
    QTest::newRow("from 19, brackets in one") << 19 << int(OneBracket) << -1 << 6;
}

void TestPageKey::pairChoices()
{
    // Catches the by-name list slots not firing, writing the row instead of
    // the item's bit, or not OR-ing in the other list's bit.
    QFETCH(int, recordBefore);
    QFETCH(int, oneRow);
    QFETCH(int, twoRow);
    QFETCH(int, expected);

    VelkaPinyinConfig config;
    config.m_turnPageKey = recordBefore;
    PageKey page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    if (oneRow >= 0) {
        QVERIFY(PageTest::chooseComboItem(child<QComboBox>(page, "cb_1"), oneRow));
    }
    if (twoRow >= 0) {
        QVERIFY(PageTest::chooseComboItem(child<QComboBox>(page, "cb_2"), twoRow));
    }
    QCOMPARE(config.m_turnPageKey, expected);
}

PAGE_TEST_MAIN(TestPageKey)
#include "tst_page_key.moc"
