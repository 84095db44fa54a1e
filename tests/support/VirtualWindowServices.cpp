// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualWindowServices.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace tonvara {

// A timer with no clock of its own: it holds an interval, a due time and an enabled flag, and
// VirtualWindowServices decides when it ticks. It registers itself on construction and unregisters
// on destruction, unless the services were destroyed first.
class VirtualTimer : public ServiceTimer
{
public:
    VirtualTimer(VirtualWindowServices &services, Millis interval, QObject *parent)
        : ServiceTimer(parent), m_services(&services), m_interval(interval)
    {
        m_services->registerTimer(this);
    }
    ~VirtualTimer() override
    {
        if (m_services)
            m_services->unregisterTimer(this);
    }

    // Changing the interval of a running timer restarts its count from now. A stopped timer only
    // takes the new interval.
    void setInterval(Millis interval) override
    {
        m_interval = interval;
        if (m_enabled)
            m_due = m_services->now() + m_interval;
    }
    Millis interval() const override { return m_interval; }
    void setEnabled(bool enabled) override
    {
        m_enabled = enabled;
        // Enabling always restarts the count at now + interval. Disabling leaves m_due as it was.
        if (enabled)
            m_due = m_services->now() + m_interval;
    }
    bool isEnabled() const override { return m_enabled; }

    VirtualWindowServices *m_services;
    Millis m_interval;
    Millis m_due{0};
    bool m_enabled = false;
    // Set while the timer's own tick runs, so a wait nested inside a tick handler cannot deliver
    // that timer again.
    bool m_delivering = false;
    // Drawn from the same counter as scheduled callbacks, so it breaks ties between timers due at
    // the same time.
    std::uint64_t m_order = 0;
};

VirtualWindowServices::VirtualWindowServices() = default;

VirtualWindowServices::~VirtualWindowServices()
{
    // Detaches the timers that outlive the services, so their destructors do not call back into
    // freed memory.
    for (VirtualTimer *timer : m_timers)
        timer->m_services = nullptr;
}

std::unique_ptr<ServiceTimer> VirtualWindowServices::createTimer(Millis interval, QObject *parent)
{
    return std::make_unique<VirtualTimer>(*this, interval, parent);
}

void VirtualWindowServices::registerTimer(VirtualTimer *timer)
{
    timer->m_order = m_order++;
    m_timers.push_back(timer);
}

void VirtualWindowServices::unregisterTimer(VirtualTimer *timer)
{
    std::erase(m_timers, timer);
}

// Finds the earliest due time among enabled timers not in delivery, and among all scheduled
// callbacks. It is false when nothing is pending, which means a wait could never end.
bool VirtualWindowServices::nextDue(Millis &at) const
{
    bool found = false;
    for (const VirtualTimer *timer : m_timers) {
        if (!timer->m_enabled || timer->m_delivering)
            continue;
        if (!found || timer->m_due < at)
            at = timer->m_due;
        found = true;
    }
    for (const Scheduled &s : m_scheduled) {
        if (!found || s.at < at)
            at = s.at;
        found = true;
    }
    return found;
}

bool VirtualWindowServices::deliverOneDue()
{
    // Earliest due first; equal times in creation order, callbacks before timers.
    auto scheduled = std::min_element(m_scheduled.begin(), m_scheduled.end(),
                                      [](const Scheduled &a, const Scheduled &b) {
                                          return a.at != b.at ? a.at < b.at : a.order < b.order;
                                      });
    VirtualTimer *timer = nullptr;
    for (VirtualTimer *t : m_timers) {
        if (!t->m_enabled || t->m_delivering || t->m_due > m_now)
            continue;
        if (!timer || t->m_due < timer->m_due ||
            (t->m_due == timer->m_due && t->m_order < timer->m_order))
            timer = t;
    }
    // A due callback wins over a due timer at the same or a later time. For example, with a
    // callback at 10 and a timer due at 10, the callback runs first.
    const bool scheduledDue = scheduled != m_scheduled.end() && scheduled->at <= m_now;
    if (scheduledDue && (!timer || scheduled->at <= timer->m_due)) {
        // The action is taken out and erased before it runs, so one that schedules more work or
        // waits again cannot run itself a second time.
        auto action = std::move(scheduled->action);
        m_scheduled.erase(scheduled);
        action();
        return true;
    }
    if (!timer)
        return false;
    // The next tick comes one interval after this one; after a blocking pause, one interval
    // after now, as a real timer that missed its ticks would behave.
    timer->m_due += timer->m_interval;
    if (timer->m_due <= m_now)
        timer->m_due = m_now + timer->m_interval;
    timer->m_delivering = true;
    // The tick handler may delete the timer. The guard keeps the flag from being written through a
    // dangling pointer.
    QPointer<ServiceTimer> guard(timer);
    emit timer->tick();
    if (guard)
        timer->m_delivering = false;
    return true;
}

