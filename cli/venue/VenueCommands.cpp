/*
 * Runs the venue commands check, backup, apply, accept and restore over a venue file's rooms, and
 * reports each room as text lines or one JSON document. runVenueCommand first reads the venue,
 * picks the rooms, checks the metrics path and what accept or restore need. Only then does it make
 * a run folder named by the UTC start second, and only for commands that write files. Each room
 * then becomes a task run in parallel through an executor (the request's own, or
 * roomExecutorFor's), and describe turns each ended outcome into a RoomReport. Afterwards the run
 * folder is removed if empty, or else given a run.json manifest. A later restore reads that
 * manifest back through findRunFolder and parseRunManifest.
 */
#include "VenueCommands.h"

#include "CliOptions.h"
#include "ParallelJobs.h"
#include "Print.h"
#include "ProfileFile.h"
#include "ServeHold.h"
#include "VenueMetrics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace tonvara::cli {

namespace {

using Action = VenueRequest::Action;

// A run whose folder is already there (two runs in one second) takes the next free suffix.
constexpr int kMaxFolderSuffix = 99;

// Paths in messages use the platform's own separators.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The command's name as run.json records it; a value outside the enum gives an empty string.
QString actionName(Action action)
{
    switch (action) {
    case Action::Check:
        return QStringLiteral("check");
    case Action::Backup:
        return QStringLiteral("backup");
    case Action::Apply:
        return QStringLiteral("apply");
    case Action::Accept:
        return QStringLiteral("accept");
    case Action::Restore:
        return QStringLiteral("restore");
    }
    return {};
}

} // namespace

// Creates the backups folder if needed, then a new run folder named like yyyyMMddTHHmmssZ inside
// it. Suffix 1 is the bare stamp, so a third run in the same second gets "<stamp>-3", and the last
// one tried is "<stamp>-99".
std::optional<QString> makeRunFolder(const QString &backups, const QDateTime &utc, QString &why)
{
    if (!QDir().mkpath(backups)) {
        why = QStringLiteral("the backups folder %1 cannot be created").arg(shown(backups));
        return std::nullopt;
    }
    // toUTC gives the same name whatever time zone the given time carries.
    const QString stamp = utc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QDir dir(backups);
    for (int suffix = 1; suffix <= kMaxFolderSuffix; ++suffix) {
        const QString name = suffix == 1 ? stamp : QStringLiteral("%1-%2").arg(stamp).arg(suffix);
        // mkdir fails on a folder already there, so two runs never share one.
        if (dir.mkdir(name))
            return dir.filePath(name);
        // A failed mkdir for a name that is not there means nothing can be made in this folder, so
        // trying more suffixes would not help.
        if (!dir.exists(name)) {
            why = QStringLiteral("no folder can be made in %1").arg(shown(backups));
            return std::nullopt;
        }
    }
    why = QStringLiteral("too many runs in one second in %1").arg(shown(backups));
    return std::nullopt;
}

