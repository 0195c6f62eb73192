// SPDX-License-Identifier: GPL-2.0-or-later
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "page_pinyin.h"
#include "page_test_support.h"

namespace
{
const QStringList kSchemes = {"微软双拼", "小鹤双拼", "拼音加加", "智能ABC", "紫光双拼", "自然码"};
const QStringList kPairs = {"c=ch(藏=长)", "s=sh(四=十)", "z=zh(咋=扎)", "n=l(蓝=南)", "f=h(福=胡)", "r=l(然=兰)",
    "an=ang(严=阳)", "en=eng(嫩=能)", "in=ing(今=经)", "ian=iang(闲=想)", "uan=uang(转=装)"};
constexpr int kAllPairs = 0x7FF;
} // namespace

class TestPagePinyin : public QObject
{
    Q_OBJECT

private slots:
    void form_data();
    void form();
    void stackingAndPairGrid();
    void pairGridFitsPage_data();
    void pairGridFitsPage();
    void initShowsRecord_data();
    void initShowsRecord();
    void schemeButtons();
    void schemeList_data();
    void schemeList();
    void cloudCheckBox();
    void fuzzySwitch();
    void pairBoxes_data();
    void pairBoxes();
    void restoreButton();

private:
    template <typename T> static T* child(PagePinyin& page, const char* name)
    {
        return page.findChild<T*>(QString::fromLatin1(name));
    }
    static QCheckBox* pairBox(PagePinyin& page, int bit) { return page.findChild<QCheckBox*>(QString::number(bit)); }
    static int checkedPairs(PagePinyin& page);
};

int TestPagePinyin::checkedPairs(PagePinyin& page)
{
    int mask = 0;
    for (int bit = 0; bit < kPairs.size(); ++bit) {
        if (pairBox(page, bit)->isChecked()) {
            mask |= 1 << bit;
        }
    }
    return mask;
}

void TestPagePinyin::form_data()
{
    PageTest::addFormColumns();

    PageTest::addFormRow("label_2", "QLabel", "PagePinyin", QRect(21, 110, 64, 22), "习惯设置");
    PageTest::addFormRow("cb_show_cloud", "MyCheckBox", "PagePinyin", QRect(115, 110, 111, 20), "显示云结果");
    PageTest::addFormRow("groupBox", "QGroupBox", "PagePinyin", QRect(0, 0, 480, 68), "");
    PageTest::addFormRow("combo_sp", "StyledComboBox", "PagePinyin", QRect(265, 18, 144, 32), "");
    PageTest::addFormRow("label_3", "QLabel", "PagePinyin", QRect(21, 23, 64, 22), "拼音方案");
    PageTest::addFormRow("radio_sp", "MyRadioButton", "PagePinyin", QRect(200, 23, 57, 22), "双拼");
    PageTest::addFormRow("radio_qp", "MyRadioButton", "PagePinyin", QRect(115, 22, 61, 23), "全拼");
    PageTest::addFormRow("label_4", "QLabel", "PagePinyin", QRect(0, 80, 480, 280), "");
    PageTest::addFormRow("cb_mohu", "MyCheckBox", "PagePinyin", QRect(248, 110, 111, 20), "常见模糊音");
    PageTest::addFormRow("btn_resume", "QPushButton", "PagePinyin", QRect(21, 308, 64, 22), "恢复默认");
}

void TestPagePinyin::form()
{
    // Catches a form widget renamed, moved, mislabelled, re-parented or not
    // promoted to its styled class.
    VelkaPinyinConfig config;
    PagePinyin page(config);
    QCOMPARE(page.objectName(), QStringLiteral("PagePinyin"));
    QCOMPARE(page.size(), QSize(480, 360));
    PageTest::checkFormWidget(page);
}

