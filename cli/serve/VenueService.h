// A venue being served: one Room per room of the venue (each on its own thread), the ApiRouter
// over them, the VenueServer that carries it, the activity log, and the wiring that turns every
// acknowledged change and every change of a room's state into an event on the open event
// sockets, and every change someone asked for (or a venue command made) into an activity entry
// and an event. It
// keeps each room's chosen modes and KEY in a state file, reads the venue again on request
// (rooms that did not change keep their lines), and stops without cutting a change in half.
// Server thread only.
#pragma once

#include "AccessPolicy.h"
#include "ActivityLog.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace tonvara {
class ServiceTimer;
class WindowServices;
} // namespace tonvara

namespace tonvara::cli {

class ApiRouter;
class Room;
class VenueServer;

struct ServedRoomEntry
{
    QString name;
    QString port; // as the venue file gives it
};

class VenueService : public QObject
{
    Q_OBJECT
  public:
    // How long a stop waits for the changes already on the rooms' lines, and then for the
    // clients to take their answers and close frames.
    static constexpr std::chrono::milliseconds kStopWaitForChanges{10000};
    static constexpr std::chrono::milliseconds kStopWaitForClients{2000};

    // portTable: the devices COM1, COM2 ... stand for. services: the server thread's timers;
    // null for the real ones.
    VenueService(const QString &venue, const QList<ServedRoomEntry> &rooms,
                 const QStringList &portTable, AccessPolicy access,
                 WindowServices *services = nullptr, QObject *parent = nullptr);
    ~VenueService() override;

    // The port it listens on, or 0 with error set. Nothing is opened before this.
    quint16 listen(const QHostAddress &address, quint16 port, QString &error);
    // Before startRooms(): where each room's chosen modes and KEY are kept. What the file holds
    // is what the rooms start from. A file that cannot be read is said on stderr and replaced.
    void useStateFile(const QString &path);
    // Every room's line opens, each on its own thread.
    void startRooms();

    // The venue file read again: rooms with the same name and port keep their lines; rooms no
    // longer there (or renamed) are released once their change has ended and go; new rooms
    // connect.
    void reload(const QString &venue, const QList<ServedRoomEntry> &rooms);
    // Stops accepting, lets the changes already on the lines end (bounded), answers them,
    // closes the event sockets with a close frame, then calls stopped. A second call ends the
    // wait at once.
    void stop(std::function<void()> stopped);

    ApiRouter &router() { return *m_router; }
    VenueServer &server() { return *m_server; }
    // Changes made here that bypass the rooms (none so far) are recorded with
    // activity().record(room, key, from, to, by).
    ActivityLog &activity() { return m_activity; }

  private:
    Room *addRoom(const ServedRoomEntry &entry);
    void publishRooms();
    void keepChosen(const QString &room, const QString &key, int value);
    void finishStop();

    QString m_venue;
    QStringList m_portTable;
    std::unique_ptr<WindowServices> m_ownServices;
    WindowServices *m_services = nullptr;
    QList<Room *> m_rooms;
    QList<QPointer<Room>> m_leaving; // rooms no longer in the venue, until their line is closed
    ActivityLog m_activity;
    std::unique_ptr<ApiRouter> m_router;
    std::unique_ptr<VenueServer> m_server;
    QString m_statePath;
    QJsonObject m_state;  // room name -> {"MUSICMODE": .., "MICMODE": .., "EFFMODE": .., "KEY": ..}
    QString m_stateError; // the last failure said, so it is said once
    std::unique_ptr<ServiceTimer> m_stopTimer;
    std::function<void()> m_stopped;
    int m_stopStage = 0; // 0 running, 1 waiting for changes, 2 waiting for clients, 3 stopped
};

} // namespace tonvara::cli
