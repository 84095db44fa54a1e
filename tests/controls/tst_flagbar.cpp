// SPDX-License-Identifier: GPL-3.0-or-later
// The rocker switch: the midpoint rule, Click after every press, ValueInvert, fixed size and
// the lit look of the on face.
#include "C_FlagBar.h"
#include "RenderHelpers.h"

#include <QSignalSpy>
#include <QTest>

using namespace tonvara;
using namespace tonvara::test;

namespace {

// Pixels that read as the amber "lit" colour of the library.
int litPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            if (c.red() > 200 && c.green() > 130 && c.blue() < 90)
                ++count;
        }
    return count;
}

} // namespace

class TestFlagBar : public QObject
{
    Q_OBJECT
  private slots:
    void pressSidesAgainstMidpoint_data();
    void pressSidesAgainstMidpoint();
    void valueInvert_data();
    void valueInvert();
    void invertKeepsTheFace();
    void valueWriteRaisesNothing();
    void sizeIsFixed_data();
    void sizeIsFixed();
    void onFaceIsLitOffFaceIsNot();
    void differenceMarkPixels_data();
    void differenceMarkPixels();
    void differenceMarkGoesWithAChange_data();
    void differenceMarkGoesWithAChange();
};

// The midpoint rule in rows: a press left of x 28 turns the switch off, right of it turns it on,
// and exactly 28 leaves the face as it was. The row names give the midpoint as 420 twips, which at
// 15 twips a pixel is 28, half the 56 px width. Every row, including the midpoint ones, still
// expects one Click.
void TestFlagBar::pressSidesAgainstMidpoint_data()
{
    QTest::addColumn<bool>("wasOn");
    QTest::addColumn<double>("x");
    QTest::addColumn<bool>("on");
    QTest::newRow("left half turns off") << true << 10.0 << false;
    QTest::newRow("right half turns on") << false << 40.0 << true;
    QTest::newRow("27 is left of 420 twips") << true << 27.0 << false;
    QTest::newRow("29 is right of 420 twips") << false << 29.0 << true;
    QTest::newRow("28 is the midpoint: stays off") << false << 28.0 << false;
    QTest::newRow("28 is the midpoint: stays on") << true << 28.0 << true;
    QTest::newRow("27.99 is just left") << true << 27.99 << false;
    QTest::newRow("28.01 is just right") << false << 28.01 << true;
    QTest::newRow("right half when already on") << true << 50.0 << true;
}

// Checks four things for one press: exactly one Click, the new face, the face as seen from inside
// the Click handler, and value(), which equals the face while ValueInvert is off.
void TestFlagBar::pressSidesAgainstMidpoint()
{
    QFETCH(bool, wasOn);
    QFETCH(double, x);
    QFETCH(bool, on);
    C_FlagBar flag;
    flag.setValue(wasOn);
    // Starts as the opposite of the expected face, so the in-handler check fails if the lambda
    // never runs.
    bool onDuringClick = !on;
    connect(&flag, &C_FlagBar::Click, &flag, [&] { onDuringClick = flag.isOn(); });
    QSignalSpy click(&flag, &C_FlagBar::Click);
    // A right-button press is used, so these rows also require the switch to answer to that
    // button. The y of 11 lies inside the 23 px height.
    sendMouse(&flag, QEvent::MouseButtonPress, QPointF(x, 11), Qt::RightButton, Qt::RightButton);
    QCOMPARE(click.count(), 1);
    QCOMPARE(flag.isOn(), on);
    QCOMPARE(onDuringClick, on); // the face is updated before Click
    QCOMPARE(flag.value(), on);
}

// With ValueInvert on, value() reads the inverse of the face. Writing true shows the off face, and
// a press at 40 (right half) lights the face, so value() then reads false. The second row mirrors
// this with a left-half press.
void TestFlagBar::valueInvert_data()
{
    QTest::addColumn<bool>("written");
    QTest::addColumn<double>("pressX");
    QTest::addColumn<bool>("onAfterWrite");
    QTest::addColumn<bool>("valueAfterPress");
    QTest::newRow("True shows the off face; right half reads False")
        << true << 40.0 << false << false;
    QTest::newRow("False shows the on face; left half reads True") << false << 10.0 << true << true;
}

// value() returns exactly what was written, while isOn() shows its inverse. The press changes the
// face, and value() is then read back through the inversion.
void TestFlagBar::valueInvert()
{
    QFETCH(bool, written);
    QFETCH(double, pressX);
    QFETCH(bool, onAfterWrite);
    QFETCH(bool, valueAfterPress);
    C_FlagBar flag;
    flag.setValueInvert(true);
    flag.setValue(written);
    QCOMPARE(flag.isOn(), onAfterWrite);
    QCOMPARE(flag.value(), written);
    sendMouse(&flag, QEvent::MouseButtonPress, QPointF(pressX, 11), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(flag.value(), valueAfterPress);
}

// Turning ValueInvert on after the write keeps the face on and flips only value(). The render
// after the switch must match the earlier one pixel for pixel.
void TestFlagBar::invertKeepsTheFace()
{
    C_FlagBar flag;
    flag.setValue(true);
    const QImage onFace = renderWidget(flag);
    flag.setValueInvert(true);
    QVERIFY(flag.isOn());
    QCOMPARE(flag.value(), false);
    QCOMPARE(renderWidget(flag), onFace);
}

// Writes of value, ValueInvert and style must not emit Click. Only presses here, and keys in the
// keyboard tests, raise it.
void TestFlagBar::valueWriteRaisesNothing()
{
    C_FlagBar flag;
    QSignalSpy click(&flag, &C_FlagBar::Click);
    flag.setValue(true);
    flag.setValue(false);
    flag.setValueInvert(true);
    flag.setButtonStyle(0);
    QCOMPARE(click.count(), 0);
}

// Only style 0 is accepted. Style 1 and style 255 are dropped, and buttonStyle() stays 0.
void TestFlagBar::sizeIsFixed_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("style 0") << 0;
    QTest::newRow("style 1 has no faces: ignored") << 1;
    QTest::newRow("style 255 ignored") << 255;
}

