// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinePacer.h"

#include <QTest>

using namespace tonvara::sim;
using namespace std::chrono_literals;

namespace {

// Rows give expected times as whole multiples of B, so they hold however kByteTime is rounded; at
// ten bits per byte and 9600 baud it comes to about 1,041,667 ns.
constexpr qint64 B = LinePacer::kByteTime.count(); // one byte on the line, in ns
// Milliseconds in nanoseconds, so read times given in ms and arrivals given in B add up in one
// unit.
constexpr qint64 ms = 1'000'000;

} // namespace

class TestLinePacer : public QObject
{
    Q_OBJECT
  private slots:
    void byteTimeIsTenBitsAt9600();
    void answersArriveAfterTheLineTime_data();
    void answersArriveAfterTheLineTime();
    void adapterHoldsAnswersToItsTimer_data();
    void adapterHoldsAnswersToItsTimer();
};

// Seven bytes are the six-byte frame plus its one-byte answer; 7 × 1,041,667 ns ≈ 7.2917 ms lies
// inside the bounds.
void TestLinePacer::byteTimeIsTenBitsAt9600()
{
    // A frame and its one-byte answer take about 7.3 ms on a 9600 baud 8N1 line.
    QVERIFY(7 * B > 7'290'000 && 7 * B < 7'300'000);
}

void TestLinePacer::answersArriveAfterTheLineTime_data()
{
    QTest::addColumn<QList<int>>("readsMs");      // when each received byte was read
    QTest::addColumn<QList<int>>("answerAfter");  // 1-based byte that completes what is answered
    QTest::addColumn<QList<int>>("answerCounts"); // bytes in that answer
    // Passed to the LinePacer constructor; the rows expect it as a pause between the end of the
    // frame and the start of the answer.
    QTest::addColumn<int>("extraDelayMs");
    QTest::addColumn<QList<qint64>>("arrivals"); // ns after the first read

    // The rows put each byte on the line B after the later of its read time and the previous byte:
    // six bytes read at 0 end at 6B, and the answer byte ends at 7B.
    QTest::newRow("Frame read at once") << QList<int>{0, 0, 0, 0, 0, 0} << QList<int>{6}
                                        << QList<int>{1} << 0 << QList<qint64>{7 * B};
    // Bytes 1 to 3 end at B, 2B and 3B; byte 4 is read at 10 ms, so it ends at 10 ms + B and byte
    // 6 at 10 ms + 3B, which puts the answer at 10 ms + 4B.
    QTest::newRow("Frame bytes read late") << QList<int>{0, 0, 0, 10, 10, 10} << QList<int>{6}
                                           << QList<int>{1} << 0 << QList<qint64>{10 * ms + 4 * B};
    QTest::newRow("Keep-alive") << QList<int>{5} << QList<int>{1} << QList<int>{1} << 0
                                << QList<qint64>{5 * ms + 2 * B};
    // The frame ends at 6B, the answer waits 40 ms and then takes B on the line.
    QTest::newRow("Extra delay") << QList<int>{0, 0, 0, 0, 0, 0} << QList<int>{6} << QList<int>{1}
                                 << 40 << QList<qint64>{6 * B + 40 * ms + B};
    // An answer of two bytes gives two arrival times, one byte time apart.
    QTest::newRow("Stray byte and answer follow each other")
        << QList<int>{0, 0, 0, 0, 0, 0} << QList<int>{6} << QList<int>{2} << 0
        << QList<qint64>{7 * B, 8 * B};
    // Twelve reads at 0: the ten-byte answer to byte 6 fills 7B to 16B. Byte 12 arrives at 12B,
    // but its answer must wait for the line to clear at 16B and so ends at 17B.
    QTest::newRow("Second answer waits for a long first one")
        << QList<int>(12, 0) << QList<int>{6, 12} << QList<int>{10, 1} << 0
        << QList<qint64>{7 * B,  8 * B,  9 * B,  10 * B, 11 * B, 12 * B,
                         13 * B, 14 * B, 15 * B, 16 * B, 17 * B};
    // The second frame's bytes are read at 100 ms, after the first answer has long ended, so its
    // answer keeps the same 7B offset as the first.
    QTest::newRow("Idle line answers the next frame at once")
        << QList<int>{0, 0, 0, 0, 0, 0, 100, 100, 100, 100, 100, 100} << QList<int>{6, 12}
        << QList<int>{1, 1} << 0 << QList<qint64>{7 * B, 100 * ms + 7 * B};
}

