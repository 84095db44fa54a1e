// How a running serve and the venue commands find each other: serve writes a small runtime
// file for its venue file (where it listens, its pid and a secret that only this user and root
// can read), and a venue command that finds it asks serve for each room instead of opening the
// room's line beside it. Any thread; files only.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tonvara::cli {

struct ServeAnnouncement
{
    QString venueFile; // canonical path of the venue file served
    QString host;      // an address a command on this machine reaches it at
    quint16 port = 0;
    qint64 pid = 0;
    QByteArray secret; // sent back by a command as X-Tonvara-Secret
};

// The header a venue command carries the secret in.
inline constexpr char kServeSecretHeader[] = "X-Tonvara-Secret";

// The runtime file for a venue file: in $TONVARA_RUNTIME_DIR when set, else in
// $XDG_RUNTIME_DIR/tonvara, else /tmp/tonvara-UID; one name per venue file.
QString serveAnnouncementPath(const QString &venueFile);

// A fresh secret for one run of serve.
QByteArray newServeSecret();

// Writes the file (mode 0600, its folder 0700) whole or not at all. The path written, or
// nullopt with why.
std::optional<QString> writeServeAnnouncement(const ServeAnnouncement &announcement, QString &why);

// The serve that announced itself for this venue file and still runs, or nullopt. A file that
// others than its owner could have written, or whose process has gone, is ignored. As root,
// the runtime folders of every user are looked at too (serve may run as a user of its own).
std::optional<ServeAnnouncement> findServeAnnouncement(const QString &venueFile);

} // namespace tonvara::cli