void VirtualWindowServices::processPendingEvents()
{
    QCoreApplication::processEvents();
    // Delivers everything already due without moving the clock.
    while (deliverOneDue()) {
    }
}

// Delivers one due item. Failing that, it moves the clock to the next due time and delivers that
// item.
void VirtualWindowServices::waitForEvents()
{
    QCoreApplication::processEvents();
    if (deliverOneDue()) {
        m_idleWaits = 0;
        return;
    }
    Millis at{};
    if (nextDue(at)) {
        m_idleWaits = 0;
        m_now = std::max(m_now, at);
        deliverOneDue();
        return;
    }
    // Nothing can ever end this wait: a fault in the code under test, not a slow machine.
    if (++m_idleWaits > 100000)
        qFatal("virtual wait with nothing scheduled");
}

// Moves the clock without delivering anything, like a blocking sleep. Overdue timers tick on the
// next wait and are rescheduled from now.
void VirtualWindowServices::pause(Millis duration)
{
    pauses.append(duration);
    m_now += duration;
}

void VirtualWindowServices::advance(Millis duration)
{
    // Moves the clock to each due time within the duration and delivers in order, then settles at
    // the end. Items due after the end stay pending.
    const Millis end = m_now + duration;
    for (;;) {
        QCoreApplication::processEvents();
        if (deliverOneDue())
            continue;
        Millis at{};
        if (!nextDue(at) || at > end)
            break;
        m_now = std::max(m_now, at);
    }
    m_now = std::max(m_now, end);
    QCoreApplication::processEvents();
}

bool VirtualWindowServices::runUntil(const std::function<bool()> &done, Millis limit)
{
    // Stops as soon as done() holds. It is false when nothing more falls due within the limit.
    const Millis end = m_now + limit;
    while (!done()) {
        QCoreApplication::processEvents();
        if (deliverOneDue())
            continue;
        Millis at{};
        if (!nextDue(at) || at > end)
            break;
        m_now = std::max(m_now, at);
    }
    return done();
}

void VirtualWindowServices::scheduleAt(Millis at, std::function<void()> action)
{
    // Times in the past are clamped to now, so the clock never runs backwards.
    m_scheduled.push_back({std::max(at, m_now), m_order++, std::move(action)});
}

MessageAnswer VirtualWindowServices::messageBox(const QString &text, MessageIcon icon,
                                                MessageButtons buttons)
{
    messages.append({text, icon, buttons, m_now});
    if (onMessage)
        onMessage(messages.constLast());
    // Virtual time passes while the box is open, so timers and deliveries keep running. Without a
    // queued answer, a Yes/No question gets No here, unlike the Yes that RecordingQtServices
    // gives.
    advance(messageOpenFor);
    if (!messageAnswers.empty()) {
        const MessageAnswer answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

QString VirtualWindowServices::openFileDialog(const FileDialogRequest &request)
{
    dialogRequests.append(request);
    // An empty queue gives an empty path.
    if (openDialogAnswers.empty())
        return {};
    QString answer = openDialogAnswers.front();
    openDialogAnswers.pop_front();
    return answer;
}

QString VirtualWindowServices::saveFileDialog(const FileDialogRequest &request)
{
    dialogRequests.append(request);
    if (saveDialogAnswers.empty())
        return {};
    QString answer = saveDialogAnswers.front();
    saveDialogAnswers.pop_front();
    return answer;
}

QStringList VirtualWindowServices::messageTexts() const
{
    QStringList texts;
    for (const RecordedMessage &m : messages)
        texts.append(m.text);
    return texts;
}

} // namespace tonvara
