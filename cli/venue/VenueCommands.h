// The venue commands of tonvara-cli: check, backup, apply, accept and restore. Reads the venue
// file whole first (a bad one writes FILE:LINE: reason and nothing else happens), then works
// every room chosen in a thread of its own, prints one report per room in the file's order (or
// one JSON document) and returns the exit status. Every run folder gets a run.json that says
// whose rooms it holds. Main thread; needs a QCoreApplication.
#pragma once

#include "RoomWork.h"
#include "VenueFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tonvara::cli {

enum class VenueAction
{
    Check,
    Backup,
    Apply,
    Accept,
    Restore
};

// One room's part of a command, as the command hands it to whatever runs it.
struct RoomJob
{
    VenueAction action = VenueAction::Check;
    VenueRoom room; // for restore, its baseline holds the settings to restore
    QString folder; // the run's folder; empty when the command writes no file
    bool dryRun = false;
};
// Runs one room's job on the calling thread (one of the command's job threads).
using RoomExecutor = std::function<RoomOutcome(const RoomJob &, JobStatus &)>;
// The room's work on its own line, opened here.
RoomOutcome workRoomHere(const RoomJob &job, JobStatus &status);

struct VenueRequest
{
    using Action = VenueAction;
    Action action = Action::Check;
    QString venueFile;
    bool json = false;
    QString metrics;   // check: the Prometheus text file to write, empty for none
    QStringList rooms; // the rooms named, empty for every room (accept and restore: one)
    bool dryRun = false;
    QString from;          // restore: the backup run, a folder name under BACKUPS or a path
    bool force = false;    // accept: even a baseline that other rooms share
    RoomExecutor executor; // empty: workRoomHere
};

// A new, empty folder for one run's files: BACKUPS/20261211T143000Z from the time given, or
// with -2, -3 ... when a run in the same second made that one. nullopt with why when none can
// be made.
std::optional<QString> makeRunFolder(const QString &backups, const QDateTime &utc, QString &why);

// What run.json records of a run, and reads back for restore.
struct RunManifest
{
    struct Room
    {
        QString name;
        QString port;
        QString result; // the room's status in the command's report: "saved", "applied" ...
        QString file;   // its file in the folder, empty when it wrote none
    };
    QString venue;
    QString venueFile;
    QString command; // "backup", "apply", "accept", "restore"
    QDateTime time;  // UTC
    QString version; // of tonvara-cli
    QString from;    // restore: the run restored from
    QList<Room> rooms;
};
inline constexpr const char *kRunManifestName = "run.json";
QByteArray runManifestJson(const RunManifest &manifest);
// nullopt with why when the bytes are not a manifest.
std::optional<RunManifest> parseRunManifest(const QByteArray &bytes, QString &why);

// The folder a restore's --from names: a run's name under backups, else a path of its own.
// nullopt with why when neither is a folder.
std::optional<QString> findRunFolder(const QString &backups, const QString &run, QString &why);

// The other rooms of the venue whose baseline is the same file as room's.
QStringList roomsSharingBaseline(const Venue &venue, const VenueRoom &room);

// A command line as a shell reads it back: arguments with blanks or quotes single-quoted.
QString shellCommand(const QStringList &arguments);

// usageError: prints a usage error (the caller's words for the command); the status is then 2.
int runVenueCommand(const VenueRequest &request,
                    const std::function<void(const QString &)> &usageError);

} // namespace tonvara::cli