void TestPagePinyin::stackingAndPairGrid()
{
    // Catches the white panels hiding the controls or styled wrongly, the
    // scheme list missing a scheme or reordered (the stored value is its
    // index + 2), and a fuzzy-pair box named after the wrong bit or placed in
    // the wrong cell.
    VelkaPinyinConfig config;
    PagePinyin page(config);
    QCOMPARE(child<QWidget>(page, "groupBox")->styleSheet(),
        QStringLiteral("background: #FFFFFF;\nborder-radius: 6px;\nborder-radius: 6px;"));
    QCOMPARE(
        child<QWidget>(page, "label_4")->styleSheet(), QStringLiteral("background: #FFFFFF;\nborder-radius: 6px;"));
    const QStringList order = PageTest::stackingOrder(&page);
    QCOMPARE(order,
        QStringList({"label_4", "label_2", "cb_show_cloud", "groupBox", "combo_sp", "label_3", "radio_sp", "radio_qp",
            "cb_mohu", "btn_resume"}));
    // mohu_widget has no object name; it is the topmost child.
    QWidget* top = nullptr;
    for (QObject* c : page.children()) {
        if (c->isWidgetType()) {
            top = static_cast<QWidget*>(c);
        }
    }
    QVERIFY(top);
    QCOMPARE(top->pos(), QPoint(21, 153));
    QCOMPARE(pairBox(page, 0)->parentWidget(), top);

    auto* combo = child<QComboBox>(page, "combo_sp");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    QCOMPARE(items, kSchemes);
    QVERIFY(!combo->isEditable());

    auto* grid = qobject_cast<QGridLayout*>(top->layout());
    QVERIFY(grid);
    QCOMPARE(grid->verticalSpacing(), 16);
    QCOMPARE(grid->horizontalSpacing(), 5);
    QCOMPARE(grid->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(grid->count(), kPairs.size());
    for (int bit = 0; bit < kPairs.size(); ++bit) {
        QCheckBox* box = pairBox(page, bit);
        QVERIFY2(box, qPrintable(QString::number(bit)));
        QCOMPARE(QString::fromLatin1(box->metaObject()->className()), QStringLiteral("MyCheckBox"));
        QCOMPARE(box->text(), kPairs.at(bit));
        int row = -1;
        int column = -1;
        int rowSpan = 0;
        int columnSpan = 0;
        grid->getItemPosition(grid->indexOf(box), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, bit / 3);
        QCOMPARE(column, bit % 3);
    }
}

void TestPagePinyin::pairGridFitsPage_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("shrinks");

    // The guide's 12 points at 96 DPI and 14 at 120 DPI, in the wide CJK
    // face that stands in for the guide's own; 9 points fits as it is.
    QTest::newRow("9 pt") << 9 << false;
    QTest::newRow("12 pt") << 12 << false;
    QTest::newRow("13 pt") << 13 << true;
    QTest::newRow("14 pt") << 14 << true;
    QTest::newRow("15 pt") << 15 << true;
    QTest::newRow("16 pt") << 16 << true;
}

void TestPagePinyin::pairGridFitsPage()
{
    // Catches the last column of fuzzy pairs running past the page's right
    // edge, where "in=ing(今=经)" was cut off, and text shrunk that fitted.
    QFETCH(int, pointSize);
    QFETCH(bool, shrinks);
    const QFont before = QApplication::font();
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSize(pointSize);
    QApplication::setFont(font);

    VelkaPinyinConfig config;
    PagePinyin page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCheckBox* last = pairBox(page, 8);
    const QWidget* grid = last->parentWidget();
    QCOMPARE(grid->pos(), QPoint(21, 153));
    QVERIFY2(grid->x() + grid->width() <= page.width() - 21, qPrintable(QString::number(grid->width())));
    QVERIFY(last->width() >= last->sizeHint().width());
    QCOMPARE(last->font().pointSizeF() < pointSize, shrinks);
    QVERIFY(last->font().pointSizeF() >= 0.75 * pointSize);
    QCOMPARE(child<QCheckBox>(page, "cb_mohu")->font().pointSize(), pointSize);

    // The largest half point that fits: half a point more runs past the edge.
    const qreal shown = last->font().pointSizeF();
    if (shrinks && shown > 0.75 * pointSize) {
        QFont larger = last->font();
        larger.setPointSizeF(shown + 0.5);
        for (QCheckBox* box : grid->findChildren<QCheckBox*>())
            box->setFont(larger);
        grid->layout()->invalidate();
        QVERIFY2(grid->sizeHint().width() > page.width() - 2 * grid->x(), qPrintable(QString::number(shown)));
    }
    QApplication::setFont(before);
}