// Writes the manifest as indented JSON. A room's file key is left out when empty, and from is left
// out when empty, which runVenueCommand leaves it for every command but restore.
QByteArray runManifestJson(const RunManifest &manifest)
{
    QJsonArray rooms;
    for (const RunManifest::Room &room : manifest.rooms) {
        QJsonObject entry{{QStringLiteral("name"), room.name},
                          {QStringLiteral("port"), room.port},
                          {QStringLiteral("result"), room.result}};
        if (!room.file.isEmpty())
            entry.insert(QStringLiteral("file"), room.file);
        rooms.append(entry);
    }
    QJsonObject document{{QStringLiteral("venue"), manifest.venue},
                         {QStringLiteral("venueFile"), manifest.venueFile},
                         {QStringLiteral("command"), manifest.command},
                         {QStringLiteral("time"), manifest.time.toUTC().toString(Qt::ISODate)},
                         {QStringLiteral("version"), manifest.version},
                         {QStringLiteral("rooms"), rooms}};
    if (!manifest.from.isEmpty())
        document.insert(QStringLiteral("from"), manifest.from);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// Reads what runManifestJson writes. Only input that is not a JSON object, and a missing rooms
// array, are refused. Any other missing or mistyped key reads as an empty string or an invalid
// time, and a room entry that is not an object gives a room of empty strings.
std::optional<RunManifest> parseRunManifest(const QByteArray &bytes, QString &why)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        why = error.error != QJsonParseError::NoError
                  ? QStringLiteral("it is not JSON (%1)").arg(error.errorString())
                  : QStringLiteral("it is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    RunManifest manifest;
    manifest.venue = object.value(QStringLiteral("venue")).toString();
    manifest.venueFile = object.value(QStringLiteral("venueFile")).toString();
    manifest.command = object.value(QStringLiteral("command")).toString();
    manifest.time =
        QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODate);
    manifest.version = object.value(QStringLiteral("version")).toString();
    manifest.from = object.value(QStringLiteral("from")).toString();
    if (!object.value(QStringLiteral("rooms")).isArray()) {
        why = QStringLiteral("it lists no rooms");
        return std::nullopt;
    }
    for (const QJsonValue &value : object.value(QStringLiteral("rooms")).toArray()) {
        const QJsonObject room = value.toObject();
        manifest.rooms.append({room.value(QStringLiteral("name")).toString(),
                               room.value(QStringLiteral("port")).toString(),
                               room.value(QStringLiteral("result")).toString(),
                               room.value(QStringLiteral("file")).toString()});
    }
    return manifest;
}

// Example: run "x" with backups "/b" is tried first as "/b/x", then as "x" against the working
// folder, where it is made absolute.
std::optional<QString> findRunFolder(const QString &backups, const QString &run, QString &why)
{
    // A plain name is looked for among the runs first: that is what a report prints.
    const QString underBackups = QDir(backups).filePath(run);
    if (QFileInfo(underBackups).isDir())
        return QDir::cleanPath(underBackups);
    if (QFileInfo(run).isDir())
        return QDir::cleanPath(QFileInfo(run).absoluteFilePath());
    // A path that exists but is not a folder gets its own message; otherwise the message names
    // both places looked at.
    why = QFileInfo::exists(run) ? QStringLiteral("%1 is not a backup run's folder").arg(shown(run))
                                 : QStringLiteral("no backup run %1: neither %2 nor %1 is a "
                                                  "folder")
                                       .arg(shown(run), shown(underBackups));
    return std::nullopt;
}

// The names of the other rooms whose baseline is the same file. Rooms are compared by name, so the
// room itself is never listed.
QStringList roomsSharingBaseline(const Venue &venue, const VenueRoom &room)
{
    // The same file under two spellings (a symbolic link, "./") is still one file.
    const auto fileOf = [](const QString &path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        // A baseline that does not exist has no canonical path, so it is compared as written.
        return canonical.isEmpty() ? path : canonical;
    };
    const QString baseline = fileOf(room.baselinePath);
    QStringList others;
    for (const VenueRoom &other : venue.rooms) {
        if (other.name != room.name && fileOf(other.baselinePath) == baseline)
            others.append(other.name);
    }
    return others;
}

// Joins the arguments into one line that a POSIX shell splits back into the same words. An
// argument made only of plain characters stays as it is; any other is single-quoted, each ' inside
// becoming '\''. For example, it's becomes 'it'\''s', and an empty argument becomes ''.
QString shellCommand(const QStringList &arguments)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    QStringList words;
    for (const QString &argument : arguments) {
        if (plain.match(argument).hasMatch())
            words.append(argument);
        else
            words.append(QLatin1Char('\'') +
                         QString(argument).replace(QLatin1String("'"), QLatin1String("'\\''")) +
                         QLatin1Char('\''));
    }
    return words.join(QLatin1Char(' '));
}

// Does one room's work on its line in this process, chosen by the job's action. The run folder
// goes to every step but checkRoom.
RoomOutcome workRoomHere(const RoomJob &job, JobStatus &status)
{
    switch (job.action) {
    case Action::Check:
        return checkRoom(job.room, status);
    case Action::Backup:
        return backupRoom(job.room, job.folder, status);
    case Action::Apply:
    case Action::Restore:
        // A restore is an apply whose baseline is the backup's settings.
        return applyRoom(job.room, job.folder, job.dryRun, status);
    case Action::Accept:
        return acceptRoom(job.room, job.folder, status);
    }
    // A default outcome, reached only for a value outside the enum.
    return {};
}

