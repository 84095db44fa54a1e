// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortHolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tonvara {

namespace {

// Empty when the comm file cannot be read, which describePortHolder shows as "a process".
QString commandName(const QString &procRoot, int pid)
{
    QFile comm(QStringLiteral("%1/%2/comm").arg(procRoot).arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.read(256)).trimmed();
}

std::optional<PortHolder> fromLockFile(const QString &device, const QString &procRoot,
                                       const QStringList &lockDirs)
{
    // Only the file name counts: /dev/ttyUSB0 looks for LCK..ttyUSB0, in each directory in the
    // order given, and the first lock with a live pid wins.
    const QString base = QFileInfo(device).fileName();
    for (const QString &dir : lockDirs) {
        QFile lock(QStringLiteral("%1/LCK..%2").arg(dir, base));
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        // The pid is read as text; a lock that holds anything else fails toInt and the next
        // directory is tried.
        const int pid = QString::fromLatin1(lock.read(64)).trimmed().toInt(&ok);
        // A stale lock of a process that is gone names nobody.
        if (ok && pid > 0 && QFileInfo::exists(QStringLiteral("%1/%2").arg(procRoot).arg(pid)))
            return PortHolder{pid, commandName(procRoot, pid)};
    }
    return std::nullopt;
}

} // namespace

std::optional<PortHolder> findPortHolder(const QString &device, const QString &procRoot,
                                         const QStringList &lockDirs)
{
    // Lock files come first, before the walk over every process's descriptors below.
    if (auto holder = fromLockFile(device, procRoot, lockDirs))
        return holder;
    // Comparing canonical paths makes a by-id link and its tty match; a device that does not exist
    // resolves to nothing, so no holder is sought.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return std::nullopt;
    const QDir proc(procRoot);
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        // Entries whose names are not numbers are not processes.
        if (!ok)
            continue;
        // Other users' descriptors are unreadable without privileges: those are skipped.
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        // System keeps entries that stand for device files, which the other filters leave out.
        const auto entries = fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo &fd : entries) {
            // The first process in listing order with a matching descriptor is returned.
            if (fd.isSymLink() && QFileInfo(fd.symLinkTarget()).canonicalFilePath() == target)
                return PortHolder{pid, commandName(procRoot, pid)};
        }
    }
    return std::nullopt;
}

QString describePortHolder(const PortHolder &holder)
{
    const QString name = holder.name.isEmpty() ? QStringLiteral("a process") : holder.name;
    QString text = QStringLiteral("%1 (pid %2)").arg(name).arg(holder.pid);
    // ModemManager must match exactly; brltty is matched by prefix.
    if (holder.name == QLatin1String("ModemManager"))
        text += QStringLiteral("; stop it with: sudo systemctl stop ModemManager");
    else if (holder.name.startsWith(QLatin1String("brltty")))
        text += QStringLiteral("; it takes USB serial adapters for Braille displays: remove it "
                               "with sudo apt remove brltty if you have none");
    return text;
}

} // namespace tonvara