void TestPagePinyin::initShowsRecord_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<bool>("fuzzy");
    QTest::addColumn<int>("option");
    QTest::addColumn<bool>("fullShown");
    QTest::addColumn<int>("listIndex");
    QTest::addColumn<int>("schemeAfter");

    QTest::newRow("full pinyin") << 1 << true << false << 0 << true << 0 << 1;
    QTest::newRow("scheme 2") << 2 << true << false << 0 << false << 0 << 2;
    QTest::newRow("scheme 5") << 5 << true << false << 0 << false << 3 << 5;
    QTest::newRow("scheme 7") << 7 << true << false << 0 << false << 5 << 7;
    // Values that name no scheme are shown and kept as full pinyin.
    QTest::newRow("scheme 0") << 0 << true << false << 0 << true << 0 << 1;
    QTest::newRow("scheme 8") << 8 << true << false << 0 << true << 0 << 1;
    QTest::newRow("scheme -3") << -3 << true << false << 0 << true << 0 << 1;
    QTest::newRow("cloud off") << 1 << false << false << 0 << true << 0 << 1;
    // Fuzzy off keeps the chosen pairs, checked but greyed out.
    QTest::newRow("fuzzy off, option 5") << 1 << true << false << 5 << true << 0 << 1;
    QTest::newRow("fuzzy on, all pairs") << 3 << true << true << kAllPairs << false << 1 << 3;
    // Bits above the eleven pairs are neither shown nor dropped.
    QTest::newRow("fuzzy on, high bits") << 1 << true << true << (4096 | 1024 | 8) << true << 0 << 1;
}

void TestPagePinyin::initShowsRecord()
{
    // Catches init showing a field in the wrong widget, the scheme offset
    // (index + 2) off by one, the fuzzy boxes not following the option bits,
    // or the restore button's state and colour not following fuzzy pinyin.
    QFETCH(int, scheme);
    QFETCH(bool, cloud);
    QFETCH(bool, fuzzy);
    QFETCH(int, option);
    QFETCH(bool, fullShown);
    QFETCH(int, listIndex);
    QFETCH(int, schemeAfter);

    VelkaPinyinConfig config;
    config.m_pinyinInputScheme = scheme;
    config.m_doesShowCloudResult = cloud;
    config.m_fuzzyPinyinEnable = fuzzy;
    config.m_fuzzyPinyinOption = option;
    PagePinyin page(config);

    QCOMPARE(child<QRadioButton>(page, "radio_qp")->isChecked(), fullShown);
    QCOMPARE(child<QRadioButton>(page, "radio_sp")->isChecked(), !fullShown);
    auto* combo = child<QComboBox>(page, "combo_sp");
    QCOMPARE(combo->isEnabled(), !fullShown);
    QCOMPARE(combo->currentIndex(), listIndex);
    QCOMPARE(child<QCheckBox>(page, "cb_show_cloud")->isChecked(), cloud);
    QCOMPARE(child<QCheckBox>(page, "cb_mohu")->isChecked(), fuzzy);
    QCOMPARE(checkedPairs(page), option & kAllPairs);
    for (int bit = 0; bit < kPairs.size(); ++bit) {
        QCOMPARE(pairBox(page, bit)->isEnabled(), fuzzy);
    }
    auto* resume = child<QPushButton>(page, "btn_resume");
    QCOMPARE(resume->isEnabled(), fuzzy);
    QCOMPARE(resume->styleSheet(),
        fuzzy ? QStringLiteral("border-style: none;color:rgb(0,0,220)")
              : QStringLiteral("border-style: none;color:gray"));

    QCOMPARE(config.m_pinyinInputScheme, schemeAfter);
    QCOMPARE(config.m_doesShowCloudResult, cloud);
    QCOMPARE(config.m_fuzzyPinyinEnable, fuzzy);
    QCOMPARE(config.m_fuzzyPinyinOption, option);
}

void TestPagePinyin::schemeButtons()
{
    // Catches the by-name radio slots not firing, or switching back to full
    // pinyin leaving the list enabled on the old scheme.
    VelkaPinyinConfig config;
    config.m_pinyinInputScheme = 6;
    PagePinyin page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* full = child<QRadioButton>(page, "radio_qp");
    auto* shuangpin = child<QRadioButton>(page, "radio_sp");
    auto* combo = child<QComboBox>(page, "combo_sp");
    QCOMPARE(combo->currentText(), QStringLiteral("紫光双拼"));

    PageTest::clickButton(full);
    QVERIFY(full->isChecked());
    QCOMPARE(config.m_pinyinInputScheme, 1);
    QVERIFY(!combo->isEnabled());
    QCOMPARE(combo->currentText(), QStringLiteral("微软双拼"));

    PageTest::clickButton(shuangpin);
    QVERIFY(shuangpin->isChecked());
    QCOMPARE(config.m_pinyinInputScheme, 2);
    QVERIFY(combo->isEnabled());
    QCOMPARE(combo->currentIndex(), 0);
}

void TestPagePinyin::schemeList_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("expected");

    QTest::newRow("小鹤双拼") << 1 << 3;
    QTest::newRow("自然码") << 5 << 7;
    QTest::newRow("微软双拼 again") << 0 << 2;
}

