// SPDX-License-Identifier: GPL-3.0-or-later
#include "VenueFile.h"

#include "IniDocument.h"
#include "ProfileFile.h"
#include "SystemSerialLine.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace tonvara::cli {

namespace {

// Section and key names are compared through sameIniName, so these spellings match whatever case
// sameIniName accepts.
constexpr QByteArrayView kVenueSection = "Venue";
constexpr QByteArrayView kRoomPrefix = "Room";
constexpr QByteArrayView kNameKey = "Name";
constexpr QByteArrayView kBackupsKey = "Backups";
constexpr QByteArrayView kPortKey = "Port";
constexpr QByteArrayView kBaselineKey = "Baseline";
// A relative Backups value, and this default too, is resolved against the venue file's own folder
// in build, not against the working directory.
constexpr const char *kDefaultBackups = "backups";

// The same reason is given for a comment after a section header and for one after a value.
constexpr const char *kCommentOnItsOwnLine = "a comment must stand on a line of its own";

// Whether text holds what reads as a comment after a value: a blank, then ';' or '#'. The
// file's comments are whole lines, so "Backups=backups  ; the default" would name a folder
// "backups  ; the default"; such a line is refused rather than taken literally or guessed at.
bool holdsComment(QByteArrayView text)
{
    // The scan starts at index 1 because a mark only counts after a blank: "backups  ; x" is
    // refused at the ';', while "a;b" and "C#" pass as plain text.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if ((text[i] == ';' || text[i] == '#') && (text[i - 1] == ' ' || text[i - 1] == '\t'))
            return true;
    }
    return false;
}

// A key seen in a section: its value and line.
struct Seen
{
    QString value;
    int line = 0;
};

// A room as scan found it; port and baseline stay nullopt until their keys appear, and build
// refuses the room if either is still missing.
struct RoomDraft
{
    QString name;
    int line = 0;
    std::optional<Seen> port;
    std::optional<Seen> baseline;
};

// The venue section's keys; with no [Venue] section both stay nullopt and build falls back to its
// defaults.
struct VenueDraft
{
    int line = 0; // of [Venue]; 0 when there is none
    std::optional<Seen> name;
    std::optional<Seen> backups;
};

// The room name of a "Room NAME" section; nullopt when the section is not a room's, an empty
// string when it is a room without a name.
std::optional<QString> roomNameOf(const QByteArray &section)
{
    // A section shorter than "Room", or one whose first four characters are not "Room" as
    // sameIniName compares them, is not a room at all.
    if (section.size() < kRoomPrefix.size() ||
        !sameIniName(section.first(kRoomPrefix.size()), kRoomPrefix))
        return std::nullopt;
    const QByteArray rest = section.mid(kRoomPrefix.size());
    // After the prefix there must be nothing or a blank: "Room Stage A" yields "Stage A", "Room"
    // alone yields "", and "Rooms" yields nullopt.
    if (!rest.isEmpty() && rest.front() != ' ' && rest.front() != '\t')
        return std::nullopt; // "Rooms", "Roomy": not a room
    // An empty result is still a room, and scan refuses it with its own reason.
    return QString::fromUtf8(rest.trimmed());
}

// Keys here are the ASCII constants above, so Latin-1 suffices.
QString keyName(QByteArrayView key)
{
    return QString::fromLatin1(key.toByteArray());
}

// scan fills m_venue and m_rooms, and build turns them into a Venue. readVenueFile makes a fresh
// Reader for each call, because a second scan on the same Reader would find its own [Venue] and
// rooms again and report them as repeated.
class Reader
{
  public:
    Reader(const QString &path, const QStringList &portTable) : m_path(path), m_portTable(portTable)
    {
    }

    std::variant<Venue, VenueError> read()
    {
        const FileBytes file = readSmallFile(m_path);
        if (!file.ok)
            return fault(0, QStringLiteral("cannot be read: %1").arg(file.reason));
        if (!looksLikeText(file.bytes))
            return fault(0, QStringLiteral("cannot be read: it holds bytes that are not text"));
        const IniDocument doc = IniDocument::parse(file.bytes);
        // The whole shape is checked before any port is resolved or any baseline is opened, so a
        // shape fault late in the file wins over a port fault early in it.
        if (std::optional<VenueError> error = scan(doc))
            return *error;
        return build();
    }

