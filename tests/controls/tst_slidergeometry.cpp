// SPDX-License-Identifier: GPL-3.0-or-later
// The slider's value laws: knob rows, pointer rows to values, the centre of a new range and
// the rounding they share.
#include "ControlMath.h"
#include "SliderGeometry.h"

#include <QTest>

using namespace tonvara;

// Each check has a _data slot that fills a named-column table and a slot of the same name that
// fetches one row at a time, so every row runs and reports on its own.
class TestSliderGeometry : public QObject
{
    Q_OBJECT
  private slots:
    void roundsHalvesToEven_data();
    void roundsHalvesToEven();
    void knobRow_data();
    void knobRow();
    void valueFromPointerRow_data();
    void valueFromPointerRow();
    void centreOfNewRange_data();
    void centreOfNewRange();
    void tickRows_data();
    void tickRows();
    void titleCentredOn51_data();
    void titleCentredOn51();
};

// Exact halves go to the even neighbour in both signs, so 0.5 gives 0 and -3.5 gives -4, while
// anything off the half, even by 1e-7, rounds to the nearer integer.
void TestSliderGeometry::roundsHalvesToEven_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("expected");
    QTest::newRow("0.5 down to 0") << 0.5 << 0;
    QTest::newRow("1.5 up to 2") << 1.5 << 2;
    QTest::newRow("2.5 down to 2") << 2.5 << 2;
    QTest::newRow("63.5 up to 64") << 63.5 << 64;
    QTest::newRow("-2.5 to -2") << -2.5 << -2;
    QTest::newRow("-3.5 to -4") << -3.5 << -4;
    QTest::newRow("2.5000001 up") << 2.5000001 << 3;
    QTest::newRow("2.4999999 down") << 2.4999999 << 2;
}

void TestSliderGeometry::roundsHalvesToEven()
{
    QFETCH(double, x);
    QFETCH(int, expected);
    // Compares as int, so roundHalfEven must return a whole number of that type for every row.
    QCOMPARE(roundHalfEven(x), expected);
}

// Both heights put the knob for the maximum on row 36, but the zero rows differ: 94 for normal and
// 105 for tall.
void TestSliderGeometry::knobRow_data()
{
    QTest::addColumn<bool>("tall");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("knobY");
    // 3.45 held in single precision lies slightly above 3.45, which decides the half.
    QTest::newRow("tall max 20 value 10 rounds up") << true << 20 << 10 << 71;
    QTest::newRow("tall max 60 value 30 rounds down") << true << 60 << 30 << 70;
    QTest::newRow("normal max 20 value 10") << false << 20 << 10 << 65;
    QTest::newRow("normal top") << false << 15 << 15 << 36;
    QTest::newRow("normal bottom") << false << 15 << 0 << 94;
    QTest::newRow("tall bottom") << true << 127 << 0 << 105;
    QTest::newRow("tall top") << true << 127 << 127 << 36;
    // A value of 64 out of 127 lands on row 65, the same row as 10 out of 20 on the normal slider.
    QTest::newRow("normal max 127 value 64") << false << 127 << 64 << 65;
}

void TestSliderGeometry::knobRow()
{
    QFETCH(bool, tall);
    QFETCH(int, maxValue);
    QFETCH(int, value);
    QFETCH(int, knobY);
    QCOMPARE(SliderGeometry(tall, maxValue).knobY(value), knobY);
}

// These rows go the other way, from a pointer row to a value, and are limited at both ends: 30 is
// above the top and still gives 20, and 110 is below the bottom and still gives 0.
void TestSliderGeometry::valueFromPointerRow_data()
{
    QTest::addColumn<bool>("tall");
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("value");
    QTest::newRow("y 36 is the top") << true << 20 << 36.0 << 20;
    QTest::newRow("y 40") << true << 20 << 40.0 << 19;
    QTest::newRow("y 71 is the middle") << true << 20 << 71.0 << 10;
    QTest::newRow("y 103") << true << 20 << 103.0 << 1;
    // On the tall slider of 20, row 104 already reads as 0, one row above the row knobY gives for
    // value 0.
    QTest::newRow("y 104 is the bottom") << true << 20 << 104.0 << 0;
    QTest::newRow("y 110 below the bottom") << true << 20 << 110.0 << 0;
    QTest::newRow("y 30 above the top is limited") << true << 20 << 30.0 << 20;
    QTest::newRow("normal y 94 is 0") << false << 15 << 94.0 << 0;
    QTest::newRow("normal y 65 of 20 is 10") << false << 20 << 65.0 << 10;
}

void TestSliderGeometry::valueFromPointerRow()
{
    QFETCH(bool, tall);
    QFETCH(int, maxValue);
    QFETCH(double, y);
    QFETCH(int, value);
    QCOMPARE(SliderGeometry(tall, maxValue).valueAt(y), value);
}

// Every row equals roundHalfEven(maxValue / 2): 15 gives 7.5 and then 8, 13 gives 6.5 and then 6,
// and 21 gives 10.5 and then 10.
void TestSliderGeometry::centreOfNewRange_data()
{
    QTest::addColumn<int>("maxValue");
    QTest::addColumn<int>("centre");
    QTest::newRow("15 gives 8") << 15 << 8;
    QTest::newRow("21 gives 10") << 21 << 10;
    QTest::newRow("13 gives 6") << 13 << 6;
    QTest::newRow("127 gives 64") << 127 << 64;
    QTest::newRow("3 gives 2") << 3 << 2;
    QTest::newRow("1 gives 0") << 1 << 0;
    QTest::newRow("20 gives 10") << 20 << 10;
}

void TestSliderGeometry::centreOfNewRange()
{
    QFETCH(int, maxValue);
    QFETCH(int, centre);
    QCOMPARE(sliderCentreValue(maxValue), centre);
}

// Ticks are evenly spaced: normal ones are 6 rows apart (94, 64, 34), and tall ones are 7 rows
// apart (105 down to 35).
void TestSliderGeometry::tickRows_data()
{
    QTest::addColumn<bool>("tall");
    QTest::addColumn<int>("tick");
    QTest::addColumn<int>("y");
    QTest::newRow("normal bottom tick") << false << 0 << 94;
    QTest::newRow("normal middle tick") << false << 5 << 64;
    QTest::newRow("normal top tick") << false << 10 << 34;
    QTest::newRow("tall bottom tick") << true << 0 << 105;
    QTest::newRow("tall top tick") << true << 10 << 35;
}

void TestSliderGeometry::tickRows()
{
    QFETCH(bool, tall);
    QFETCH(int, tick);
    QFETCH(int, y);
    // maxValue is fixed at 10 here, so tick indices 0 to 10 cover the whole range.
    QCOMPARE(SliderGeometry(tall, 10).tickY(tick), y);
}

void TestSliderGeometry::titleCentredOn51_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");
    // The left edge is 51 minus half the width rounded down: 20 and 21 both give 41, and 120 gives
    // 51 - 60 = -9, so the title may start left of the control.
    QTest::newRow("even width") << 20 << 41;
    QTest::newRow("odd width halves down") << 21 << 41;
    QTest::newRow("wider than the control") << 120 << -9;
}

void TestSliderGeometry::titleCentredOn51()
{
    QFETCH(int, width);
    QFETCH(int, left);
    QCOMPARE(sliderTitleLeft(width), left);
}

// Runs the slots without creating any QApplication, which these checks do not need.
QTEST_APPLESS_MAIN(TestSliderGeometry)
#include "tst_slidergeometry.moc"
