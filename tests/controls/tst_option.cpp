// SPDX-License-Identifier: GPL-3.0-or-later
// The option controls: clicks report without changing the selection; sizes; the lit and grey
// faces of the seventeen keys.
#include "C_Option.h"
#include "RenderHelpers.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace tonvara;
using namespace tonvara::test;

namespace {

// The blue limit here is 110, looser than the 90 in tst_flagbar, so any pixel with red above 200,
// green above 130 and blue below 110 counts.
int litPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            if (c.red() > 200 && c.green() > 130 && c.blue() < 110)
                ++count;
        }
    return count;
}

// Presses at press and releases at release with no buttons held, then returns how many Click
// signals both events raised. It works for any control type with a Click signal.
template <typename Control>
int clickCount(Control &control, Qt::MouseButton button, QPointF press, QPointF release)
{
    QSignalSpy click(&control, &Control::Click);
    sendMouse(&control, QEvent::MouseButtonPress, press, button, button);
    sendMouse(&control, QEvent::MouseButtonRelease, release, button, Qt::NoButton);
    return int(click.count());
}

} // namespace

class TestOption : public QObject
{
    Q_OBJECT
  private slots:
    void clickLeavesSelection_data();
    void clickLeavesSelection();
    void optionWidthAndHeight_data();
    void optionWidthAndHeight();
    void optionLooks();
    void keySizeAndLegend_data();
    void keySizeAndLegend();
    void keyLitAndGrey_data();
    void keyLitAndGrey();
    void badKeyIndexIgnored_data();
    void badKeyIndexIgnored();
};

// A left press and release inside the control clicks once, whether or not it is already selected.
// A release outside the control, or the right button, gives no click. No row may change the
// selection.
void TestOption::clickLeavesSelection_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPointF>("release");
    QTest::addColumn<int>("clicks");
    QTest::newRow("option: click on a selected one")
        << false << true << int(Qt::LeftButton) << QPointF(5, 5) << 1;
    QTest::newRow("option: click on the caption")
        << false << false << int(Qt::LeftButton) << QPointF(60, 8) << 1;
    QTest::newRow("option: release outside is no click")
        << false << false << int(Qt::LeftButton) << QPointF(300, 8) << 0;
    QTest::newRow("option: right button is no click")
        << false << false << int(Qt::RightButton) << QPointF(5, 5) << 0;
    QTest::newRow("key: click on a selected one")
        << true << true << int(Qt::LeftButton) << QPointF(5, 5) << 1;
    QTest::newRow("key: click on an unselected one")
        << true << false << int(Qt::LeftButton) << QPointF(20, 10) << 1;
    QTest::newRow("key: release outside is no click")
        << true << true << int(Qt::LeftButton) << QPointF(-3, 5) << 0;
}

// The plain option is widened to 120 x 17 so that (60, 8) falls on its caption and (300, 8) lies
// outside. The key keeps its own size, so (-3, 5) is outside it.
void TestOption::clickLeavesSelection()
{
    QFETCH(bool, extended);
    QFETCH(bool, selected);
    QFETCH(int, button);
    QFETCH(QPointF, release);
    QFETCH(int, clicks);
    const auto mb = Qt::MouseButton(button);
    if (extended) {
        C_OptionEx key;
        key.setValue(selected);
        QCOMPARE(clickCount(key, mb, QPointF(5, 5), release), clicks);
        QCOMPARE(key.value(), selected);
    } else {
        C_Option option;
        option.resize(120, 17);
        option.setValue(selected);
        QCOMPARE(clickCount(option, mb, QPointF(5, 5), release), clicks);
        QCOMPARE(option.value(), selected);
    }
}

// Widths under 33 are raised to 33 and the height is always forced to 17. So 20 x 40 becomes 33 x
// 17 and 133 x 10 becomes 133 x 17. The row names give 500 twips, which at 15 twips a pixel is 33.
void TestOption::optionWidthAndHeight_data()
{
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("given");
    QTest::newRow("300 twips wide becomes 500") << QSize(20, 40) << QSize(33, 17);
    QTest::newRow("2000 twips wide stays") << QSize(133, 10) << QSize(133, 17);
}

void TestOption::optionWidthAndHeight()
{
    QFETCH(QSize, asked);
    QFETCH(QSize, given);
    C_Option option;
    option.resize(asked);
    QCOMPARE(option.size(), given);
}

// Starts from the default caption Label1. Once selected, the 16 px indicator at the left has more
// than 20 amber pixels, some pixel in x 19 to 119 is pure yellow, and the pixel at (110, 2) reads
// (127, 127, 127).
void TestOption::optionLooks()
{
    C_Option option;
    QCOMPARE(option.caption(), QStringLiteral("Label1"));
    option.resize(120, 17);
    const QImage unselected = renderWidget(option);
    option.setValue(true);
    const QImage selected = renderWidget(option);
    // Lit indicator and yellow caption only while selected.
    QCOMPARE(litPixels(unselected), 0);
    QVERIFY(litPixels(selected.copy(0, 0, 16, 17)) > 20);
    bool yellowCaption = false;
    for (int y = 0; y < 17; ++y)
        for (int x = 19; x < 120; ++x)
            yellowCaption = yellowCaption || QColor(selected.pixel(x, y)) == QColor(255, 255, 0);
    QVERIFY(yellowCaption);
    QCOMPARE(pixel(selected, 110, 2), QColor(127, 127, 127));
}

