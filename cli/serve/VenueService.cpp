/*
 * Builds and runs a served venue. The constructor makes the ApiRouter and VenueServer first, then
 * one Room per entry, and wires each room's signals into broadcasts on the server, records in the
 * activity log and writes to the state file. useStateFile loads each room's chosen modes and KEY
 * into m_state and into the rooms, and keepChosen rewrites the whole file whenever a kept value
 * changes. reload keeps rooms whose name and port are unchanged, adds new ones and releases the
 * rest. A stop moves m_stopStage from 0 to 3: it waits for the rooms to go idle, then for the
 * connections to close, with each wait bounded by m_stopTimer, and then calls the stored callback.
 */
#include "VenueService.h"

#include "ApiRouter.h"
#include "HeadlessWindowServices.h"
#include "PortName.h"
#include "ProfileFile.h"
#include "Room.h"
#include "VenueServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <cstdio>

namespace tonvara::cli {

namespace {

// What a room keeps across a restart of serve: its chosen modes and KEY. The rest is the
// target's own and is read at every connection.
const QStringList &chosenKeys()
{
    // Built once on first use. keepChosen and useStateFile both filter by this list, so any other
    // key a room acknowledges never reaches the state file.
    static const QStringList keys{QStringLiteral("MUSICMODE"), QStringLiteral("MICMODE"),
                                  QStringLiteral("EFFMODE"), QStringLiteral("KEY")};
    return keys;
}

// A state file is a few dozen bytes a room.
constexpr qint64 kMaxStateFileBytes = 1024 * 1024;

// Flushed at once, so each warning is out on stderr before whatever the process does next.
void warn(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

} // namespace

VenueService::VenueService(const QString &venue, const QList<ServedRoomEntry> &rooms,
                           const QStringList &portTable, AccessPolicy access,
                           WindowServices *services, QObject *parent)
    : QObject(parent), m_venue(venue), m_portTable(portTable)
{
    // With no services given, the service owns headless ones. m_ownServices is declared before the
    // router, server, rooms and timer, so it outlives everything that holds the reference.
    if (!services) {
        m_ownServices = std::make_unique<HeadlessWindowServices>();
        services = m_ownServices.get();
    }
    m_services = services;
    // The order matters: the router and server must exist before any room, because each room's
    // connections broadcast through m_server. The router starts with no rooms and gets the full
    // list in one publishRooms call.
    m_router = std::make_unique<ApiRouter>(venue, QList<ServedRoom *>{}, std::move(access));
    m_router->setActivityLog(&m_activity);
    m_server = std::make_unique<VenueServer>(*m_router, *m_services);
    // Every activity entry goes out as an {"activity": ...} event to every open event socket.
    m_activity.setListener([this](const ActivityEntry &entry) {
        m_server->broadcast(QJsonObject{{QStringLiteral("activity"), entry.json()}});
    });
    for (const ServedRoomEntry &entry : rooms)
        m_rooms.append(addRoom(entry));
    publishRooms();
    // One timer serves both waits of a stop. Each tick calls finishStop, which moves on from
    // whichever stage is current.
    m_stopTimer = m_services->createTimer(kStopWaitForChanges, this);
    connect(m_stopTimer.get(), &ServiceTimer::tick, this, &VenueService::finishStop);
    // Only in stage 2 does the last connection closing end the stop; before that, no one is
    // waiting for connections to close.
    connect(m_server.get(), &VenueServer::connectionsClosed, this, [this] {
        if (m_stopStage == 2)
            finishStop();
    });
}

VenueService::~VenueService()
{
    // The sockets go first, so no answer is written while the rooms' threads end.
    m_activity.setListener({});
    m_server.reset();
    qDeleteAll(m_rooms);
    m_rooms.clear();
    // A leaving room already deleted through deleteLater comes back null from its QPointer, and
    // deleting null does nothing, so only rooms still waiting on their release are deleted here.
    for (const QPointer<Room> &room : std::as_const(m_leaving))
        delete room.data();
}

Room *VenueService::addRoom(const ServedRoomEntry &entry)
{
    // An unresolved port does not stop the room from being made. why carries port.error when there
    // is one, or else port.missing.
    const PortName port = resolvePort(entry.port, m_portTable);
    const QString why = port.error.isEmpty() ? port.missing : port.error;
    auto *room = new Room(entry.name, entry.port, port.device, why, *m_services, this);
    // name is copied into the lambdas, so they do not depend on entry, which refers into the
    // caller's list.
    const QString name = entry.name;
    connect(room, &Room::changeAcknowledged, this, [this, name](const QString &key, int value) {
        m_server->broadcast(QJsonObject{{QStringLiteral("room"), name},
                                        {QStringLiteral("key"), key},
                                        {QStringLiteral("value"), value}});
        keepChosen(name, key, value);
    });
    connect(room, &Room::changeMade, this,
            [this, name](const QString &key, int from, int to, const QString &by) {
                m_activity.record(name, key, from, to, by);
            });
    connect(room, &Room::stateChanged, this,
            [this, name](const QString &state, const QString &busy) {
                m_server->broadcast(QJsonObject{{QStringLiteral("room"), name},
                                                {QStringLiteral("state"), state},
                                                {QStringLiteral("busy"), busy}});
            });
    // In stage 1 the stop moves on as soon as every room is idle, without waiting for the timer.
    connect(room, &Room::becameIdle, this, [this] {
        if (m_stopStage == 1 &&
            std::all_of(m_rooms.begin(), m_rooms.end(), [](const Room *r) { return r->idle(); }))
            finishStop();
    });
    // m_state holds values only after useStateFile has run, so rooms made in the constructor start
    // without them. Rooms added later by reload take whatever was kept under their name.
    const QJsonObject kept = m_state.value(name).toObject();
    if (!kept.isEmpty()) {
        const ParsedChanges chosen = parseLiveChanges(QJsonDocument(kept).toJson());
        if (chosen.ok())
            room->restoreChosen(chosen.changes);
        else
            warn(QStringLiteral("%1: the modes kept for %2 are not used: %3")
                     .arg(m_statePath, name, chosen.error));
    }
    return room;
}

void VenueService::publishRooms()
{
    // The router sees exactly the current m_rooms, in the venue's order, as ServedRoom pointers.
    m_router->setVenue(m_venue, QList<ServedRoom *>(m_rooms.begin(), m_rooms.end()));
}

quint16 VenueService::listen(const QHostAddress &address, quint16 port, QString &error)
{
    return m_server->listenOn(address, port, error);
}

void VenueService::useStateFile(const QString &path)
{
    m_statePath = path;
    QFile file(path);
    // A missing file is not an error: it is created at the first kept change.
    if (!file.exists())
        return;
    QJsonParseError parsed{};
    const QJsonDocument document =
        file.open(QIODevice::ReadOnly)
            ? QJsonDocument::fromJson(file.read(kMaxStateFileBytes), &parsed)
            : QJsonDocument();
    // A file that cannot be opened or is not a JSON object lands here. A file over
    // kMaxStateFileBytes is read only up to that size, which leaves its JSON cut short.
    if (!document.isObject()) {
        warn(QStringLiteral("%1: not a state file of serve; the rooms start at MUSIC1, MIC1 and "
                            "KTV1 and it is replaced at the first change")
                 .arg(path));
        return;
    }
    // For example, {"rooms":{"A":{"KEY":3,"VOL":9}}} keeps {"KEY":3} for room A. Rooms the file
    // names that are not in this venue are not copied into m_state, so the next write leaves them
    // out.
    const QJsonObject rooms = document.object().value(QStringLiteral("rooms")).toObject();
    // Only the chosen keys, only for rooms of this venue.
    for (Room *room : std::as_const(m_rooms)) {
        QJsonObject kept;
        const QJsonObject saved = rooms.value(room->name()).toObject();
        for (const QString &key : chosenKeys())
            if (saved.contains(key))
                kept.insert(key, saved.value(key));
        if (kept.isEmpty())
            continue;
        // Kept values go through the same parser as live changes. One value the parser refuses
        // discards that room's whole kept set.
        const ParsedChanges chosen = parseLiveChanges(QJsonDocument(kept).toJson());
        if (!chosen.ok()) {
            warn(QStringLiteral("%1: the modes kept for %2 are not used: %3")
                     .arg(path, room->name(), chosen.error));
            continue;
        }
        m_state.insert(room->name(), kept);
        room->restoreChosen(chosen.changes);
    }
}

void VenueService::keepChosen(const QString &room, const QString &key, int value)
{
    // Nothing is kept until useStateFile has named a path, and only the chosen keys are kept.
    if (m_statePath.isEmpty() || !chosenKeys().contains(key))
        return;
    QJsonObject kept = m_state.value(room).toObject();
    // An unchanged value writes nothing, so repeated acknowledgements of the same value leave the
    // disk alone.
    if (kept.value(key) == QJsonValue(value))
        return;
    kept.insert(key, value);
    m_state.insert(room, kept);
    // The whole state is written each time, as {"rooms":{...}} on one compact line with a trailing
    // newline.
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("rooms"), m_state}})
                                 .toJson(QJsonDocument::Compact) +
                             '\n';
    // Whole or not at all: a power cut mid-write leaves the last state, never half of one.
    const SaveResult saved = writeFileAtomically(m_statePath, bytes);
    // A failure is warned about only when its reason differs from the last one said. A success
    // clears m_stateError, so a later failure is said again.
    if (!saved.ok && saved.reason != m_stateError)
        warn(QStringLiteral("%1: the rooms' modes cannot be kept: %2")
                 .arg(m_statePath, saved.reason));
    m_stateError = saved.ok ? QString() : saved.reason;
}