  private:
    VenueError fault(int line, const QString &reason) const
    {
        return VenueError{m_path, line, reason};
    }

    // The file's shape line by line: sections, keys, values; the first fault with its line.
    std::optional<VenueError> scan(const IniDocument &doc)
    {
        // Tracks which section the following KEY=value lines belong to.
        enum class In
        {
            Nothing,
            Venue,
            Room
        } in = In::Nothing;
        // Lines are counted from 1 as doc.lines() gives them, and this count is the number every
        // fault reports.
        int lineNumber = 0;
        for (const IniDocument::Line &line : doc.lines()) {
            ++lineNumber;
            const QByteArray trimmed = line.text.trimmed();
            switch (line.kind) {
            case IniDocument::LineKind::Other:
                // Blank lines and whole-line comments are skipped; anything else the parser could
                // not classify is a fault.
                if (!trimmed.isEmpty() && !trimmed.startsWith(';') && !trimmed.startsWith('#'))
                    return fault(lineNumber,
                                 QStringLiteral("not a [section], a KEY=value line or a comment"));
                break;
            case IniDocument::LineKind::Section: {
                // The text after the last ']' is tested first, so "[Venue]  ; main" reports the
                // comment rule rather than the missing-']' reason it would otherwise hit.
                if (holdsComment(trimmed.mid(trimmed.lastIndexOf(']') + 1)))
                    return fault(lineNumber, QString::fromLatin1(kCommentOnItsOwnLine));
                if (!trimmed.endsWith(']'))
                    return fault(lineNumber, QStringLiteral("a section name must end with ']'"));
                if (sameIniName(line.name, kVenueSection)) {
                    // The line is 0 until a [Venue] header is seen, since counting starts at 1.
                    if (m_venue.line > 0)
                        return fault(lineNumber,
                                     QStringLiteral("a second [Venue] section (the first is at "
                                                    "line %1)")
                                         .arg(m_venue.line));
                    m_venue.line = lineNumber;
                    in = In::Venue;
                    break;
                }
                const std::optional<QString> room = roomNameOf(line.name);
                if (!room)
                    return fault(lineNumber,
                                 QStringLiteral("unknown section [%1]: a venue file has [Venue] "
                                                "and [Room NAME] sections")
                                     .arg(QString::fromUtf8(line.name)));
                if (room->isEmpty())
                    return fault(lineNumber, QStringLiteral("a room needs a name: [Room NAME]"));
                // Each earlier room is checked two ways: names equal ignoring case ("Stage" and
                // "stage"), and equal backup file names ("A/B" and "A_B" both become "A_B").
                for (const RoomDraft &other : m_rooms) {
                    if (other.name.compare(*room, Qt::CaseInsensitive) == 0)
                        return fault(lineNumber,
                                     QStringLiteral("a second room named \"%1\" (the first is at "
                                                    "line %2)")
                                         .arg(*room)
                                         .arg(other.line));
                    const QString file = roomFileName(*room);
                    if (roomFileName(other.name).compare(file, Qt::CaseInsensitive) == 0)
                        return fault(lineNumber,
                                     QStringLiteral("rooms \"%1\" and \"%2\" would share the "
                                                    "backup file name \"%3\": rename one")
                                         .arg(other.name, *room, file));
                }
                // The room is appended before its keys are read; Entry lines reach it through
                // m_rooms.last().
                m_rooms.append(RoomDraft{*room, lineNumber, {}, {}});
                in = In::Room;
                break;
            }
            case IniDocument::LineKind::Entry: {
                // Only the text after the first '=' is tested, so "Name=Hall ; main" is refused
                // while a key name itself is left alone.
                if (holdsComment(QByteArrayView(line.text).sliced(line.text.indexOf('=') + 1)))
                    return fault(lineNumber, QString::fromLatin1(kCommentOnItsOwnLine));
                const Seen seen{QString::fromUtf8(line.value), lineNumber};
                switch (in) {
                case In::Nothing:
                    return fault(lineNumber,
                                 QStringLiteral("a key before any section: put it under [Venue] "
                                                "or a [Room NAME]"));
                case In::Venue:
                    if (sameIniName(line.name, kNameKey)) {
                        if (auto error = take(m_venue.name, kNameKey, seen))
                            return error;
                    } else if (sameIniName(line.name, kBackupsKey)) {
                        if (auto error = take(m_venue.backups, kBackupsKey, seen))
                            return error;
                    } else {
                        return fault(lineNumber,
                                     QStringLiteral("unknown key %1 in [Venue]: it takes Name and "
                                                    "Backups")
                                         .arg(QString::fromUtf8(line.name)));
                    }
                    break;
                case In::Room: {
                    // In::Room is set only right after an append, so last() is the room whose
                    // header came most recently.
                    RoomDraft &room = m_rooms.last();
                    if (sameIniName(line.name, kPortKey)) {
                        if (auto error = take(room.port, kPortKey, seen))
                            return error;
                    } else if (sameIniName(line.name, kBaselineKey)) {
                        if (auto error = take(room.baseline, kBaselineKey, seen))
                            return error;
                    } else {
                        return fault(lineNumber,
                                     QStringLiteral("unknown key %1 in room \"%2\": a room takes "
                                                    "Port and Baseline")
                                         .arg(QString::fromUtf8(line.name), room.name));
                    }
                    break;
                }
                }
                break;
            }
            }
        }
        return std::nullopt;
    }

