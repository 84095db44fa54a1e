// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortName.h"

#include "RS232Port.h"
#include "SystemSerialLine.h"
#include "TcpLine.h"

#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QMutex>
#include <QRegularExpression>

namespace tonvara::cli {

namespace {

// The same device whatever path or symlink names it.
QString deviceIdentity(const QString &device)
{
    // canonicalFilePath resolves symlinks and relative parts. It is empty when the path does not
    // exist, and then the text as written is compared.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

// The names looked up so far in this run, and how.
struct HostNames
{
    // Guards the lookup and the cache together; setHostLookup swaps one and clears the other under
    // it.
    QMutex mutex;
    HostLookup lookup;
    // An empty list is cached as well, so a name that did not resolve is not asked again.
    QHash<QString, QList<QHostAddress>> known; // by the name in lower case
};

HostNames &hostNames()
{
    // Function-local static, built on first use and shared by every caller in the process.
    static HostNames names;
    return names;
}

// The addresses a device server's host stands for: itself when it is an address, else what
// the name resolves to (nothing when it does not resolve).
QList<QHostAddress> serverAddresses(const QString &host)
{
    // An address literal needs no lookup and is neither cached nor passed to the lookup function.
    if (QHostAddress address; address.setAddress(host))
        return {address};
    HostNames &names = hostNames();
    const QMutexLocker lock(&names.mutex);
    const QString key = host.toLower();
    if (const auto found = names.known.constFind(key); found != names.known.cend())
        return *found;
    const QList<QHostAddress> addresses =
        names.lookup ? names.lookup(host) : QHostInfo::fromName(host).addresses();
    names.known.insert(key, addresses);
    return addresses;
}

// One device server port, however it is written: the scheme in any case, the port number
// with leading zeros, the host by name or by an address it resolves to.
bool sameServerPort(const TcpEntry &a, const TcpEntry &b)
{
    // Different ports never match, whatever the hosts. Equal host names match without a lookup,
    // e.g. "Box" and "box".
    if (a.port != b.port)
        return false;
    if (a.host.compare(b.host, Qt::CaseInsensitive) == 0)
        return true;
    const QList<QHostAddress> first = serverAddresses(a.host);
    for (const QHostAddress &other : serverAddresses(b.host)) {
        for (const QHostAddress &address : first) {
            // TolerantConversion lets an IPv4 address equal its IPv4-mapped IPv6 form. A name
            // matches an address when any one of its resolved addresses equals it.
            if (address.isEqual(other, QHostAddress::TolerantConversion))
                return true;
        }
    }
    return false;
}

bool sameDevice(const QString &a, const QString &b)
{
    const std::optional<TcpEntry> serverA = parseTcpEntry(a);
    const std::optional<TcpEntry> serverB = parseTcpEntry(b);
    if (serverA && serverB)
        return sameServerPort(*serverA, *serverB);
    // A network entry never equals a device path.
    if (serverA || serverB)
        return false;
    return deviceIdentity(a) == deviceIdentity(b);
}

} // namespace

PortName resolvePort(const QString &text, const QStringList &table)
{
    PortName port;
    port.name = text;
    static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,3})$"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = com.match(text); match.hasMatch()) {
        const int number = match.captured(1).toInt();
        // A number beyond the table may still have a device of its own. It is tried before the
        // range check, so such a number is not refused.
        if (number > table.size()) {
            if (const QString unlisted = unlistedPortDevice(number); !unlisted.isEmpty()) {
                port.device = unlisted;
                return port;
            }
        }
        const int highest = highestPortNumber(table);
        // COM0 is refused here, since the pattern itself allows 0 and leading zeros such as
        // COM007.
        if (number < 1 || number > highest) {
            port.error = QStringLiteral("'%1' is not a port: COM1 to COM%2 are numbered")
                             .arg(text)
                             .arg(highest);
            return port;
        }
        // Within the numbered range but beyond the table, this is not a usage error: only this
        // port fails. With two entries, COM4 gives "only 2 serial port(s) are listed, so nothing
        // stands for COM4".
        if (number > table.size()) {
            port.missing = table.isEmpty()
                               ? QStringLiteral("no serial port is listed, so nothing stands "
                                                "for %1")
                                     .arg(text.toUpper())
                               : QStringLiteral("only %1 serial port(s) are listed, so nothing "
                                                "stands for %2 (see tonvara-cli ports)")
                                     .arg(table.size())
                                     .arg(text.toUpper());
            return port;
        }
        // COM1 is the table's first entry.
        port.device = table.at(number - 1);
        return port;
    }
    if (isTcpEntry(text)) {
        // The same form the port table takes.
        if (!parseTcpEntry(text)) {
            port.error =
                QStringLiteral("'%1' is not a network port: write tcp://HOST:PORT").arg(text);
            return port;
        }
        port.device = text;
        return port;
    }
    // Only an absolute path or an explicitly relative one counts, so a bare "ttyUSB0" falls
    // through to the error.
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1String("./")) ||
        text.startsWith(QLatin1String("../"))) {
        port.device = text;
        return port;
    }
    port.error = QStringLiteral("'%1' is not a port: give COMn, a device path such as "
                                "/dev/ttyUSB0, or tcp://HOST:PORT")
                     .arg(text);
    return port;
}

void setHostLookup(HostLookup lookup)
{
    HostNames &names = hostNames();
    const QMutexLocker lock(&names.mutex);
    names.lookup = std::move(lookup);
    // The cache is cleared so that answers from the former lookup are not reused.
    names.known.clear();
}

// Compares each pair once, with i before j, and reports the first pair that matches. Ports without
// a device, such as a missing COMn, are skipped.
QString sameDeviceTwice(const QList<PortName> &ports)
{
    for (qsizetype i = 0; i < ports.size(); ++i) {
        if (ports[i].device.isEmpty())
            continue;
        for (qsizetype j = i + 1; j < ports.size(); ++j) {
            if (!ports[j].device.isEmpty() && sameDevice(ports[i].device, ports[j].device))
                return QStringLiteral("%1 and %2 are the same device (%3)")
                    .arg(ports[i].name, ports[j].name, ports[i].device);
        }
    }
    return {};
}

} // namespace tonvara::cli