// Indices 0 to 4 are flats 1 to 5, 5 is natural and 6 to 10 are sharps 1 to 5, all 36 x 22 push
// buttons. Indices 11 to 13 are 44 x 22 radio buttons, 14 and 15 are 42 x 24 check boxes, and 16
// (Reset) is a 42 x 24 push button.
void TestOption::keySizeAndLegend_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("legend");
    QTest::addColumn<int>("role"); // what an assistive tool is told the key is
    QTest::newRow("flat 1") << 0 << QSize(36, 22) << QStringLiteral("\u266d1")
                            << int(QAccessible::PushButton);
    QTest::newRow("flat 5") << 4 << QSize(36, 22) << QStringLiteral("\u266d5")
                            << int(QAccessible::PushButton);
    QTest::newRow("natural") << 5 << QSize(36, 22) << QStringLiteral("\u266e")
                             << int(QAccessible::PushButton);
    QTest::newRow("sharp 1") << 6 << QSize(36, 22) << QStringLiteral("#1")
                             << int(QAccessible::PushButton);
    QTest::newRow("sharp 5") << 10 << QSize(36, 22) << QStringLiteral("#5")
                             << int(QAccessible::PushButton);
    QTest::newRow("AUTO") << 11 << QSize(44, 22) << QStringLiteral("AUTO")
                          << int(QAccessible::RadioButton);
    QTest::newRow("AUX 660 x 330 twips")
        << 12 << QSize(44, 22) << QStringLiteral("AUX") << int(QAccessible::RadioButton);
    QTest::newRow("BGM") << 13 << QSize(44, 22) << QStringLiteral("BGM")
                         << int(QAccessible::RadioButton);
    // The switches are check boxes: Qt 6.4's AT-SPI bridge has no toggle-button role.
    QTest::newRow("Mute") << 14 << QSize(42, 24) << QStringLiteral("Mute")
                          << int(QAccessible::CheckBox);
    QTest::newRow("Lock 630 x 360 twips")
        << 15 << QSize(42, 24) << QStringLiteral("Lock") << int(QAccessible::CheckBox);
    QTest::newRow("Reset") << 16 << QSize(42, 24) << QStringLiteral("Reset")
                           << int(QAccessible::PushButton);
}

void TestOption::keySizeAndLegend()
{
    QFETCH(int, index);
    QFETCH(QSize, size);
    QFETCH(QString, legend);
    QFETCH(int, role);
    C_OptionEx key;
    key.setButtonIndex(index);
    // The host's 100 x 100 request is ignored; the index alone sets the size.
    key.resize(100, 100); // whatever the host asks
    QCOMPARE(key.size(), size);
    QCOMPARE(C_OptionEx::legend(index), legend);
    // Without a name from its host, a tool meets the key by its legend.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&key);
    QCOMPARE(iface->text(QAccessible::Name), legend);
    QCOMPARE(int(iface->role()), role);
}

// One row per index from 0 to kKeyCount - 1, each named by its legend.
void TestOption::keyLitAndGrey_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < C_OptionEx::kKeyCount; ++i)
        QTest::newRow(qPrintable(C_OptionEx::legend(i))) << i;
}

// The grey face may have no amber pixel. The lit face must have amber on more than a third of its
// area, for example more than 264 of the 792 pixels of a 36 x 22 key.
void TestOption::keyLitAndGrey()
{
    QFETCH(int, index);
    C_OptionEx key;
    key.setButtonIndex(index);
    const QImage grey = renderWidget(key);
    key.setValue(true);
    const QImage lit = renderWidget(key);
    QCOMPARE(litPixels(grey), 0);
    QVERIFY(litPixels(lit) > lit.width() * lit.height() / 3);
    // The legend is drawn on both faces: the centre band has more than one colour.
    for (const QImage &face : {grey, lit}) {
        // Samples the face's own colour at x 4, mid-height, and searches the band inset 4 px on
        // each side for pixels that differ from it. A null box would mean no legend was drawn.
        const QRect ink = inkBox(face, QRect(4, 4, face.width() - 8, face.height() - 8),
                                 QColor(face.pixel(4, face.height() / 2)));
        QVERIFY(!ink.isNull());
    }
}

void TestOption::badKeyIndexIgnored_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("17") << 17;
    QTest::newRow("255") << 255;
    QTest::newRow("-1") << -1;
}

// Indices 17, 255 and -1 are all dropped. Index 12 (AUX) stays, with its 44 x 22 size, and the key
// still renders.
void TestOption::badKeyIndexIgnored()
{
    QFETCH(int, index);
    C_OptionEx key;
    key.setButtonIndex(12);
    key.setButtonIndex(index);
    QCOMPARE(key.buttonIndex(), 12);
    QCOMPARE(key.size(), QSize(44, 22));
    QVERIFY(!renderWidget(key).isNull());
}

QTEST_MAIN(TestOption)
#include "tst_option.moc"
