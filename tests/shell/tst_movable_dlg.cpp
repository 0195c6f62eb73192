// SPDX-License-Identifier: GPL-2.0-or-later
//
// The frameless dialog base (border, background, dragging) and the page base.

#include "movable_dlg.h"
#include "page_parent.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

namespace
{
// Built like the guide dialog: frameless and translucent, a form of
// 522 x 583 with a button, a label and a hidden page, then add_bg() last.
class FormDialog : public MovableDlg
{
public:
    FormDialog()
        : MovableDlg(nullptr)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        resize(522, 583);
        button = new QPushButton(QStringLiteral("下一步"), this);
        button->setGeometry(21, 75, 100, 30);
        label = new QLabel(QStringLiteral("常用"), this);
        label->setGeometry(200, 75, 60, 20);
        hiddenPage = new QWidget(this);
        hiddenPage->setGeometry(0, 130, 522, 400);
        hiddenPage->hide();
        add_bg();
        late = new QWidget(this);
        late->setGeometry(5, 5, 10, 10);
    }

    QPushButton* button;
    QLabel* label;
    QWidget* hiddenPage;
    QWidget* late;
};

// The record is the dialog's; the page must edit that one, not a copy.
class CountPage : public PageParent
{
public:
    using PageParent::PageParent;

    void choose(int count) { m_config.m_showCandidateNumber = count; }
};

void sendMouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
        type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// "P x,y" press, "M x,y" move, "R x,y" release, in global coordinates.
void play(QWidget* target, const QString& script, Qt::MouseButton button)
{
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList xy = step.mid(1).split(QLatin1Char(','));
        const QPoint at(xy.at(0).toInt(), xy.at(1).toInt());
        const QChar kind = step.at(0);
        const QEvent::Type type = kind == QLatin1Char('P') ? QEvent::MouseButtonPress
            : kind == QLatin1Char('M')                     ? QEvent::MouseMove
                                                           : QEvent::MouseButtonRelease;
        sendMouse(target, type, at, button);
    }
}

QFrame* plainFrameAt(const QWidget& parent, const QRect& geometry)
{
    for (QObject* child : parent.children()) {
        auto* frame = qobject_cast<QFrame*>(child);
        if (frame && frame->metaObject() == &QFrame::staticMetaObject && frame->geometry() == geometry) {
            return frame;
        }
    }
    return nullptr;
}
} // namespace

class TestMovableDlg : public QObject
{
    Q_OBJECT

private slots:
    void borderAndPanelFrameTheForm();
    void borderIsPaintedRound();
    void dragMovesTheDialog_data();
    void dragMovesTheDialog();
    void onlyUnhandledPressesStartADrag();
    void pageEditsTheDialogsRecord();
    void escapeInAPopupClosesOnlyThePopup();
};

void TestMovableDlg::borderAndPanelFrameTheForm()
{
    // Catches a border added inside the form's area (covering its content),
    // children left where the panel now overlaps them, hidden pages that were
    // skipped, and frames stacked above the content.
    FormDialog dialog;
    QCOMPARE(dialog.size(), QSize(528, 589));
    QCOMPARE(dialog.minimumSize(), QSize(528, 589));
    QCOMPARE(dialog.maximumSize(), QSize(528, 589));

    QFrame* border = plainFrameAt(dialog, QRect(0, 0, 528, 589));
    QFrame* panel = plainFrameAt(dialog, QRect(3, 3, 522, 583));
    QVERIFY(border);
    QVERIFY(panel);
    QCOMPARE(dialog.children().indexOf(border), 0);
    QCOMPARE(dialog.children().indexOf(panel), 1);

    QCOMPARE(dialog.button->pos(), QPoint(24, 78));
    QCOMPARE(dialog.label->pos(), QPoint(203, 78));
    QCOMPARE(dialog.hiddenPage->pos(), QPoint(3, 133));
    QCOMPARE(dialog.late->pos(), QPoint(5, 5));
}

void TestMovableDlg::borderIsPaintedRound()
{
    // Catches frames whose style sheets do not paint: the dialog would show
    // no border, or square corners on a translucent window.
    FormDialog dialog;
    const QImage image = dialog.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = image.devicePixelRatio();
    auto at = [&](int x, int y) { return image.pixel(qRound(x * ratio), qRound(y * ratio)); };

    QCOMPARE(QColor(at(1, 300)), QColor(0xC9, 0xC9, 0xC9));
    QCOMPARE(QColor(at(526, 300)), QColor(0xC9, 0xC9, 0xC9));
    QCOMPARE(QColor(at(10, 300)), QColor(0xEC, 0xEC, 0xEC));
    QCOMPARE(QColor(at(264, 587)), QColor(0xC9, 0xC9, 0xC9));
    QCOMPARE(qAlpha(at(0, 0)), 0);
    QCOMPARE(qAlpha(at(527, 588)), 0);
}

