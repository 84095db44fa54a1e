// One room of the venue on the server's side: starts the room's thread with its RoomWorker,
// keeps the latest copy of the room's state that the thread sent, and hands requests to the
// thread by queued calls, answering each on the server's thread. Owned by the server; server
// thread only (the worker lives on the room's thread until that thread ends).
#pragma once

#include "ServedRoom.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QThread>

#include <chrono>
#include <memory>
#include <optional>

namespace tonvara {
class ServiceTimer;
class WindowServices;
} // namespace tonvara

namespace tonvara::cli {

class RoomWorker;

class Room : public QObject, public ServedRoom
{
    Q_OBJECT
  public:
    // device: what the line opens; when empty, deviceError says why the room cannot connect.
    // How often a venue command that has the room's line is looked for among the processes.
    static constexpr std::chrono::milliseconds kHolderCheckInterval{2000};

    // device: what the line opens; when empty, deviceError says why the room cannot connect.
    // services: the server thread's timers.
    Room(const QString &name, const QString &port, const QString &device,
         const QString &deviceError, WindowServices &services, QObject *parent = nullptr);
    // A request still waiting is answered: the room is no longer served.
    ~Room() override;

    // Before start(): the modes and KEY chosen when serve last ran.
    void restoreChosen(const QList<LiveChange> &chosen);
    void start();
    // No request is waiting for the room's thread.
    bool idle() const { return m_pending.isEmpty(); }

    QString name() const override { return m_name; }
    QString port() const override { return m_port; }
    RoomSnapshot snapshot() const override { return m_snapshot; }
    void submit(const QList<LiveChange> &changes, const QString &by, Done done) override;
    void release(Done done) override;
    void take(Done done) override;
    void holdForWork(const QString &work, qint64 pid, Done done) override;
    void giveBack(Done done) override;

  signals:
    // The line's state, or the work of the venue command that has it, changed.
    void stateChanged(const QString &state, const QString &busy);
    // Every acknowledged change, with the value it now has.
    void changeAcknowledged(const QString &key, int value);
    // A change that someone asked for (by: who), acknowledged: for the activity.
    void changeMade(const QString &key, int from, int to, const QString &by);
    // The last waiting request has been answered.
    void becameIdle();

  private:
    void onSnapshot(const RoomSnapshot &snapshot);
    void onRequestDone(quint64 request, const ChangeOutcome &outcome, const RoomSnapshot &snapshot);
    quint64 queue(Done done, const QString &by = {});
    void onChangeAcknowledged(quint64 request, const QString &key, int from, int to);
    void checkHolder();

    QString m_name;
    QString m_port;
    QString m_deviceError;
    QThread m_thread;
    RoomWorker *m_worker = nullptr; // deleted on its own thread as that thread ends
    RoomSnapshot m_snapshot;
    struct Pending
    {
        Done done;
        QString by;
    };
    QHash<quint64, Pending> m_pending;
    // The settings when a venue command took the line, and who it is ("venue apply").
    struct BeforeWork
    {
        QJsonObject settings;
        QString by;
    };
    std::optional<BeforeWork> m_beforeWork;
    quint64 m_nextRequest = 1;
    std::unique_ptr<ServiceTimer> m_holderCheck;
    qint64 m_holder = 0; // the venue command's process while it has the line
};

} // namespace tonvara::cli
