// What the HTTP side may ask of a room: its name, port and a copy of its state, and the three
// requests that go to the room's thread. Answers come back on the server's thread, later.
// Implemented by Room (a line on a thread of its own) and by the fuzz target's stand-in.
// Server thread only.
#pragma once

#include "LiveSettings.h"
#include "RoomSnapshot.h"

#include <QJsonObject>
#include <QString>

#include <functional>

namespace tonvara::cli {

class ServedRoom
{
  public:
    virtual ~ServedRoom() = default;

    // Called once with the outcome and the room object as it then is.
    using Done = std::function<void(const ChangeOutcome &outcome, const QJsonObject &room)>;

    virtual QString name() const = 0;
    virtual QString port() const = 0;
    virtual RoomSnapshot snapshot() const = 0;
    // Changes already checked whole; every one goes on the room's line in order. by: who asked,
    // as the activity names them.
    virtual void submit(const QList<LiveChange> &changes, const QString &by, Done done) = 0;
    virtual void release(Done done) = 0;
    virtual void take(Done done) = 0;
    // A venue command on this machine takes the room's line for its work (after the change on
    // the line has ended) and gives it back; the room shows as busy with that work meanwhile.
    // pid: the command's process; should it end without giving the room back, serve takes it.
    virtual void holdForWork(const QString &work, qint64 pid, Done done)
    {
        Q_UNUSED(work);
        Q_UNUSED(pid);
        done({ChangeOutcome::Kind::NotConnected, QStringLiteral("this room cannot be handed over")},
             json());
    }
    virtual void giveBack(Done done) { done({}, json()); }

    // {"name", "port", "state", "busy", "settings"} and "error" while there is one.
    QJsonObject json() const { return roomJson(name(), port(), snapshot()); }
    static QJsonObject roomJson(const QString &name, const QString &port,
                                const RoomSnapshot &snapshot);
};

} // namespace tonvara::cli
