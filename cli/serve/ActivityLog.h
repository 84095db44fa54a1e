// Who changed what: every change the server makes to a room (from the page, the API or a venue
// command run through the server) as one entry with its time in UTC, the room, the key, the
// value before and after and who made it (a token's name, or the client's address when the
// server has no tokens; never a token). The latest entries stay in memory for GET
// /api/activity; every entry is also appended to a JSON-lines file, whose tail is read back at
// start so that a restart keeps the page's list. Owned by the venue service; server thread only.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace tonvara::cli {

struct ActivityEntry
{
    QDateTime time; // UTC
    QString room;
    QString key;
    int from = 0;
    int to = 0;
    QString by;

    // {"time": "2026-12-13T21:14:03.120Z", "room", "key", "from", "to", "by"}
    QJsonObject json() const;
    // An entry from one line of the file, or none when the line is not one.
    static std::optional<ActivityEntry> fromJson(const QJsonObject &object);
};

class ActivityLog
{
  public:
    // How many entries stay in memory.
    static constexpr std::size_t kKeptEntries = 1000;

    ActivityLog() = default;

    // Appends to path from now on, after reading back the last entries it holds. False with
    // error set when the file cannot be opened for appending; the log then keeps to memory.
    bool openFile(const QString &path, QString &error);
    QString filePath() const { return m_file.fileName(); }

    // One change, timed now. Changes that set a value to what it was are kept too: someone
    // pressed something, and the target was sent it.
    void record(const QString &room, const QString &key, int from, int to, const QString &by);
    void append(ActivityEntry entry);

    // Oldest first.
    const std::deque<ActivityEntry> &entries() const { return m_entries; }
    QJsonObject json() const;

    // Called with each new entry (the server sends it on the event sockets).
    void setListener(std::function<void(const ActivityEntry &)> listener)
    {
        m_listener = std::move(listener);
    }
    // Called once with the reason when appending to the file first fails.
    void setWriteErrorSink(std::function<void(const QString &)> sink)
    {
        m_writeErrorSink = std::move(sink);
    }

    // The file's default place: beside the venue file, as its state file is:
    // "harbour.venue" -> "harbour.venue.activity.jsonl".
    static QString defaultPathFor(const QString &venuePath);

  private:
    void keep(ActivityEntry entry);

    std::deque<ActivityEntry> m_entries;
    QFile m_file;
    bool m_writeFailed = false;
    std::function<void(const ActivityEntry &)> m_listener;
    std::function<void(const QString &)> m_writeErrorSink;
};

} // namespace tonvara::cli
