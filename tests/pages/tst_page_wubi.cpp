// SPDX-License-Identifier: GPL-2.0-or-later
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>

#include "page_test_support.h"
#include "page_wubi.h"

class TestPageWubi : public QObject
{
    Q_OBJECT

private slots:
    void form_data();
    void form();
    void stacking();
    void initShowsRecord_data();
    void initShowsRecord();
    void schemeButtons();
    void mixCheckBox();

private:
    template <typename T> static T* child(PageWubi& page, const char* name)
    {
        return page.findChild<T*>(QString::fromLatin1(name));
    }
};

void TestPageWubi::form_data()
{
    PageTest::addFormColumns();

    PageTest::addFormRow("label_2", "QLabel", "PageWubi", QRect(31, 113, 64, 23), "习惯设置");
    PageTest::addFormRow("cb_mix", "MyCheckBox", "PageWubi", QRect(130, 111, 121, 27), "五笔拼音混输");
    PageTest::addFormRow("groupBox", "QGroupBox", "PageWubi", QRect(0, 0, 480, 68), "");
    PageTest::addFormRow("layoutWidget_2", "QWidget", "groupBox", QRect(30, 20, 324, 34), "");
    PageTest::addFormRow("label_3", "QLabel", "layoutWidget_2", QRect(), "五笔方案");
    PageTest::addFormRow("radio_wb86", "MyRadioButton", "layoutWidget_2", QRect(), "86版五笔");
    PageTest::addFormRow("radio_wb98", "MyRadioButton", "layoutWidget_2", QRect(), "98版五笔");
    PageTest::addFormRow("label_4", "QLabel", "PageWubi", QRect(0, 80, 480, 280), "");
}

void TestPageWubi::form()
{
    // Catches a form widget renamed, moved, mislabelled, re-parented or not
    // promoted to its styled class.
    VelkaPinyinConfig config;
    PageWubi page(config);
    QCOMPARE(page.objectName(), QStringLiteral("PageWubi"));
    QCOMPARE(page.size(), QSize(480, 360));
    PageTest::checkFormWidget(page);
}

void TestPageWubi::stacking()
{
    // Catches the white lower panel covering the mixed-input row, or the
    // panels styled wrongly.
    VelkaPinyinConfig config;
    PageWubi page(config);
    QCOMPARE(child<QWidget>(page, "groupBox")->styleSheet(),
        QStringLiteral("background: #FFFFFF;\nborder-radius: 6px;\nborder-radius: 6px;"));
    QCOMPARE(
        child<QWidget>(page, "label_4")->styleSheet(), QStringLiteral("background: #FFFFFF;\nborder-radius: 6px;"));
    QCOMPARE(PageTest::stackingOrder(&page), QStringList({"label_4", "groupBox", "label_2", "cb_mix"}));
}

void TestPageWubi::initShowsRecord_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<bool>("mix");
    QTest::addColumn<bool>("wb86Shown");
    QTest::addColumn<int>("schemeAfter");

    QTest::newRow("86") << 1 << false << true << 1;
    QTest::newRow("98, mixed") << 2 << true << false << 2;
    // Every other value shows 98, and checking 98 writes 2 through its slot.
    QTest::newRow("0") << 0 << false << false << 2;
    QTest::newRow("3") << 3 << true << false << 2;
    QTest::newRow("-1") << -1 << false << false << 2;
}

void TestPageWubi::initShowsRecord()
{
    // Catches init showing the edition or mixed input wrongly, or leaving an
    // unknown edition in the record while the page shows 98.
    QFETCH(int, scheme);
    QFETCH(bool, mix);
    QFETCH(bool, wb86Shown);
    QFETCH(int, schemeAfter);

    VelkaPinyinConfig config;
    config.m_wubiInputScheme = scheme;
    config.m_canPinyinWubiMixedInput = mix;
    PageWubi page(config);

    QCOMPARE(child<QRadioButton>(page, "radio_wb86")->isChecked(), wb86Shown);
    QCOMPARE(child<QRadioButton>(page, "radio_wb98")->isChecked(), !wb86Shown);
    QCOMPARE(child<QCheckBox>(page, "cb_mix")->isChecked(), mix);
    QCOMPARE(config.m_wubiInputScheme, schemeAfter);
    QCOMPARE(config.m_canPinyinWubiMixedInput, mix);
}

void TestPageWubi::schemeButtons()
{
    // Catches the by-name edition slots not firing, or the un-checked button
    // writing over the checked one.
    VelkaPinyinConfig config;
    PageWubi page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* wb86 = child<QRadioButton>(page, "radio_wb86");
    auto* wb98 = child<QRadioButton>(page, "radio_wb98");

    PageTest::clickButton(wb98);
    QVERIFY(wb98->isChecked());
    QVERIFY(!wb86->isChecked());
    QCOMPARE(config.m_wubiInputScheme, 2);

    PageTest::clickButton(wb86);
    QVERIFY(wb86->isChecked());
    QVERIFY(!wb98->isChecked());
    QCOMPARE(config.m_wubiInputScheme, 1);
}

void TestPageWubi::mixCheckBox()
{
    // Catches the by-name slot of cb_mix not firing or writing a stale state.
    VelkaPinyinConfig config;
    PageWubi page(config);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* box = child<QCheckBox>(page, "cb_mix");
    PageTest::clickButton(box);
    QCOMPARE(config.m_canPinyinWubiMixedInput, true);
    PageTest::clickButton(box);
    QCOMPARE(config.m_canPinyinWubiMixedInput, false);
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(config.m_canPinyinWubiMixedInput, true);
}

PAGE_TEST_MAIN(TestPageWubi)
#include "tst_page_wubi.moc"