namespace {

// The file and folder the metrics go to, checked before any port is touched.
QString metricsFileProblem(const QString &path)
{
    const QFileInfo info(path);
    // Nothing here creates the folder, so it must already exist; an empty result means the path
    // can be written.
    if (!info.absoluteDir().exists())
        return QStringLiteral("the folder %1 does not exist").arg(shown(info.absolutePath()));
    if (info.exists() && !info.isFile())
        return QStringLiteral("it is not a regular file");
    // A folder the file cannot be created in (read-only, /proc) would waste every room's read.
    if (const SaveResult writable = checkDocumentWritable(path); !writable.ok)
        return QStringLiteral("the file cannot be created or replaced there (%1)")
            .arg(writable.reason);
    return {};
}

// A room may hold a number its setting cannot hold (written by an older tool, or by hand on
// the line); the difference then shows the raw number and says so.
bool beyondMaximum(const SettingDifference &d)
{
    // Only the second value is compared. Example: 12 on a setting whose maximum is 10 is beyond
    // it.
    return d.secondValue > settingMaximum(d.setting);
}

// One object per difference, with both numbers and both texts. beyondMaximum and maximum are added
// only when the second value exceeds the setting's maximum.
QJsonArray differencesJson(const std::vector<SettingDifference> &differences)
{
    QJsonArray list;
    for (const SettingDifference &d : differences) {
        QJsonObject entry{{QStringLiteral("key"), QString::fromStdString(d.key)},
                          {QStringLiteral("title"), QString::fromStdString(d.title)},
                          {QStringLiteral("baseline"), d.firstValue},
                          {QStringLiteral("target"), d.secondValue},
                          // Both values as diff words them ("off", "-8dB").
                          {QStringLiteral("baselineText"), QString::fromStdString(d.firstText)},
                          {QStringLiteral("targetText"), QString::fromStdString(d.secondText)}};
        if (beyondMaximum(d)) {
            entry.insert(QStringLiteral("beyondMaximum"), true);
            entry.insert(QStringLiteral("maximum"), settingMaximum(d.setting));
        }
        list.append(entry);
    }
    return list;
}

// The lines diff prints, baseline against room, indented under the room's line.
QStringList differenceText(std::vector<SettingDifference> differences)
{
    // The vector is taken by value, so rewriting secondText here leaves the caller's outcome as it
    // was. Example: 12 against a maximum of 10 prints as "12 (beyond its maximum 10)".
    for (SettingDifference &d : differences) {
        if (beyondMaximum(d))
            d.secondText = std::to_string(d.secondValue) + " (beyond its maximum " +
                           std::to_string(settingMaximum(d.setting)) + ")";
    }
    QStringList lines;
    for (const std::string &line : differenceLines(differences, "baseline", "room"))
        lines.append(QStringLiteral("  ") + QString::fromStdString(line));
    return lines;
}

// Example: 1 gives "1 setting", while 0 and 3 give "0 settings" and "3 settings".
QString settingsCount(std::size_t count)
{
    return count == 1 ? QStringLiteral("1 setting") : QStringLiteral("%1 settings").arg(count);
}

struct RoomReport
{
    // Set only where the room ended as the command means it to; the command's exit code follows
    // it.
    bool ok = false;
    QString status;    // the JSON status, which run.json records as the room's result
    QStringList lines; // the first names the room
    // The room's entry in the rooms array of the --json document.
    QJsonObject json;
};

// What a command's report needs besides each room's outcome.
struct RunContext
{
    Action action = Action::Check;
    bool dryRun = false;
    QString venueFile; // absolute, for a command to paste
    QString from;      // restore: the run restored from, as given
};

// The command that puts a room back from the backup this run made of it.
QString restoreCommand(const RunContext &run, const VenueRoom &room, const QString &backup)
{
    // Example: a backup file in the run folder "<stamp>" gives "... venue restore <venue file>
    // --room <name> --from <stamp>". That plain folder name is what findRunFolder looks for under
    // the backups first.
    return shellCommand({QString::fromLatin1(kProgramName), QStringLiteral("venue"),
                         QStringLiteral("restore"), run.venueFile, QStringLiteral("--room"),
                         room.name, QStringLiteral("--from"),
                         QFileInfo(backup).absoluteDir().dirName()});
}

// Example: an upload that failed, with backup b, reads "failed at <step>: <error>; the room is now
// partly written; the backup is b".
QString failureText(const RoomOutcome &outcome)
{
    QString text =
        QStringLiteral("failed at %1: %2").arg(stepName(outcome.failedAt), outcome.error);
    // An upload cut short leaves some settings new and the rest old.
    if (outcome.failedAt == RoomStep::Upload)
        text += QStringLiteral("; the room is now partly written");
    if (!outcome.backupPath.isEmpty())
        text += QStringLiteral("; the backup is %1").arg(shown(outcome.backupPath));
    return text;
}

// What one room's outcome means for the command, as text and as JSON.
RoomReport describe(const RunContext &run, const VenueRoom &room, const RoomOutcome &outcome)
{
    // status is the same word in the JSON entry and in run.json, and lines ends with the summary
    // line prepended in front of any hint added below.
    RoomReport report;
    QJsonObject &json = report.json;
    json.insert(QStringLiteral("name"), room.name);
    json.insert(QStringLiteral("port"), room.port);
    // Rounded to one decimal: 2.46 seconds is recorded as 2.5.
    json.insert(QStringLiteral("seconds"), qRound(outcome.seconds * 10.0) / 10.0);
    if (!outcome.ok) {
        json.insert(QStringLiteral("step"), stepName(outcome.failedAt));
        json.insert(QStringLiteral("error"), outcome.error);
    }
    if (!outcome.backupPath.isEmpty())
        json.insert(QStringLiteral("backup"), outcome.backupPath);
    // Check always lists differences, even for an unread room, where the list is empty; other
    // commands list them only once the room was read.
    if (outcome.read || run.action == Action::Check)
        json.insert(QStringLiteral("differences"), differencesJson(outcome.differences));

    const std::size_t drift = outcome.differences.size();
    const auto beyond = std::size_t(
        std::count_if(outcome.differences.begin(), outcome.differences.end(), beyondMaximum));
    QString &status = report.status;
    QString text;
    bool listDifferences = false;
    switch (run.action) {
    case Action::Check:
        if (!outcome.read) {
            status = QStringLiteral("unreachable");
            text = outcome.error;
        } else if (drift == 0) {
            status = QStringLiteral("match");
            text = QStringLiteral("matches its baseline");
        } else {
            status = QStringLiteral("drift");
            // Example: three differences, one of them beyond its maximum, read "3 settings differ
            // (1 beyond its maximum)".
            text = drift == 1 ? QStringLiteral("1 setting differs")
                              : QStringLiteral("%1 settings differ").arg(drift);
            if (beyond > 0)
                text += QStringLiteral(" (%1 beyond its maximum)").arg(beyond);
            listDifferences = true;
        }
        // For check, drift also counts as not ok, so a drifting room fails the command's exit
        // code.
        report.ok = outcome.read && drift == 0;
        break;
    case Action::Backup:
        status = outcome.ok ? QStringLiteral("saved") : QStringLiteral("failed");
        text = outcome.ok ? QStringLiteral("saved to %1 in %2 s")
                                .arg(shown(outcome.backupPath))
                                .arg(outcome.seconds, 0, 'f', 1)
                          : failureText(outcome);
        report.ok = outcome.ok;
        break;
    case Action::Apply:
    case Action::Restore: {
        const bool restore = run.action == Action::Restore;
        const QString goal =
            restore ? QStringLiteral("the backup") : QStringLiteral("its baseline");
        if (!outcome.ok) {
            status = QStringLiteral("failed");
            text = failureText(outcome);
            // A failure after the read still lists what differed, so the report shows what was to
            // change.
            listDifferences = outcome.read;
        } else if (drift == 0) {
            status = QStringLiteral("unchanged");
            // A dry run names its goal, while a real run with nothing to change still names its
            // backup path.
            text = run.dryRun
                       ? QStringLiteral("unchanged: it matches %1").arg(goal)
                       : QStringLiteral("unchanged, backup %1").arg(shown(outcome.backupPath));
            report.ok = true;
        } else if (run.dryRun) {
            status = QStringLiteral("would-change");
            text = QStringLiteral("would change %1").arg(settingsCount(drift));
            listDifferences = true;
        } else {
            status = restore ? QStringLiteral("restored") : QStringLiteral("applied");
            // Example: a restore from run R that changed 2 settings reads "restored from R and
            // verified (2 settings), backup <path>".
            text = QStringLiteral("%1 and verified (%2), backup %3")
                       .arg(restore ? QStringLiteral("restored from %1").arg(run.from)
                                    : QStringLiteral("applied"),
                            settingsCount(drift), shown(outcome.backupPath));
            listDifferences = true;
            report.ok = true;
        }
        json.insert(QStringLiteral("uploaded"), outcome.uploaded);
        json.insert(QStringLiteral("verified"), outcome.verified);
        // A room the upload reached but that does not end as meant can be put back as it was.
        const bool touched =
            outcome.failedAt == RoomStep::Upload || outcome.failedAt == RoomStep::Verify;
        // With no backup there is nothing to put back from, so no command is offered.
        if (touched && !outcome.backupPath.isEmpty()) {
            const QString command = restoreCommand(run, room, outcome.backupPath);
            // True after an Upload failure and false after a Verify failure.
            json.insert(QStringLiteral("partlyWritten"), outcome.failedAt == RoomStep::Upload);
            json.insert(QStringLiteral("restore"), command);
            // Appended now, it stays below the summary line that is prepended at the end.
            report.lines.append(QStringLiteral("  to put back what it held: ") + command);
        }
        break;
    }
    case Action::Accept:
        status = outcome.ok ? QStringLiteral("accepted") : QStringLiteral("failed");
        json.insert(QStringLiteral("baseline"), room.baselinePath);
        if (!outcome.previousBaseline.isEmpty())
            json.insert(QStringLiteral("previousBaseline"), outcome.previousBaseline);
        // Example: a change to 1 setting reads "accepted into <baseline> (1 setting changed), the
        // old baseline is kept as <previous>".
        text = outcome.ok ? QStringLiteral("accepted into %1 (%2 changed), the old baseline is "
                                           "kept as %3")
                                .arg(shown(room.baselinePath), settingsCount(drift),
                                     shown(outcome.previousBaseline))
                          : failureText(outcome);
        listDifferences = outcome.ok;
        report.ok = outcome.ok;
        break;
    }
    // Inserted after the switch, because every case sets status.
    json.insert(QStringLiteral("status"), status);
    report.lines.prepend(room.name + QStringLiteral(": ") + text);
    if (listDifferences)
        report.lines += differenceText(outcome.differences);
    return report;
}

// The rooms a command works: every room, or those --room names (without regard to case).
std::optional<QList<VenueRoom>> chosenRooms(const Venue &venue, const QStringList &names,
                                            QString &why)
{
    // No --room means every room the venue lists.
    if (names.isEmpty())
        return venue.rooms;
    QList<VenueRoom> chosen;
    for (const QString &name : names) {
        const auto found =
            std::find_if(venue.rooms.begin(), venue.rooms.end(), [&name](const VenueRoom &room) {
                return room.name.compare(name, Qt::CaseInsensitive) == 0;
            });
        // The first unknown name refuses the whole command, and the message lists every known
        // name.
        if (found == venue.rooms.end()) {
            QStringList known;
            for (const VenueRoom &room : venue.rooms)
                known.append(room.name);
            why = QStringLiteral("no room named '%1' in %2 (its rooms: %3)")
                      .arg(name, shown(venue.filePath), known.join(QStringLiteral(", ")));
            return std::nullopt;
        }
        chosen.append(*found);
    }
    // In the file's order, as every report is.
    std::sort(chosen.begin(), chosen.end(),
              [](const VenueRoom &a, const VenueRoom &b) { return a.line < b.line; });
    return chosen;
}

// Example: a and b give "a", "b".
QString quotedNames(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    return quoted.join(QStringLiteral(", "));
}

// The settings a restore puts back: the room's file in the run, checked as Import checks it,
// from a run that run.json says is this venue's and holds this room. nullopt with why.
std::optional<ProfileData> restoredSettings(const Venue &venue, const VenueRoom &room,
                                            const QString &run, QString &why)
{
    // On failure, findRunFolder's why is passed up as it is.
    const std::optional<QString> folder = findRunFolder(venue.backupsPath, run, why);
    if (!folder)
        return std::nullopt;
    const QString manifestPath = QDir(*folder).filePath(QString::fromLatin1(kRunManifestName));
    if (QFileInfo::exists(manifestPath)) {
        const FileBytes bytes = readSmallFile(manifestPath);
        std::optional<RunManifest> manifest;
        // A file that cannot be read and one that does not parse end in the same message, with why
        // holding the reason from either.
        if (bytes.ok)
            manifest = parseRunManifest(bytes.bytes, why);
        else
            why = bytes.reason;
        if (!manifest) {
            why = QStringLiteral("%1: cannot be read: %2").arg(shown(manifestPath), why);
            return std::nullopt;
        }
        // Two venues may share one backups folder; a renamed venue is still its file.
        if (manifest->venue != venue.name && manifest->venueFile != venue.filePath) {
            why = QStringLiteral("the run %1 is of venue \"%2\" (%3), not of \"%4\"")
                      .arg(shown(*folder), manifest->venue, shown(manifest->venueFile), venue.name);
            return std::nullopt;
        }
        const auto listed = std::find_if(
            manifest->rooms.begin(), manifest->rooms.end(),
            [&room](const RunManifest::Room &entry) { return entry.name == room.name; });
        if (listed == manifest->rooms.end()) {
            QStringList names;
            for (const RunManifest::Room &entry : manifest->rooms)
                names.append(entry.name);
            why = QStringLiteral("the run %1 holds no room \"%2\" (its rooms: %3)")
                      .arg(shown(*folder), room.name, quotedNames(names));
            return std::nullopt;
        }
    } else {
        // A run folder without run.json is still used, with a warning; only the presence of the
        // room's file is checked.
        printErr(QStringLiteral("warning: %1 has no %2: the room's name is not checked against "
                                "it")
                     .arg(shown(*folder), QString::fromLatin1(kRunManifestName)));
    }
    const QString file = backupFilePath(*folder, room.name);
    if (!QFileInfo::exists(file)) {
        why = QStringLiteral("the run %1 holds no backup of room \"%2\" (%3 is not there)")
                  .arg(shown(*folder), room.name, QFileInfo(file).fileName());
        return std::nullopt;
    }
    const ProfileCheck check = loadProfileFile(file);
    // A file loadProfileFile refuses stops the restore, while missing keys only bring a warning.
    if (const QString refusal = profileRefusalAt(shown(file), check); !refusal.isEmpty()) {
        why = refusal;
        return std::nullopt;
    }
    if (const QString missing = missingKeysWarning(check); !missing.isEmpty())
        printErr(QStringLiteral("warning: %1: %2").arg(shown(file), missing));
    return check.data;
}

// What accept and restore must know before any room is touched: accept, that no other room
// shares the baseline (unless forced); restore, the settings to put back, which take the place
// of the room's baseline. The refusal, or empty.
QString prepareRooms(const VenueRequest &request, const Venue &venue, QList<VenueRoom> &rooms)
{
    // Accept and restore look only at the first chosen room.
    if (request.action == Action::Accept && !request.force) {
        const VenueRoom &room = rooms.first();
        if (const QStringList others = roomsSharingBaseline(venue, room); !others.isEmpty())
            return QStringLiteral("%1: the baseline %2 is also the baseline of %3 %4; "
                                  "accepting \"%5\" would change %6 too. Give each room "
                                  "a baseline of its own, or --force to change them all")
                .arg(venue.name, shown(room.baselinePath),
                     others.size() == 1 ? QStringLiteral("room") : QStringLiteral("rooms"),
                     quotedNames(others), room.name,
                     others.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    }
    if (request.action == Action::Restore) {
        VenueRoom &room = rooms.first();
        QString why;
        const std::optional<ProfileData> settings =
            restoredSettings(venue, room, request.from, why);
        if (!settings)
            return QStringLiteral("%1: %2; no room was touched").arg(venue.name, why);
        // The backup's settings replace the baseline only in this command's copy of the room, so
        // the apply work writes them; the venue's own rooms are left as they were.
        room.baseline = *settings;
        // The old baseline's warning no longer applies once its settings are replaced.
        room.baselineWarning.clear();
    }
    return {};
}

// A run folder no room wrote into is not kept (rmdir removes only an empty one); one that
// holds a room's file gets run.json, which says whose it is. False when that cannot be written.
bool keepRunFolder(const QString &folder, const RunManifest &manifest)
{
    // rmdir succeeds only on an empty folder, so a run where no room wrote a file leaves no folder
    // behind.
    if (QDir().rmdir(folder))
        return true;
    const QString path = QDir(folder).filePath(QString::fromLatin1(kRunManifestName));
    const SaveResult saved = writeFileAtomically(path, runManifestJson(manifest));
    if (!saved.ok)
        printErr(QStringLiteral("%1: could not be written: %2").arg(shown(path), saved.reason));
    return saved.ok;
}

} // namespace

// Every refusal before rooms are worked returns kExitUsage, even one that is not a usage error.
// kExitFailed is returned when a room did not end ok, a room's callback never ran, or run.json or
// the metrics could not be written; otherwise kExitOk.
int runVenueCommand(const VenueRequest &request,
                    const std::function<void(const QString &)> &usageError)
{
    QElapsedTimer clock;
    clock.start();
    QString venueName;
    // Refused before any room is touched: the reason on standard error, and with --json the
    // same as a document on standard output, so that a caller that reads JSON learns why.
    const auto refuse = [&](const QString &text, bool usage = false) {
        usage ? usageError(text) : printErr(text);
        if (request.json) {
            QJsonObject document{{QStringLiteral("error"), text},
                                 {QStringLiteral("rooms"), QJsonArray()}};
            // venueName is set only once the venue file has been read, so a document refusing an
            // unreadable file has no venue key.
            if (!venueName.isEmpty())
                document.insert(QStringLiteral("venue"), venueName);
            printOut(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)));
        }
        return kExitUsage;
    };

    const auto read = readVenueFile(request.venueFile);
    if (const auto *error = std::get_if<VenueError>(&read))
        return refuse(error->text());
    const Venue &venue = std::get<Venue>(read);
    venueName = venue.name;
    QString why;
    std::optional<QList<VenueRoom>> rooms = chosenRooms(venue, request.rooms, why);
    // An unknown room name goes to usageError instead of printErr.
    if (!rooms)
        return refuse(why, /*usage=*/true);
    if (!request.metrics.isEmpty()) {
        if (const QString problem = metricsFileProblem(request.metrics); !problem.isEmpty())
            return refuse(
                QStringLiteral("%1: cannot be written: %2").arg(shown(request.metrics), problem));
    }
    if (const QString refusal = prepareRooms(request, venue, *rooms); !refusal.isEmpty())
        return refuse(refusal);
    for (const VenueRoom &room : *rooms) {
        if (!room.baselineWarning.isEmpty())
            printErr(QStringLiteral("warning: %1: the baseline %2: %3")
                         .arg(room.name, shown(room.baselinePath), room.baselineWarning));
    }

    // Check and a dry-run apply get no run folder; a dry-run restore still gets one, which is
    // removed if nothing is written into it.
    const bool writesFiles =
        request.action != Action::Check && !(request.action == Action::Apply && request.dryRun);
    const QDateTime started = QDateTime::currentDateTimeUtc();
    QString folder;
    if (writesFiles) {
        const std::optional<QString> made = makeRunFolder(venue.backupsPath, started, why);
        if (!made)
            return refuse(QStringLiteral("%1: %2; no room was touched").arg(venue.name, why));
        folder = *made;
    }

    const RunContext run{request.action, request.dryRun, venue.filePath, request.from};
    // The request's own executor takes precedence; otherwise the serve announcement is looked up
    // here, once for all rooms.
    const RoomExecutor executor = request.executor ? request.executor : roomExecutorFor(venue.filePath);
    std::vector<RoomOutcome> outcomes(std::size_t(rooms->size()));
    std::vector<RoomReport> reports(outcomes.size());
    QStringList names;
    QList<JobTask> tasks;
    // Each task writes only its own slot of outcomes, indexed by i, and gets its own copy of the
    // job and the executor.
    for (qsizetype i = 0; i < rooms->size(); ++i) {
        const RoomJob job{request.action, rooms->at(i), folder, request.dryRun};
        names.append(job.room.name);
        tasks.append([&outcomes, i, job, executor](JobStatus &status) {
            outcomes[std::size_t(i)] = executor(job, status);
        });
    }
    bool allOk = true;
    // Set by the callback for each room that ended; a room never marked counts as failed, both in
    // allOk and in run.json.
    std::vector<bool> ended(outcomes.size(), false);
    const bool verifies =
        (request.action == Action::Apply || request.action == Action::Restore) && !request.dryRun;
    // Without --json, each room's lines are printed as soon as it ends; with --json everything
    // goes into one document at the end.
    runInParallel(names, tasks, QStringLiteral("rooms"), verifies, [&](qsizetype i) {
        const std::size_t k = std::size_t(i);
        ended[k] = true;
        reports[k] = describe(run, rooms->at(i), outcomes[k]);
        if (!request.json) {
            for (const QString &line : reports[k].lines)
                printOut(line);
        }
    });
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QJsonArray roomsJson;
    QList<RoomMetrics> metrics;
    RunManifest manifest{venue.name,
                         venue.filePath,
                         actionName(request.action),
                         started,
                         QCoreApplication::applicationVersion(),
                         request.action == Action::Restore ? request.from : QString(),
                         {}};
    for (std::size_t k = 0; k < reports.size(); ++k) {
        const VenueRoom &room = rooms->at(qsizetype(k));
        allOk = allOk && ended[k] && reports[k].ok;
        roomsJson.append(reports[k].json);
        metrics.append(
            RoomMetrics{room.name, outcomes[k].read, int(outcomes[k].differences.size())});
        // run.json names the room's backup, or else its previous baseline, and keeps only the file
        // name.
        const QString written = !outcomes[k].backupPath.isEmpty() ? outcomes[k].backupPath
                                                                  : outcomes[k].previousBaseline;
        manifest.rooms.append({room.name, room.port,
                               ended[k] ? reports[k].status : QStringLiteral("failed"),
                               written.isEmpty() ? QString() : QFileInfo(written).fileName()});
    }
    // A run.json that cannot be written fails the command even when every room was ok.
    if (!folder.isEmpty() && !keepRunFolder(folder, manifest))
        allOk = false;

    if (request.json) {
        QJsonObject document{{QStringLiteral("venue"), venue.name},
                             {QStringLiteral("rooms"), roomsJson}};
        // dryRun is reported only for apply.
        if (request.action == Action::Apply)
            document.insert(QStringLiteral("dryRun"), request.dryRun);
        // The folder is named only if it still exists, that is, if keepRunFolder did not remove it
        // as empty.
        if (!folder.isEmpty() && QFileInfo::exists(folder))
            document.insert(QStringLiteral("folder"), folder);
        printOut(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)));
    }
    if (!request.metrics.isEmpty()) {
        const SaveResult written = writeFileAtomically(
            request.metrics,
            venueCheckMetrics(venue.name, metrics, QDateTime::currentDateTimeUtc(), seconds));
        if (!written.ok) {
            printErr(QStringLiteral("%1: the metrics could not be written: %2")
                         .arg(shown(request.metrics), written.reason));
            // A metrics file that cannot be written fails the command even when every room was ok.
            return kExitFailed;
        }
    }
    return allOk ? kExitOk : kExitFailed;
}

} // namespace tonvara::cli