void VenueService::startRooms()
{
    for (Room *room : std::as_const(m_rooms))
        room->start();
}

void VenueService::reload(const QString &venue, const QList<ServedRoomEntry> &rooms)
{
    m_venue = venue;
    QList<Room *> next;
    QList<Room *> added;
    QList<Room *> old = m_rooms;
    for (const ServedRoomEntry &entry : rooms) {
        // A room is kept only when both its name and port match; a renamed room, or one moved to
        // another port, is released and made anew. Each match is erased from old, so one old room
        // cannot be claimed by two entries.
        const auto same = std::find_if(old.begin(), old.end(), [&](Room *room) {
            return room->name() == entry.name && room->port() == entry.port;
        });
        if (same != old.end()) {
            next.append(*same);
            old.erase(same);
            continue;
        }
        Room *room = addRoom(entry);
        next.append(room);
        added.append(room);
    }
    m_rooms = next;
    // The router gets the new list before the old rooms are released, so no new request reaches a
    // room that is leaving.
    publishRooms();
    // A room that goes ends the change on its line first; its line then closes, and staff see
    // it released before it leaves.
    for (Room *room : std::as_const(old)) {
        m_leaving.append(room);
        // m_leaving holds the room until the release callback runs. deleteLater lets that callback
        // return before the room is deleted.
        room->release([this, room](const ChangeOutcome &, const QJsonObject &) {
            m_leaving.removeAll(room);
            room->deleteLater();
        });
    }
    // Only new rooms start here; the kept rooms are already running.
    for (Room *room : std::as_const(added))
        room->start();
}

