#include "ActivityLog.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace tonvara::cli {

namespace {

// The file's tail read back at start: a thousand entries of a hundred-odd bytes fit many times.
constexpr qint64 kTailBytes = 1024 * 1024;

} // namespace

QJsonObject ActivityEntry::json() const
{
    return {{QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("room"), room},
            {QStringLiteral("key"), key},
            {QStringLiteral("from"), from},
            {QStringLiteral("to"), to},
            {QStringLiteral("by"), by}};
}

std::optional<ActivityEntry> ActivityEntry::fromJson(const QJsonObject &object)
{
    ActivityEntry entry;
    entry.time =
        QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    entry.room = object.value(QStringLiteral("room")).toString();
    entry.key = object.value(QStringLiteral("key")).toString();
    entry.from = object.value(QStringLiteral("from")).toInt(-1);
    entry.to = object.value(QStringLiteral("to")).toInt(-1);
    entry.by = object.value(QStringLiteral("by")).toString();
    if (!entry.time.isValid() || entry.room.isEmpty() || entry.key.isEmpty() || entry.from < 0 ||
        entry.to < 0)
        return std::nullopt;
    entry.time = entry.time.toUTC();
    return entry;
}

QString ActivityLog::defaultPathFor(const QString &venuePath)
{
    return QFileInfo(venuePath).absoluteFilePath() + QStringLiteral(".activity.jsonl");
}

bool ActivityLog::openFile(const QString &path, QString &error)
{
    m_file.close();
    m_file.setFileName(path);
    QFile existing(path);
    // Only a plain file has a tail to read: a device or a pipe would never end.
    if (QFileInfo(path).isFile() && existing.open(QIODevice::ReadOnly)) {
        const qint64 start = std::max<qint64>(0, existing.size() - kTailBytes);
        existing.seek(start);
        QList<QByteArray> lines = existing.read(kTailBytes).split('\n');
        // A read that starts inside the file starts inside a line.
        if (start > 0 && !lines.isEmpty())
            lines.removeFirst();
        for (const QByteArray &line : std::as_const(lines)) {
            const QJsonDocument document = QJsonDocument::fromJson(line);
            if (!document.isObject())
                continue;
            if (std::optional<ActivityEntry> entry = ActivityEntry::fromJson(document.object()))
                keep(std::move(*entry));
        }
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        error = QStringLiteral("%1: cannot be written: %2").arg(path, m_file.errorString());
        m_file.setFileName(QString());
        return false;
    }
    m_writeFailed = false;
    return true;
}

void ActivityLog::record(const QString &room, const QString &key, int from, int to,
                         const QString &by)
{
    append({QDateTime::currentDateTimeUtc(), room, key, from, to, by});
}

void ActivityLog::append(ActivityEntry entry)
{
    if (m_file.isOpen() && !m_writeFailed) {
        const QByteArray line = QJsonDocument(entry.json()).toJson(QJsonDocument::Compact) + '\n';
        // One write and a flush per entry: a line is whole in the file or not there at all,
        // and a server that is killed loses nothing that it has answered.
        if (m_file.write(line) != line.size() || !m_file.flush()) {
            m_writeFailed = true;
            if (m_writeErrorSink)
                m_writeErrorSink(QStringLiteral("%1: cannot be written: %2; the activity is kept "
                                                "in memory only")
                                     .arg(m_file.fileName(), m_file.errorString()));
        }
    }
    keep(entry);
    if (m_listener)
        m_listener(entry);
}

void ActivityLog::keep(ActivityEntry entry)
{
    m_entries.push_back(std::move(entry));
    while (m_entries.size() > kKeptEntries)
        m_entries.pop_front();
}

QJsonObject ActivityLog::json() const
{
    QJsonArray entries;
    for (const ActivityEntry &entry : m_entries)
        entries.append(entry.json());
    return {{QStringLiteral("entries"), entries}};
}

} // namespace tonvara::cli
