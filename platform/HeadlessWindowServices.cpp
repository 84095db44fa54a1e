// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeadlessWindowServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace tonvara {

namespace {

// Wraps a QTimer whose parent is the wrapper and forwards each timeout to ServiceTimer::tick. The
// timer lives and dies with the wrapper.
class QtServiceTimer : public ServiceTimer
{
  public:
    QtServiceTimer(Millis interval, QObject *parent) : ServiceTimer(parent), m_timer(this)
    {
        // A precise timer keeps to the millisecond instead of the coarse timer's slack of a few
        // percent.
        m_timer.setTimerType(Qt::PreciseTimer);
        // Only the interval is set: the timer stays stopped until setEnabled(true).
        m_timer.setInterval(interval);
        connect(&m_timer, &QTimer::timeout, this, &ServiceTimer::tick);
    }

    void setInterval(Millis interval) override
    {
        if (m_timer.isActive())
            m_timer.start(interval); // a running timer restarts with the new interval
        else
            m_timer.setInterval(interval);
    }
    Millis interval() const override { return m_timer.intervalAsDuration(); }
    void setEnabled(bool enabled) override
    {
        // start() on a running timer restarts it from a full interval.
        if (enabled)
            m_timer.start();
        else
            m_timer.stop();
    }
    bool isEnabled() const override { return m_timer.isActive(); }

  private:
    QTimer m_timer;
};

const QElapsedTimer &monotonicClock()
{
    // A function-local static, started on the first call; C++ makes that first initialisation
    // happen once even across threads.
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock;
}

} // namespace

HeadlessWindowServices::HeadlessWindowServices()
    : m_sink(
          [](const QString &text, MessageIcon) { std::fprintf(stderr, "%s\n", qPrintable(text)); })
{
    // Called here so that the clock starts when the first instance is built, not at the first
    // now().
    monotonicClock();
}

std::unique_ptr<ServiceTimer> HeadlessWindowServices::createTimer(Millis interval, QObject *parent)
{
    return std::make_unique<QtServiceTimer>(interval, parent);
}

void HeadlessWindowServices::processPendingEvents()
{
    // Handles what is already queued and returns without waiting.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void HeadlessWindowServices::waitForEvents()
{
    // Sleeps in the event dispatcher until a timer, the serial line or input wakes it.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void HeadlessWindowServices::pause(Millis duration)
{
    // Blocks the thread: no events are handled during the pause.
    QThread::msleep(static_cast<unsigned long>(duration.count()));
}

Millis HeadlessWindowServices::now() const
{
    return Millis(monotonicClock().elapsed());
}

MessageAnswer HeadlessWindowServices::messageBox(const QString &text, MessageIcon icon,
                                                 MessageButtons buttons)
{
    // An empty sink set through setMessageSink drops the text.
    if (m_sink)
        m_sink(text, icon);
    // Nobody can answer a question here: take the choice that changes nothing.
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

QString HeadlessWindowServices::openFileDialog(const FileDialogRequest &)
{
    // An empty path is how a cancelled dialog answers.
    return {};
}

QString HeadlessWindowServices::saveFileDialog(const FileDialogRequest &)
{
    return {};
}

void HeadlessWindowServices::beep() {}

ScreenMetrics HeadlessWindowServices::screenMetrics() const
{
    return {};
}

QPoint HeadlessWindowServices::cursorPos() const
{
    return {};
}

// Without a display there is no pointer to move and no window to move.
bool HeadlessWindowServices::canMovePointer() const
{
    return false;
}

// Never moves anything; callers see the move as refused.
bool HeadlessWindowServices::setCursorPos(QPoint)
{
    return false;
}

bool HeadlessWindowServices::startSystemMove(QWidget &)
{
    return false;
}

} // namespace tonvara