void VenueService::stop(std::function<void()> stopped)
{
    // A second call in stage 1 calls finishStop twice. The first call moves to stage 2 and closes
    // the connections; the second sees stage 2 and ends at once. In stage 3 nothing happens. The
    // stopped passed to a later call is never stored.
    if (m_stopStage > 0) {
        // Asked again: no more waiting.
        if (m_stopStage == 1)
            finishStop();
        if (m_stopStage == 2)
            finishStop();
        return;
    }
    m_stopped = std::move(stopped);
    m_stopStage = 1;
    m_server->stopAccepting();
    // With no change in progress, the first wait is skipped.
    if (std::all_of(m_rooms.begin(), m_rooms.end(), [](const Room *r) { return r->idle(); }))
        return finishStop();
    m_stopTimer->setInterval(kStopWaitForChanges);
    m_stopTimer->setEnabled(true);
}

void VenueService::finishStop()
{
    // Stage 1 ends here by a timer tick, by every room going idle, or by a second stop. While
    // connections remain, the timer is rearmed for the second wait.
    if (m_stopStage == 1) {
        m_stopStage = 2;
        m_server->closeConnections();
        if (m_server->connectionCount() > 0) {
            m_stopTimer->setInterval(kStopWaitForClients);
            m_stopTimer->setEnabled(true);
            return;
        }
    }
    // Any other stage, such as a repeat after the stop has ended, does nothing.
    if (m_stopStage != 2)
        return;
    m_stopStage = 3;
    m_stopTimer->setEnabled(false);
    if (m_stopped)
        m_stopped();
}

} // namespace tonvara::cli
