// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef GUIDE_TEST_DROP_DOWNS_H
#define GUIDE_TEST_DROP_DOWNS_H

// Opens every drop-down of the real guide with a click and checks that its
// list appears on the screen beside its box: where the toolkit maps the box
// to the screen from its idea of the window's position, so a wrong idea
// shows as a list away from its box.

#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QtTest>

#include "x_session.h"

namespace guide_drop_downs
{

// In window coordinates: the form geometry plus the page's place (21, 137)
// and the 3-pixel border.
const QPoint kNextButton(392 + 56, 518 + 19);
const QPoint kBackButton(267 + 56, 518 + 19);
const QPoint kShuangpinRadio(24 + 200 + 10, 140 + 23 + 11);
const QPoint kFontSizeCheck(24 + 30 + 10, 140 + 165 + 10);

struct DropDown
{
    const char* name;
    int step;
    QRect box;
};

const DropDown kDropDowns[] = {
    {"combo_cand_cnt", 0, QRect(24 + 132, 140 + 100, 85, 27)},
    {"combo_fontsize", 0, QRect(24 + 130, 140 + 165, 85, 27)},
    {"combo_sp", 1, QRect(24 + 265, 140 + 18, 144, 32)},
    {"cb_1", 2, QRect(24 + 200, 140 + 100, 141, 32)},
    {"cb_2", 2, QRect(24 + 200, 140 + 150, 141, 32)},
};

// The guide's visible top-level window other than `window` (the list of an
// open drop-down), with its place on the root; null when there is none.
inline QRect otherWindow(const XSession& x, qint64 pid, qulonglong window)
{
    const QString out = x.xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)});
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const qulonglong id = line.trimmed().toULongLong();
        if (id != 0 && id != window)
            return x.rootGeometry(id);
    }
    return QRect();
}

// Opens each drop-down of `step` (the guide must show that step) and checks
// where its list appears; `when` names the moment in failure messages.
inline void checkStep(const XSession& x, const QProcess& guide, qulonglong window, int step, const char* when)
{
    for (const DropDown& dropDown : kDropDowns) {
        if (dropDown.step != step)
            continue;
        const QRect box = dropDown.box.translated(x.rootCorner(window));
        x.click(window, dropDown.box.center().x(), dropDown.box.center().y());
        QRect list;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000 && (list = otherWindow(x, guide.processId(), window)).isNull())
            QTest::qWait(50);
        const QByteArray what = QByteArray(when) + ", " + dropDown.name + ": box at " + QByteArray::number(box.x())
            + "," + QByteArray::number(box.y()) + ", list at " + QByteArray::number(list.x()) + ","
            + QByteArray::number(list.y()) + " " + QByteArray::number(list.width()) + "x"
            + QByteArray::number(list.height());
        QVERIFY2(!list.isNull(), what.constData());
        // Left-aligned with the box, and over it, above it or below it with
        // no gap beyond a pixel or two of frame.
        QVERIFY2(qAbs(list.left() - box.left()) <= 2, what.constData());
        QVERIFY2(list.top() <= box.bottom() + 3 && list.bottom() >= box.top() - 3, what.constData());

        x.xdotool({"key", "Escape"});
        QTRY_VERIFY2_WITH_TIMEOUT(otherWindow(x, guide.processId(), window).isNull(), what.constData(), 5000);
        QCOMPARE(guide.state(), QProcess::Running);
    }
}

// Checks the box that offers the font-size list; once after each start.
inline void offerFontSizes(const XSession& x, qulonglong window)
{
    x.click(window, kFontSizeCheck.x(), kFontSizeCheck.y());
}

// Walks steps 0 to 2 checking each drop-down, and back again.
inline void checkAll(const XSession& x, const QProcess& guide, qulonglong window, const char* when)
{
    checkStep(x, guide, window, 0, when);
    if (QTest::currentTestFailed())
        return;
    x.click(window, kNextButton.x(), kNextButton.y());
    // The shuangpin list is offered once a shuangpin scheme is chosen.
    x.click(window, kShuangpinRadio.x(), kShuangpinRadio.y());
    checkStep(x, guide, window, 1, when);
    if (QTest::currentTestFailed())
        return;
    x.click(window, kNextButton.x(), kNextButton.y());
    checkStep(x, guide, window, 2, when);
    if (QTest::currentTestFailed())
        return;
    x.click(window, kBackButton.x(), kBackButton.y());
    x.click(window, kBackButton.x(), kBackButton.y());
}

// Checks every drop-down of a guide just started, then drags the window by
// `by` from `grab` (window coordinates) and checks them all again.
inline void checkAtStartAndAfterADrag(
    const XSession& x, const QProcess& guide, qulonglong window, const QPoint& grab, const QPoint& by)
{
    offerFontSizes(x, window);
    checkAll(x, guide, window, "at start");
    if (QTest::currentTestFailed())
        return;
    const QPoint from = x.rootCorner(window);
    x.drag(window, grab, by);
    QTRY_COMPARE_WITH_TIMEOUT(x.rootCorner(window), from + by, 5000);
    checkAll(x, guide, window, "after a drag");
}

} // namespace guide_drop_downs

#endif // GUIDE_TEST_DROP_DOWNS_H
