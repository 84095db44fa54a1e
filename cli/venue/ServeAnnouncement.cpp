/*
 * Writes and finds a small JSON runtime file that announces a running serve for one venue file:
 * the venue's canonical path, host, port, pid and a random secret. The file name comes from a
 * SHA-256 of the canonical venue path, inside a per-user runtime folder. On Unix the file is
 * written to a ".new" file, created exclusively with mode 0600, and then renamed into place. A
 * reader accepts it only when the file and its folder pass ownership and permission checks, the
 * venue matches and the pid is still alive. On other systems writing fails with a message and
 * finding returns nothing.
 */
#include "ServeAnnouncement.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tonvara::cli {

namespace {

// 32 random bytes become 64 hex characters in newServeSecret.
constexpr int kSecretBytes = 32;
// A runtime file is a few hundred bytes.
constexpr qint64 kMaxAnnouncementBytes = 4096;

QString canonicalVenue(const QString &venueFile)
{
    const QFileInfo info(venueFile);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath resolves symlinks, so two paths to the same file give one name. It is
    // empty for a file that does not exist, and the absolute path is used instead.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QString fileNameFor(const QString &venueFile)
{
    const QByteArray hash =
        QCryptographicHash::hash(canonicalVenue(venueFile).toUtf8(), QCryptographicHash::Sha256);
    // The first 24 hex characters are 12 bytes of the hash, for example "serve-" plus 24 hex
    // digits plus ".json".
    return QStringLiteral("serve-%1.json").arg(QString::fromLatin1(hash.toHex().left(24)));
}

QString ownRuntimeDir()
{
    // Lookup order: TONVARA_RUNTIME_DIR as given, then XDG_RUNTIME_DIR/tonvara, then
    // /tmp/tonvara-<euid> on Unix, otherwise the temp folder's tonvara.
    const QString chosen = qEnvironmentVariable("TONVARA_RUNTIME_DIR");
    if (!chosen.isEmpty())
        return chosen;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("tonvara"));
#ifdef Q_OS_UNIX
    return QStringLiteral("/tmp/tonvara-%1").arg(::geteuid());
#else
    return QDir::temp().filePath(QStringLiteral("tonvara"));
#endif
}

#ifdef Q_OS_UNIX
// A file only its owner (this user, or any user when we are root) could have written, in a
// folder only that owner can write to.
bool trustworthy(const QString &path)
{
    struct stat file = {};
    struct stat folder = {};
    const QByteArray name = QFile::encodeName(path);
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    // lstat does not follow symlinks, so a symlinked file or folder fails the S_ISREG or S_ISDIR
    // test.
    if (::lstat(name.constData(), &file) != 0 || !S_ISREG(file.st_mode) ||
        ::lstat(dir.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return false;
    const uid_t me = ::geteuid();
    if (file.st_uid != me && me != 0)
        return false;
    // The file must have no group or other bits at all (077), and the folder must share its owner
    // and be writable by no one else (022). A 0600 file in a 0700 folder, both owned by uid 1000,
    // passes; the same folder at 0775 fails.
    return (file.st_mode & 077) == 0 && folder.st_uid == file.st_uid && (folder.st_mode & 022) == 0;
}

bool processRuns(qint64 pid)
{
    // Signal 0 only checks that the process exists. EPERM means it exists under another user. A
    // pid of 0 or below is refused, since kill would then address a process group.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}
#endif

std::optional<ServeAnnouncement> readAnnouncement(const QString &path, const QString &venue)
{
#ifdef Q_OS_UNIX
    if (!trustworthy(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading stops at 4096 bytes. Invalid JSON gives an empty object, whose empty fields the
    // checks below refuse.
    const QJsonObject json = QJsonDocument::fromJson(file.read(kMaxAnnouncementBytes)).object();
    ServeAnnouncement found;
    found.venueFile = json.value(QStringLiteral("venue")).toString();
    found.host = json.value(QStringLiteral("host")).toString();
    found.port = quint16(json.value(QStringLiteral("port")).toInt());
    found.pid = qint64(json.value(QStringLiteral("pid")).toDouble());
    found.secret = json.value(QStringLiteral("secret")).toString().toLatin1();
    // venue is already canonical here, and the file stores the canonical path, so a file from
    // another venue whose name collides is still refused.
    if (found.venueFile != venue || found.port == 0 || found.secret.isEmpty() ||
        !processRuns(found.pid))
        return std::nullopt;
    return found;
#else
    Q_UNUSED(path);
    Q_UNUSED(venue);
    return std::nullopt;
#endif
}

} // namespace

QString serveAnnouncementPath(const QString &venueFile)
{
    return QDir(ownRuntimeDir()).filePath(fileNameFor(venueFile));
}

QByteArray newServeSecret()
{
    QByteArray bytes(kSecretBytes, Qt::Uninitialized);
    // system() draws from the operating system's secure source; hex encoding keeps the secret
    // plain Latin-1 for JSON.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes.toHex();
}

std::optional<QString> writeServeAnnouncement(const ServeAnnouncement &announcement, QString &why)
{
#ifdef Q_OS_UNIX
    const QString dir = ownRuntimeDir();
    const QByteArray dirName = QFile::encodeName(dir);
    // An existing folder is accepted here; its owner and mode are judged later by trustworthy on
    // the written file.
    if (::mkdir(dirName.constData(), 0700) != 0 && errno != EEXIST) {
        why = QStringLiteral("the folder %1 cannot be created").arg(dir);
        return std::nullopt;
    }
    const QString path = QDir(dir).filePath(fileNameFor(announcement.venueFile));
    const QString temporary = path + QStringLiteral(".new");
    const QByteArray bytes =
        QJsonDocument(
            QJsonObject{{QStringLiteral("venue"), canonicalVenue(announcement.venueFile)},
                        {QStringLiteral("host"), announcement.host},
                        {QStringLiteral("port"), int(announcement.port)},
                        {QStringLiteral("pid"), double(announcement.pid)},
                        {QStringLiteral("secret"), QString::fromLatin1(announcement.secret)}})
            .toJson(QJsonDocument::Compact);
    // A stale ".new" file is unlinked first, so the exclusive create that follows does not fail on
    // a leftover.
    const QByteArray temporaryName = QFile::encodeName(temporary);
    ::unlink(temporaryName.constData());
    // Created 0600 from the start: the secret is never readable by others, not even briefly.
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = QStringLiteral("%1 cannot be created").arg(temporary);
        return std::nullopt;
    }
    // A short write counts as a failure.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    const bool closed = ::close(fd) == 0;
    // rename within one folder replaces the file whole, so a reader sees either the old
    // announcement or the new one.
    if (!written || !closed ||
        ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temporaryName.constData());
        why = QStringLiteral("%1 cannot be written").arg(path);
        return std::nullopt;
    }
    // The check runs on the final file. If the folder turns out to be open to others, the
    // announcement is removed again.
    if (!trustworthy(path)) {
        ::unlink(QFile::encodeName(path).constData());
        why = QStringLiteral("the folder %1 is open to other users").arg(dir);
        return std::nullopt;
    }
    return path;
#else
    Q_UNUSED(announcement);
    why = QStringLiteral("venue commands find a running serve on Linux only");
    return std::nullopt;
#endif
}

std::optional<ServeAnnouncement> findServeAnnouncement(const QString &venueFile)
{
    const QString venue = canonicalVenue(venueFile);
    const QString name = fileNameFor(venueFile);
    QStringList dirs{ownRuntimeDir()};
#ifdef Q_OS_UNIX
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("TONVARA_RUNTIME_DIR")) {
        for (const QFileInfo &user :
             QDir(QStringLiteral("/run/user")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            dirs.append(QDir(user.filePath()).filePath(QStringLiteral("tonvara")));
        for (const QFileInfo &tmp :
             QDir(QStringLiteral("/tmp"))
                 .entryInfoList({QStringLiteral("tonvara-*")},
                                QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            dirs.append(tmp.filePath());
    }
#endif
    // The first folder holding a file that passes every check wins, starting with the caller's own
    // runtime folder.
    for (const QString &dir : std::as_const(dirs)) {
        if (auto found = readAnnouncement(QDir(dir).filePath(name), venue))
            return found;
    }
    return std::nullopt;
}

} // namespace tonvara::cli