    // Records a key's first value; a second one or an empty one is a fault.
    std::optional<VenueError> take(std::optional<Seen> &slot, QByteArrayView key, const Seen &seen)
    {
        // The repeat check comes first, so an empty second value reports "given twice" rather than
        // "needs a value".
        if (slot)
            return fault(seen.line, QStringLiteral("%1 given twice (the first is at line %2)")
                                        .arg(keyName(key))
                                        .arg(slot->line));
        if (seen.value.isEmpty())
            return fault(seen.line, QStringLiteral("%1 needs a value").arg(keyName(key)));
        slot = seen;
        return std::nullopt;
    }

    // The rooms' ports and baselines, once the file's shape is known to be right.
    std::variant<Venue, VenueError> build() const
    {
        // Every relative path in the file resolves against the venue file's folder.
        const QFileInfo info(m_path);
        const QDir folder = info.absoluteDir();
        Venue venue;
        venue.filePath = info.absoluteFilePath();
        // Without Name, the venue takes the file's name minus its last suffix: "hall.venue.ini"
        // becomes "hall.venue".
        venue.name = m_venue.name ? m_venue.name->value : info.completeBaseName();
        // An absolute Backups value is kept as given; cleanPath folds "." and ".." away.
        venue.backupsPath = QDir::cleanPath(folder.absoluteFilePath(
            m_venue.backups ? m_venue.backups->value : QString::fromLatin1(kDefaultBackups)));
        if (m_rooms.isEmpty())
            return fault(0, QStringLiteral("no rooms: a venue needs at least one [Room NAME] "
                                           "section with Port and Baseline"));

        // Rooms are built in file order, and the first fault returns at once; later rooms are not
        // resolved or loaded.
        for (const RoomDraft &draft : m_rooms) {
            // Port is tested before Baseline, and a missing key is reported at the room's section
            // header, since there is no line of its own to point at.
            for (const auto &[seen, key] :
                 {std::pair{&draft.port, kPortKey}, std::pair{&draft.baseline, kBaselineKey}}) {
                if (!*seen)
                    return fault(
                        draft.line,
                        QStringLiteral("room \"%1\" has no %2").arg(draft.name, keyName(key)));
            }
            VenueRoom room;
            room.name = draft.name;
            room.line = draft.line;
            room.port = draft.port->value;
            // A port that cannot be resolved is reported at the Port line, with resolvePort's own
            // reason.
            room.portName = resolvePort(room.port, m_portTable);
            if (!room.portName.error.isEmpty())
                return fault(draft.port->line, room.portName.error);
            // Each room is compared only with the rooms already built, so of two rooms on one port
            // the later one carries the fault.
            for (const VenueRoom &other : venue.rooms) {
                QString twice = sameDeviceTwice({other.portName, room.portName});
                // COMn beyond the port table stands for no device yet, but is one port still.
                if (twice.isEmpty() && other.portName.device.isEmpty() &&
                    room.portName.device.isEmpty() &&
                    other.port.compare(room.port, Qt::CaseInsensitive) == 0)
                    twice =
                        QStringLiteral("%1 and %2 are the same port").arg(other.port, room.port);
                if (!twice.isEmpty())
                    return fault(draft.port->line,
                                 QStringLiteral("rooms \"%1\" and \"%2\" are on one port: %3")
                                     .arg(other.name, room.name, twice));
            }
            // The baseline path is made absolute for loading, while shown keeps the user's
            // spelling for messages.
            room.baselinePath = QDir::cleanPath(folder.absoluteFilePath(draft.baseline->value));
            const QString shown = QDir::toNativeSeparators(draft.baseline->value);
            // Existence is tested before loading, so a missing file gets its own reason rather
            // than the loader's refusal.
            if (!QFileInfo::exists(room.baselinePath))
                return fault(draft.baseline->line,
                             QStringLiteral("the baseline %1 does not exist").arg(shown));
            // An over-maximum value is located inside the baseline, with the venue location
            // appended: "... (the baseline of room "Stage", hall.ini:12)". Every other refusal is
            // located at the Baseline line of the venue file.
            const ProfileCheck check = loadProfileFile(room.baselinePath);
            // A number beyond its maximum is told where it stands, in the baseline itself.
            if (check.beyondMaximum >= 0 && check.failedLine > 0)
                return VenueError{room.baselinePath, check.failedLine,
                                  QStringLiteral("%1 (the baseline of room \"%2\", %3)")
                                      .arg(profileRefusal(check), room.name,
                                           fault(draft.baseline->line, {}).where())};
            const QString refusal = profileRefusal(check);
            if (!refusal.isEmpty())
                return fault(draft.baseline->line,
                             QStringLiteral("the baseline %1: %2").arg(shown, refusal));
            room.baseline = check.data;
            // Missing baseline keys do not stop the read; the warning travels with the room.
            room.baselineWarning = missingKeysWarning(check);
            venue.rooms.append(room);
        }
        return venue;
    }