// The resize to 200 x 80 is overridden: both the widget and its rendering stay 56 x 23 whatever
// the style request was.
void TestFlagBar::sizeIsFixed()
{
    QFETCH(int, style);
    C_FlagBar flag;
    flag.setButtonStyle(style);
    QCOMPARE(flag.buttonStyle(), 0);
    flag.resize(200, 80);
    QCOMPARE(flag.size(), QSize(56, 23));
    QCOMPARE(renderWidget(flag).size(), QSize(56, 23));
}

// The off face has no amber pixels anywhere. The on face has at least 6 in the right half (x 28 to
// 55) and none in the left half, where copy(0, 0, 28, 23) takes x 0 to 27.
void TestFlagBar::onFaceIsLitOffFaceIsNot()
{
    C_FlagBar flag;
    const QImage off = renderWidget(flag);
    flag.setValue(true);
    const QImage on = renderWidget(flag);
    QCOMPARE(litPixels(off), 0);
    QVERIFY(litPixels(on.copy(28, 0, 28, 23)) >= 6); // the mark on the right half
    QCOMPARE(litPixels(on.copy(0, 0, 28, 23)), 0);
}

void TestFlagBar::differenceMarkPixels_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("off face") << false;
    QTest::newRow("on face") << true;
}

// The red mark covers pixels with y < 7 and x >= kWidth - 7 + y. Row 0 takes the last 7 columns
// and row 6 only the last one, 28 pixels in all. Every pixel outside the triangle must equal the
// unmarked render, and marking must not change value().
void TestFlagBar::differenceMarkPixels()
{
    QFETCH(bool, on);
    C_FlagBar flag;
    flag.setValue(on);
    const QImage plain = renderWidget(flag);
    flag.setMarked(true);
    const QImage marked = renderWidget(flag);
    // A red triangle of 7 px legs over the top right corner, the rest of the face unchanged.
    for (int y = 0; y < C_FlagBar::kHeight; ++y)
        for (int x = 0; x < C_FlagBar::kWidth; ++x) {
            const bool inMark = y < 7 && x >= C_FlagBar::kWidth - 7 + y;
            if (inMark)
                QCOMPARE(pixel(marked, x, y), QColor(232, 32, 32));
            else
                QCOMPARE(pixel(marked, x, y), pixel(plain, x, y));
        }
    QCOMPARE(flag.value(), on);
}

// The mark clears only when the face changes. A press that flips the switch or a write of the
// other value clears it. A press on the half already down, a press on the midpoint, a write of the
// same value, or ValueInvert (which flips value() but not the face) leaves it set.
void TestFlagBar::differenceMarkGoesWithAChange_data()
{
    QTest::addColumn<bool>("startOn");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("staysMarked");
    QTest::newRow("a press turns it on") << false << "press right" << false;
    QTest::newRow("a press turns it off") << true << "press left" << false;
    QTest::newRow("a press on the half already down") << true << "press right" << true;
    QTest::newRow("a press on the midpoint") << false << "press middle" << true;
    QTest::newRow("the program writes the other value") << false << "write on" << false;
    QTest::newRow("the program writes the same value") << true << "write on" << true;
    QTest::newRow("ValueInvert flips Value, not the face") << true << "invert" << true;
}

void TestFlagBar::differenceMarkGoesWithAChange()
{
    QFETCH(bool, startOn);
    QFETCH(QString, change);
    QFETCH(bool, staysMarked);
    C_FlagBar flag;
    flag.setValue(startOn);
    flag.setMarked(true);
    // The x values 45, 10 and 28 fall right of, left of and on the 28 px midpoint.
    if (change == QLatin1String("press right"))
        sendMouse(&flag, QEvent::MouseButtonPress, QPointF(45, 10), Qt::LeftButton, Qt::LeftButton);
    else if (change == QLatin1String("press left"))
        sendMouse(&flag, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton);
    else if (change == QLatin1String("press middle"))
        sendMouse(&flag, QEvent::MouseButtonPress, QPointF(28, 10), Qt::LeftButton, Qt::LeftButton);
    else if (change == QLatin1String("write on"))
        flag.setValue(true);
    else
        flag.setValueInvert(true);
    // Checks both the flag and the pixel at (kWidth - 1, 0), which lies in row 0 of the triangle
    // and so is red only while marked.
    QCOMPARE(flag.isMarked(), staysMarked);
    QCOMPARE(pixel(renderWidget(flag), C_FlagBar::kWidth - 1, 0) == QColor(232, 32, 32),
             staysMarked);
}

// QTEST_MAIN creates the application and runs each private slot with its _data rows. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestFlagBar)
#include "tst_flagbar.moc"
