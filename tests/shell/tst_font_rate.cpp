// SPDX-License-Identifier: GPL-2.0-or-later
//
// The font rate for the logical DPI that QT_FONT_DPI gives the offscreen
// screen; CTest runs this program once per DPI value.

#include "util_function.h"

#include <QApplication>
#include <QScreen>
#include <QtTest>

class TestFontRate : public QObject
{
    Q_OBJECT

private slots:
    void rateGivesTwelvePointsAtNinetySixDpi();
};

void TestFontRate::rateGivesTwelvePointsAtNinetySixDpi()
{
    // Catches a rate taken from the wrong DPI (physical instead of logical),
    // a table or threshold instead of 96 / DPI, and a point size that is
    // rounded instead of truncated.
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    QVERIFY2(dpi > 0, "run through CTest, which sets QT_FONT_DPI");
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInch(), qreal(dpi));

    struct Expected
    {
        int dpi;
        double rate;
        int pointSize;
    };
    const Expected table[] = {
        {96, 1.0, 12},
        {120, 0.8, 9},
        {72, 4.0 / 3.0, 16},
        {144, 2.0 / 3.0, 8},
        {192, 0.5, 6},
    };
    const Expected* expected = nullptr;
    for (const Expected& row : table) {
        if (row.dpi == dpi) {
            expected = &row;
        }
    }
    QVERIFY2(expected, "no expectation for this DPI");

    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("dpi: %1").arg(dpi)));
    QTest::ignoreMessage(QtDebugMsg, "ppi: 100");
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("actual_dpr: %1").arg(QString::number(dpi / 96.0))));
    QTest::ignoreMessage(QtDebugMsg, "dpr: 1");
    const double rate = UtilFunction::get_font_rate(*qApp);
    QVERIFY(qAbs(rate - expected->rate) < 1e-12);
    QCOMPARE(static_cast<int>(rate * 12.0), expected->pointSize);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFontRate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_font_rate.moc"
