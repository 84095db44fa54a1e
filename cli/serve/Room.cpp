/*
 * Runs each room's RoomWorker on a thread of the room's own and reaches it only through queued
 * calls, so the worker's line and timers stay on that thread. Every request (changes, release,
 * take, hold for a venue command, give back) gets an id and a pending callback from queue, and the
 * worker's requestDone ends it with the room's JSON once the final snapshot is taken in.
 * Acknowledged changes update the cached settings at once and are reported as changeMade with the
 * name of whoever asked. A room held for a venue command remembers that command's process id, and
 * a timer gives the room back once the process is gone.
 */
#include "Room.h"

#include "RoomWorker.h"
#include "WindowServices.h"

#include <cerrno>
#include <csignal>
#include <utility>

namespace tonvara::cli {

// The error key appears only when there is an error to show.
QJsonObject ServedRoom::roomJson(const QString &name, const QString &port,
                                 const RoomSnapshot &snapshot)
{
    QJsonObject room{{QStringLiteral("name"), name},
                     {QStringLiteral("port"), port},
                     {QStringLiteral("state"), roomStateText(snapshot.state)},
                     {QStringLiteral("busy"), snapshot.busy},
                     {QStringLiteral("settings"), snapshot.settings}};
    if (!snapshot.error.isEmpty())
        room.insert(QStringLiteral("error"), snapshot.error);
    return room;
}

Room::Room(const QString &name, const QString &port, const QString &device,
           const QString &deviceError, WindowServices &services, QObject *parent)
    : QObject(parent), m_name(name), m_port(port), m_deviceError(deviceError),
      m_holderCheck(services.createTimer(kHolderCheckInterval, this))
{
    connect(m_holderCheck.get(), &ServiceTimer::tick, this, &Room::checkHolder);
    m_snapshot.error = deviceError;
    m_thread.setObjectName(QStringLiteral("room ") + name);
    m_worker = new RoomWorker(device);
    m_worker->moveToThread(&m_thread);
    // The worker's timers and line belong to its thread: it is deleted there, last.
    RoomWorker *worker = m_worker;
    // The worker has no parent, so it can move to the room's thread. This connection runs on that
    // thread when it finishes, so the worker is deleted there.
    connect(
        &m_thread, &QThread::finished, worker, [worker] { delete worker; }, Qt::DirectConnection);
    connect(m_worker, &RoomWorker::snapshotChanged, this, &Room::onSnapshot);
    connect(m_worker, &RoomWorker::changeAcknowledged, this, &Room::onChangeAcknowledged);
    connect(m_worker, &RoomWorker::requestDone, this, &Room::onRequestDone);
}

Room::~Room()
{
    // The pending map is taken out whole before anyone is answered, so a callback that reaches
    // back into this room finds nothing pending. Each waiter hears NotConnected rather than
    // nothing at all.
    const QHash<quint64, Pending> pending = std::exchange(m_pending, {});
    for (const Pending &waiting : pending)
        waiting.done(
            {ChangeOutcome::Kind::NotConnected, QStringLiteral("the room is no longer served")},
            json());
    // A thread that ran deletes the worker through its finished connection; a worker whose thread
    // never started is deleted here instead.
    if (m_thread.isRunning()) {
        RoomWorker *worker = m_worker;
        QMetaObject::invokeMethod(
            worker, [worker] { worker->stop(); }, Qt::QueuedConnection);
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_worker;
    }
}

void Room::restoreChosen(const QList<LiveChange> &chosen)
{
    m_worker->restoreChosen(chosen);
}

void Room::start()
{
    m_thread.start();
    RoomWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->start(); }, Qt::QueuedConnection);
}

quint64 Room::queue(Done done, const QString &by)
{
    // Ids only grow, so an answer that arrives late cannot be matched to a newer request.
    const quint64 id = m_nextRequest++;
    m_pending.insert(id, {std::move(done), by});
    return id;
}

void Room::submit(const QList<LiveChange> &changes, const QString &by, Done done)
{
    const quint64 id = queue(std::move(done), by);
    RoomWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, id, changes] { worker->submit(id, changes); }, Qt::QueuedConnection);
}

void Room::release(Done done)
{
    const quint64 id = queue(std::move(done));
    RoomWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, id] { worker->release(id); }, Qt::QueuedConnection);
}

void Room::take(Done done)
{
    const quint64 id = queue(std::move(done));
    RoomWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, id] { worker->take(id); }, Qt::QueuedConnection);
}

