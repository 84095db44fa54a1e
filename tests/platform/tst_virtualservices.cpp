// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual clock every timing test relies on: if it delivered ticks early, late or
// recursively, those tests would pass for the wrong reasons.
#include "VirtualWindowServices.h"

#include <QTest>

using namespace tonvara;

// Each slot builds its own VirtualWindowServices, so the clock starts anew and no timer or
// scheduled action carries over from another case.
class TestVirtualServices : public QObject
{
    Q_OBJECT
private slots:
    void enablingStartsAFullInterval();
    void waitJumpsToTheNextTimer();
    void aTickNeverRunsInsideItself();
    void pauseHandlesNoEventsThenTheTimerFiresOnce();
    void scheduledActionsRunInTimeOrder();
};

void TestVirtualServices::enablingStartsAFullInterval()
{
    VirtualWindowServices services;
    auto timer = services.createTimer(Millis(100), nullptr);
    std::vector<Millis> ticks;
    QObject::connect(timer.get(), &ServiceTimer::tick, [&] { ticks.push_back(services.now()); });
    // advance moves the clock forward by the given amount, so the timer is enabled at 50 and its
    // first deadline is 50 + 100 = 150.
    services.advance(Millis(50));
    timer->setEnabled(true);
    // The clock runs from 50 to 300: ticks come at 150 and 250, and the next deadline, 350, is not
    // reached.
    services.advance(Millis(250));
    QCOMPARE(ticks, (std::vector<Millis>{Millis(150), Millis(250)}));
    timer->setEnabled(false);
    timer->setInterval(Millis(40)); // takes effect when enabled again
    services.advance(Millis(100));
    // A disabled timer stays silent while the clock runs from 300 to 400.
    QCOMPARE(ticks.size(), std::size_t(2));
    timer->setEnabled(true);
    services.advance(Millis(40));
    // Enabled again at 400, the timer counts a fresh 40 from there, so its tick lands at 440.
    QCOMPARE(ticks.back(), Millis(440));
}

// waitForEvents jumps the clock straight to the next deadline, so reading 700 afterwards shows it
// neither stops short nor overshoots; disabling in the handler leaves no further deadline.
void TestVirtualServices::waitJumpsToTheNextTimer()
{
    VirtualWindowServices services;
    auto timeout = services.createTimer(Millis(700), nullptr);
    bool fired = false;
    QObject::connect(timeout.get(), &ServiceTimer::tick, [&] {
        fired = true;
        timeout->setEnabled(false);
    });
    timeout->setEnabled(true);
    while (!fired)
        services.waitForEvents();
    QCOMPARE(services.now(), Millis(700));
}

// On its first tick the handler waits 100 on another timer, long enough for several 15 deadlines
// of poll to pass; a depth of 1 shows they were held back, and at least two ticks show poll
// resumes afterwards.
void TestVirtualServices::aTickNeverRunsInsideItself()
{
    VirtualWindowServices services;
    auto poll = services.createTimer(Millis(15), nullptr);
    int depth = 0;
    int maxDepth = 0;
    int ticks = 0;
    QObject::connect(poll.get(), &ServiceTimer::tick, [&] {
        ++depth;
        ++ticks;
        maxDepth = std::max(maxDepth, depth);
        if (ticks == 1) {
            // A handler that waits: time moves on, but this timer must not re-enter.
            auto other = services.createTimer(Millis(100), nullptr);
            bool done = false;
            QObject::connect(other.get(), &ServiceTimer::tick, [&] { done = true; });
            other->setEnabled(true);
            while (!done)
                services.waitForEvents();
        }
        --depth;
    });
    poll->setEnabled(true);
    services.advance(Millis(200));
    QCOMPARE(maxDepth, 1);
    QVERIFY(ticks >= 2);
}

// pause moves the clock but delivers nothing; processPendingEvents then gives one tick for all the
// overdue deadlines, and the next one follows within one further interval.
void TestVirtualServices::pauseHandlesNoEventsThenTheTimerFiresOnce()
{
    VirtualWindowServices services;
    auto timer = services.createTimer(Millis(15), nullptr);
    int ticks = 0;
    QObject::connect(timer.get(), &ServiceTimer::tick, [&] { ++ticks; });
    timer->setEnabled(true);
    services.pause(Millis(1500));
    QCOMPARE(ticks, 0);
    QCOMPARE(services.now(), Millis(1500));
    services.processPendingEvents();
    QCOMPARE(ticks, 1); // missed ticks are not replayed
    services.advance(Millis(15));
    QCOMPARE(ticks, 2);
}

// scheduleAt takes a clock time, not a delay: at 15 only the action for 10 has run, and at 20 both
// actions for 20 run in the order they were scheduled, b before c.
void TestVirtualServices::scheduledActionsRunInTimeOrder()
{
    VirtualWindowServices services;
    QStringList order;
    services.scheduleAt(Millis(20), [&] { order << "b"; });
    services.scheduleAt(Millis(10), [&] { order << "a"; });
    services.scheduleAt(Millis(20), [&] { order << "c"; });
    services.advance(Millis(15));
    QCOMPARE(order, QStringList{"a"});
    services.advance(Millis(5));
    QCOMPARE(order, QStringList({"a", "b", "c"}));
}

// Runs the cases under a core application with no GUI.
QTEST_GUILESS_MAIN(TestVirtualServices)
#include "tst_virtualservices.moc"