void TestLinePacer::answersArriveAfterTheLineTime()
{
    QFETCH(QList<int>, readsMs);
    QFETCH(QList<int>, answerAfter);
    QFETCH(QList<int>, answerCounts);
    QFETCH(int, extraDelayMs);
    QFETCH(QList<qint64>, arrivals);

    LinePacer pacer{std::chrono::milliseconds(extraDelayMs)};
    // The pacer is fed real clock points, but only differences from origin are compared, so the
    // start time makes no difference.
    const LinePacer::Time origin = LinePacer::Clock::now();
    QList<qint64> got;
    for (qsizetype i = 0; i < readsMs.size(); ++i) {
        const LinePacer::Time arrived =
            pacer.received(origin + std::chrono::milliseconds(readsMs[i]));
        // answerAfter and answerCounts are parallel lists; a is -1 when byte i+1 completes nothing
        // that is answered.
        const qsizetype a = answerAfter.indexOf(static_cast<int>(i + 1));
        if (a < 0)
            continue;
        // Each returned time is one answer byte, turned into nanoseconds after origin so it can be
        // compared with the row.
        for (LinePacer::Time t : pacer.answer(arrived, static_cast<std::size_t>(answerCounts[a])))
            got << std::chrono::duration_cast<std::chrono::nanoseconds>(t - origin).count();
    }
    QCOMPARE(got, arrivals);
}

void TestLinePacer::adapterHoldsAnswersToItsTimer_data()
{
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<int>("frameReadMs"); // the six bytes of a frame, read at once
    QTest::addColumn<int>("answerCount");
    QTest::addColumn<QList<qint64>>("arrivals"); // ns on the clock whose multiples the timer ends
    // The answer would end at 7B ≈ 7.29 ms; the 16 ms timer holds it until 16 ms.
    QTest::newRow("16 ms: held to the next multiple") << 16 << 0 << 1 << QList<qint64>{16 * ms};
    // Reads at 9 ms put the answer at 9 ms + 7B ≈ 16.29 ms, just past 16 ms, so it waits until 32
    // ms.
    QTest::newRow("16 ms: just past a multiple waits nearly a period")
        << 16 << 9 << 1 << QList<qint64>{32 * ms};
    // Both answer bytes, at 7B and 8B ≈ 8.33 ms, fall inside the first period and are released
    // together at 16 ms.
    QTest::newRow("16 ms: bytes of one period leave together")
        << 16 << 0 << 2 << QList<qint64>{16 * ms, 16 * ms};
    // 7B ≈ 7.29 ms rounds up to the next whole millisecond, 8 ms.
    QTest::newRow("1 ms: the next millisecond") << 1 << 0 << 1 << QList<qint64>{8 * ms};
    // A timer of 0 gives the plain line time with no holding.
    QTest::newRow("no adapter: the line time") << 0 << 0 << 1 << QList<qint64>{7 * B};
}

void TestLinePacer::adapterHoldsAnswersToItsTimer()
{
    QFETCH(int, latencyMs);
    QFETCH(int, frameReadMs);
    QFETCH(int, answerCount);
    QFETCH(QList<qint64>, arrivals);

    // Default-constructed, so no extra delay; only the latency timer shapes the arrivals.
    LinePacer pacer;
    pacer.setLatencyTimer(std::chrono::milliseconds(latencyMs));
    // The clock's epoch, not now(), is used so the timer's multiples line up with the times in the
    // rows.
    const LinePacer::Time zero{};
    LinePacer::Time arrived;
    // All six frame bytes are read at the same instant; arrived keeps the time of the last one,
    // which completes the frame.
    for (int i = 0; i < 6; ++i)
        arrived = pacer.received(zero + std::chrono::milliseconds(frameReadMs));
    QList<qint64> got;
    for (LinePacer::Time t : pacer.answer(arrived, static_cast<std::size_t>(answerCount)))
        got << std::chrono::duration_cast<std::chrono::nanoseconds>(t - zero).count();
    QCOMPARE(got, arrivals);
}

// A main without a GUI application; the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestLinePacer)
#include "tst_linepacer.moc"