void Room::holdForWork(const QString &work, qint64 pid, Done done)
{
    // The wrapped callback runs on this thread when the worker answers. Only a Done outcome makes
    // the command the holder and arms the check.
    const quint64 id = queue([this, pid, work, done = std::move(done)](const ChangeOutcome &outcome,
                                                                       const QJsonObject &room) {
        if (outcome.kind == ChangeOutcome::Kind::Done) {
            m_holder = pid;
            m_holderCheck->setEnabled(true);
            // What the command changes shows once the room has read its target again.
            if (!m_snapshot.settings.isEmpty())
                m_beforeWork = {m_snapshot.settings, QStringLiteral("venue ") + work};
        }
        done(outcome, room);
    });
    RoomWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, id, work] { worker->release(id, work); }, Qt::QueuedConnection);
}

void Room::giveBack(Done done)
{
    // The holder is cleared and the check stopped before the worker is asked, so no tick can ask
    // for the room again in the meantime.
    m_holder = 0;
    m_holderCheck->setEnabled(false);
    const quint64 id = queue(std::move(done));
    RoomWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, id] { worker->take(id, /*work=*/true); }, Qt::QueuedConnection);
}

void Room::checkHolder()
{
    // A command that ended without giving the room back (killed, or its machine's power cut
    // short its run) must not leave the room closed for the rest of the evening.
    if (m_holder > 0 && (::kill(pid_t(m_holder), 0) == 0 || errno == EPERM))
        return;
    // Reached when the recorded process no longer exists, because kill with signal 0 failed with
    // an error other than EPERM, or when no holder is recorded at all.
    giveBack([](const ChangeOutcome &, const QJsonObject &) {});
}

void Room::onSnapshot(const RoomSnapshot &snapshot)
{
    const RoomState before = m_snapshot.state;
    const QString busyBefore = m_snapshot.busy;
    m_snapshot = snapshot;
    // When the worker reports no error for a room that is not connected, the room shows the device
    // error it was made with.
    if (m_snapshot.error.isEmpty() && m_snapshot.state == RoomState::NotConnected)
        m_snapshot.error = m_deviceError;
    if (snapshot.state != before || snapshot.busy != busyBefore)
        emit stateChanged(roomStateText(snapshot.state), snapshot.busy);
    // The comparison waits for the first snapshot that is connected, idle and has settings, so a
    // snapshot taken in the middle of the work does not end it.
    if (m_beforeWork && m_snapshot.state == RoomState::Connected && m_snapshot.busy.isEmpty() &&
        !m_snapshot.settings.isEmpty()) {
        // Back from a venue command's work: every value it changed is an entry of its own.
        const BeforeWork work = std::move(*m_beforeWork);
        m_beforeWork.reset();
        for (auto it = m_snapshot.settings.constBegin(); it != m_snapshot.settings.constEnd();
             ++it) {
            const QJsonValue was = work.settings.value(it.key());
            // Only numbers that differ are reported. For work "apply", KEY 0 before and 3 after
            // gives changeMade("KEY", 0, 3, "venue apply"); keys that are new since the work began
            // are skipped because their old value is undefined.
            if (was.isDouble() && it->isDouble() && was.toInt() != it->toInt())
                emit changeMade(it.key(), was.toInt(), it->toInt(), work.by);
        }
    }
}

void Room::onChangeAcknowledged(quint64 request, const QString &key, int from, int to)
{
    // The copy follows each change at once: a page that asks between two changes of one
    // request sees the first.
    m_snapshot.settings.insert(key, to);
    // Only a request that is still pending names who asked; the change is announced as
    // acknowledged either way.
    const auto pending = m_pending.constFind(request);
    if (pending != m_pending.cend())
        emit changeMade(key, from, to, pending->by);
    emit changeAcknowledged(key, to);
}

void Room::onRequestDone(quint64 request, const ChangeOutcome &outcome,
                         const RoomSnapshot &snapshot)
{
    // The snapshot is taken in first, so the JSON passed to the callback shows the room after the
    // request.
    onSnapshot(snapshot);
    const Pending pending = m_pending.take(request);
    // An id that is not pending gives an empty callback, which is passed over.
    if (pending.done)
        pending.done(outcome, json());
    if (m_pending.isEmpty())
        emit becameIdle();
}

} // namespace tonvara::cli