    QString m_path;
    QStringList m_portTable;
    VenueDraft m_venue;
    QList<RoomDraft> m_rooms;
};

} // namespace

QString VenueError::where() const
{
    const QString shown = QDir::toNativeSeparators(file);
    return line <= 0 ? shown : QStringLiteral("%1:%2").arg(shown).arg(line);
}

QString VenueError::text() const
{
    return QStringLiteral("%1: %2").arg(where(), reason);
}

std::variant<Venue, VenueError> readVenueFile(const QString &path, const QStringList &portTable)
{
    return Reader(path, portTable).read();
}

std::variant<Venue, VenueError> readVenueFile(const QString &path)
{
    // The live port table comes from the system serial line; the other overload lets a caller
    // supply its own.
    return readVenueFile(path, makeSystemSerialLine()->portTable());
}

QString roomFileName(const QString &roomName)
{
    QString name;
    name.reserve(roomName.size());
    // UTF-8 bytes of the kept characters are counted one character at a time.
    qsizetype bytes = 0;
    for (const QChar c : roomName) {
        const bool keep = c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
                          c == QLatin1Char('_') || c == QLatin1Char('.');
        const QChar kept = keep ? c : QLatin1Char('_');
        // Surrogate halves are never kept, so each character is one to three UTF-8 bytes.
        bytes += kept.unicode() < 0x80 ? 1 : kept.unicode() < 0x800 ? 2 : 3;
        // The loop stops at the first character that would pass the limit, so no character is
        // split: 199 ASCII characters followed by 'é' (2 bytes) reach 201 and are cut to 199.
        if (bytes > kRoomFileNameBytes)
            break;
        name.append(kept);
    }
    // A leading '-' would read as an option to the shell tools run over the backups.
    if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('-')))
        name[0] = QLatin1Char('_');
    // An empty room name gives an empty result, since startsWith is false and name[0] is never
    // touched.
    return name;
}

} // namespace tonvara::cli