void TestMovableDlg::dragMovesTheDialog_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("end");

    const int left = Qt::LeftButton;
    QTest::newRow("press, moves, release at the last spot")
        << "P300,300 M310,320 M305,330 R305,330" << left << QPoint(105, 130);
    QTest::newRow("release away from the last move") << "P300,300 M310,320 R330,340" << left << QPoint(130, 140);
    QTest::newRow("press and release at one spot") << "P300,300 R300,300" << left << QPoint(100, 100);
    QTest::newRow("move without press") << "M400,400 M420,430" << left << QPoint(100, 100);
    QTest::newRow("move after the release") << "P300,300 R310,310 M500,500" << left << QPoint(110, 110);
    // On a screen left of the primary one positions are negative: they are
    // positions all the same, not "no drag".
    QTest::newRow("press left of the origin") << "P-20,300 M50,300 R60,310" << left << QPoint(180, 110);
    QTest::newRow("all left of the origin") << "P-20,300 M-60,290 R-70,280" << left << QPoint(50, 80);
    QTest::newRow("right button drags too") << "P300,300 M280,290 R280,290" << int(Qt::RightButton) << QPoint(80, 90);
}

void TestMovableDlg::dragMovesTheDialog()
{
    // Catches a dialog that jumps to the pointer instead of keeping its offset,
    // that moves while no drag is in progress, or that keeps dragging after
    // the release.
    QFETCH(QString, script);
    QFETCH(int, button);
    QFETCH(QPoint, end);

    FormDialog dialog;
    dialog.move(100, 100);
    play(&dialog, script, static_cast<Qt::MouseButton>(button));
    QCOMPARE(dialog.pos(), end);
}

void TestMovableDlg::onlyUnhandledPressesStartADrag()
{
    // Catches a drag started from a control: pressing a button and moving
    // must not carry the dialog along, while a press on a label does.
    FormDialog dialog;
    dialog.move(100, 100);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint start = dialog.pos();

    const QPoint onButton = dialog.button->mapToGlobal(QPoint(5, 5));
    sendMouse(dialog.button, QEvent::MouseButtonPress, onButton, Qt::LeftButton);
    sendMouse(&dialog, QEvent::MouseMove, onButton + QPoint(30, 30), Qt::LeftButton);
    sendMouse(dialog.button, QEvent::MouseButtonRelease, onButton, Qt::LeftButton);
    QCOMPARE(dialog.pos(), start);

    const QPoint onLabel = dialog.label->mapToGlobal(QPoint(5, 5));
    sendMouse(dialog.label, QEvent::MouseButtonPress, onLabel, Qt::LeftButton);
    sendMouse(&dialog, QEvent::MouseMove, onLabel + QPoint(30, 40), Qt::LeftButton);
    QTRY_COMPARE(dialog.pos(), start + QPoint(30, 40));
}

void TestMovableDlg::pageEditsTheDialogsRecord()
{
    // Catches a page base that keeps a copy of the record: the dialog would
    // save values the pages never changed. The base init shows nothing and
    // leaves the record alone.
    VelkaPinyinConfig record;
    CountPage page(record);
    page.choose(9);
    QCOMPARE(record.m_showCandidateNumber, 9);

    VelkaPinyinConfig other;
    other.m_showCandidateNumber = 3;
    PageParent& base = page;
    base.init(other);
    QCOMPARE(record.m_showCandidateNumber, 9);
}

void TestMovableDlg::escapeInAPopupClosesOnlyThePopup()
{
    // Catches an Escape that closes an open drop-down and then the dialog.
    // Where a popup does not take the keyboard (Wayland), the key comes to
    // the dialog's window: the toolkit offers it to the popup first, which
    // closes then, and the press that follows finds no popup. Sending the
    // key to the dialog's window while the popup is open takes that path
    // here too. With no popup open Escape still rejects the dialog.
    FormDialog dialog;
    auto* combo = new QComboBox(&dialog);
    combo->addItems({QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("9")});
    combo->setGeometry(150, 200, 85, 27);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    combo->setFocus();
    QSignalSpy rejected(&dialog, &QDialog::rejected);

    for (int round = 0; round < 2; ++round) {
        combo->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        QVERIFY(dialog.isVisible());
        QCOMPARE(rejected.count(), 0);
    }

    QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(rejected.count(), 1);
}

QTEST_MAIN(TestMovableDlg)

#include "tst_movable_dlg.moc"