void TestPagePinyin::schemeList()
{
    // Catches the by-name slot of combo_sp not firing or writing the bare index.
    QFETCH(int, row);
    QFETCH(int, expected);

    VelkaPinyinConfig config;
    config.m_pinyinInputScheme = 4;
    PagePinyin page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* combo = child<QComboBox>(page, "combo_sp");
    QVERIFY(combo->isEnabled());
    QVERIFY(PageTest::chooseComboItem(combo, row));
    QCOMPARE(config.m_pinyinInputScheme, expected);
}

void TestPagePinyin::cloudCheckBox()
{
    // Catches the by-name slot of cb_show_cloud not firing or inverting.
    VelkaPinyinConfig config;
    PagePinyin page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* box = child<QCheckBox>(page, "cb_show_cloud");
    QVERIFY(box->isChecked());
    PageTest::clickButton(box);
    QCOMPARE(config.m_doesShowCloudResult, false);
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(config.m_doesShowCloudResult, true);
}

void TestPagePinyin::fuzzySwitch()
{
    // Catches switching fuzzy pinyin not reaching the record, not enabling the
    // pair boxes and the restore button, or clearing the chosen pairs.
    VelkaPinyinConfig config;
    config.m_fuzzyPinyinOption = 5;
    PagePinyin page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* box = child<QCheckBox>(page, "cb_mohu");
    auto* resume = child<QPushButton>(page, "btn_resume");

    PageTest::clickButton(box);
    QCOMPARE(config.m_fuzzyPinyinEnable, true);
    QCOMPARE(config.m_fuzzyPinyinOption, 5);
    QVERIFY(resume->isEnabled());
    QCOMPARE(resume->styleSheet(), QStringLiteral("border-style: none;color:rgb(0,0,220)"));
    QVERIFY(pairBox(page, 0)->isEnabled() && pairBox(page, 10)->isEnabled());

    PageTest::clickButton(box);
    QCOMPARE(config.m_fuzzyPinyinEnable, false);
    QCOMPARE(config.m_fuzzyPinyinOption, 5);
    QVERIFY(!resume->isEnabled());
    QCOMPARE(resume->styleSheet(), QStringLiteral("border-style: none;color:gray"));
    QVERIFY(!pairBox(page, 0)->isEnabled());
    QCOMPARE(checkedPairs(page), 5);
}

void TestPagePinyin::pairBoxes_data()
{
    QTest::addColumn<int>("bit");
    for (int bit = 0; bit < kPairs.size(); ++bit) {
        QTest::newRow(qPrintable(kPairs.at(bit))) << bit;
    }
}

void TestPagePinyin::pairBoxes()
{
    // Catches a pair box writing another bit than its own, its string-based
    // connection missing, or un-checking not clearing the bit.
    QFETCH(int, bit);

    VelkaPinyinConfig config;
    config.m_fuzzyPinyinEnable = true;
    config.m_fuzzyPinyinOption = 1 << 12;
    PagePinyin page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCheckBox* box = pairBox(page, bit);
    QVERIFY(box->isEnabled());

    PageTest::clickButton(box);
    QVERIFY(box->isChecked());
    QCOMPARE(config.m_fuzzyPinyinOption, (1 << 12) | (1 << bit));
    PageTest::clickButton(box);
    QVERIFY(!box->isChecked());
    QCOMPARE(config.m_fuzzyPinyinOption, 1 << 12);
}

void TestPagePinyin::restoreButton()
{
    // Catches the restore button leaving pairs checked or set, touching bits
    // above the pairs, or switching fuzzy pinyin itself off.
    VelkaPinyinConfig config;
    config.m_fuzzyPinyinEnable = true;
    config.m_fuzzyPinyinOption = kAllPairs | 4096;
    config.m_pinyinInputScheme = 3;
    PagePinyin page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(checkedPairs(page), kAllPairs);

    PageTest::clickButton(child<QPushButton>(page, "btn_resume"));
    QCOMPARE(checkedPairs(page), 0);
    QCOMPARE(config.m_fuzzyPinyinOption, 4096);
    QCOMPARE(config.m_fuzzyPinyinEnable, true);
    QVERIFY(child<QCheckBox>(page, "cb_mohu")->isChecked());
    QCOMPARE(config.m_pinyinInputScheme, 3);
}

PAGE_TEST_MAIN(TestPagePinyin)
#include "tst_page_pinyin.moc"
