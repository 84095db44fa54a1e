// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServeCommand.h"

#include "ApiRouter.h"
#include "CliOptions.h"
#include "QSerialLine.h"
#include "ServeAnnouncement.h"
#include "VenueFile.h"
#include "VenueServer.h"
#include "VenueService.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace tonvara::cli {

namespace {

// "1 room", "12 rooms".
QString roomCount(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 room") : QStringLiteral("%1 rooms").arg(count);
}

// A self-pipe that carries signals into the event loop: the handlers write one byte to the write
// end [1], and the notifier in runServe watches the read end [0]; both ends stay -1 until
// runServe's pipe() call succeeds, and the handlers are installed only after that.
int g_signalPipe[2] = {-1, -1};
// The byte tells the notifier which signal came: it compares against kStopByte only, so any other
// byte it reads is taken as a reload.
constexpr char kStopByte = 'S';
constexpr char kReloadByte = 'H';

// Installed for SIGINT and SIGTERM; SIGHUP goes to onReloadSignal on the same pipe, so stops and
// reloads are handled one at a time, in the order they arrived.
void onStopSignal(int)
{
    const char byte = kStopByte;
    // Only async-signal-safe work here: the event loop reads the pipe and acts.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

void onReloadSignal(int)
{
    const char byte = kReloadByte;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// Keeps only the name and port of each venue room, in the venue file's order; both the start and
// each SIGHUP reload build the served rooms this way.
QList<ServedRoomEntry> servedRooms(const Venue &venue)
{
    QList<ServedRoomEntry> rooms;
    for (const VenueRoom &room : venue.rooms)
        rooms.append({room.name, room.port});
    return rooms;
}

void printErr(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

// Returns kExitUsage so a caller can end with "return usage(...)"; the program name comes from
// kProgramName.
int usage(const QString &error)
{
    printErr(QStringLiteral("%1 serve: %2\nTry '%1 serve --help'.")
                 .arg(QLatin1String(kProgramName), error));
    return kExitUsage;
}

} // namespace

// Splits at the last colon so an IPv6 host keeps its own colons: "[::1]:8350" gives host "[::1]"
// and port 8350, and the brackets are then stripped to "::1". A colon at index 0 or none at all
// (index -1) is refused, so ":8350" and "8350" fail here.
ListenAddress parseListenAddress(const QString &text)
{
    ListenAddress result;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) {
        result.error = QStringLiteral("'%1' is not ADDRESS:PORT").arg(text);
        return result;
    }
    QString host = text.left(colon);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535) {
        result.error = QStringLiteral("'%1' has no port number from 0 to 65535").arg(text);
        return result;
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // setAddress takes only literal addresses, so localhost is the one host name accepted, and it
    // always means IPv4 loopback.
    if (host == QLatin1String("localhost"))
        host = QStringLiteral("127.0.0.1");
    if (!result.address.setAddress(host)) {
        result.error = QStringLiteral("'%1' is not an IP address (or localhost)").arg(host);
        return result;
    }
    result.port = static_cast<quint16>(port);
    return result;
}

QString serveHelpText()
{
    return QStringLiteral(
        "Usage: tonvara-cli serve VENUE [--listen ADDRESS:PORT] [--token-file FILE]\n"
        "                               [--state-file FILE] [--activity FILE]\n"
        "                               [--tls-cert FILE --tls-key FILE]\n"
        "\n"
        "Holds the line of every room of the venue file and serves a page for staff, an\n"
        "HTTP/JSON API, live events on a WebSocket and Prometheus metrics:\n"
        "  GET  /                         the staff page\n"
        "  GET  /api/rooms                every room with its state and settings\n"
        "  GET  /api/rooms/NAME           one room (the name URL-encoded)\n"
        "  POST /api/rooms/NAME/settings  {\"MUTE\": 1, \"START0\": 40}: sent as the editor sends\n"
        "  POST /api/rooms/NAME/release   closes the room's line for the editor or venue apply\n"
        "  POST /api/rooms/NAME/take      opens it again\n"
        "  GET  /api/events               WebSocket: one JSON message per change or link change\n"
        "  GET  /api/activity             the latest changes: time, room, key, from, to, by\n"
        "  GET  /api/session              who the token names: {\"name\", \"role\"}\n"
        "  GET  /metrics                  Prometheus text format\n"
        "\n"
        "  --listen ADDRESS:PORT  where to listen (default 127.0.0.1:8350); an address other\n"
        "                         than loopback needs --token-file\n"
        "  --token-file FILE      lines NAME:ROLE:TOKEN (ROLE staff or viewer; viewers may\n"
        "                         not change), or one bare token (staff): every request but\n"
        "                         the page needs \"Authorization: Bearer TOKEN\" (the event\n"
        "                         socket may carry ?access_token=TOKEN instead)\n"
        "  --state-file FILE      where each room's chosen modes and KEY are kept across a\n"
        "                         restart (default: VENUE.state beside the venue file)\n"
        "  --activity FILE        where every change is appended as a JSON line (default:\n"
        "                         VENUE.activity.jsonl beside the venue file)\n"
        "  --tls-cert FILE        PEM certificate (chain): serve HTTPS and WSS only\n"
        "  --tls-key FILE         its PEM private key (RSA or EC, unencrypted)\n"
        "\n"
        "The venue commands (check, backup, apply, accept, restore) on the same venue file\n"
        "find the running serve and have it hand each room over for their work; staff see the\n"
        "room as busy meanwhile.\n"
        "SIGHUP reads the venue file again: unchanged rooms keep their lines, rooms no longer\n"
        "there are released, new rooms connect. SIGINT or SIGTERM stop it: changes already on\n"
        "a line end and are answered (for up to 10 s), event sockets get a close frame.\n"
        "Exit status: 0 stopped; 2 a usage error, a bad venue file or token file, or an\n"
        "address it may not or cannot listen on.\n");
}

// Checks in order: that TLS is available, then the certificate file, then the key file. The first
// failure sets error and returns nullopt; on success the configuration holds the whole PEM chain
// and the key.
std::optional<QSslConfiguration> loadTlsConfiguration(const QString &certPath,
                                                      const QString &keyPath, QString &error)
{
    if (!QSslSocket::supportsSsl()) {
        error =
            QStringLiteral("TLS is not available: %1").arg(QSslSocket::sslLibraryVersionString());
        return std::nullopt;
    }
    QFile certFile(certPath);
    if (!certFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot be read: %2").arg(certPath, certFile.errorString());
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    // fromData returns an empty list for text with no PEM block; the null check on the first entry
    // rejects a block that does not parse.
    if (chain.isEmpty() || chain.first().isNull()) {
        error = QStringLiteral("%1: holds no PEM certificate").arg(certPath);
        return std::nullopt;
    }
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot be read: %2").arg(keyPath, keyFile.errorString());
        return std::nullopt;
    }
    const QByteArray keyText = keyFile.readAll();
    QSslKey key;
    // RSA is tried first, then EC; the first key that is not null wins. No passphrase is given, so
    // an encrypted key stays null and is refused below.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        key = QSslKey(keyText, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            break;
    }
    if (key.isNull()) {
        error = QStringLiteral("%1: holds no unencrypted PEM private key (RSA or EC)").arg(keyPath);
        return std::nullopt;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    // On a server socket this asks clients for no certificate: access rests on the bearer tokens
    // instead.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

// Parses and checks everything that could make the serve fail before any room starts: options,
// listen address, tokens, TLS, venue file, activity log and listening sockets, each failure
// returning kExitUsage. It then writes the announcement, routes the signals into the event loop
// and runs it until a stop ends it, when it restores the signals and removes the announcement.
int runServe(const QStringList &arguments)
{
    QString venuePath;
    // The options, each taking a value and given at most once.
    QMap<QString, QString> values;
    const QStringList valueOptions = {
        QStringLiteral("--listen"),     QStringLiteral("--token-file"),
        QStringLiteral("--state-file"), QStringLiteral("--activity"),
        QStringLiteral("--tls-cert"),   QStringLiteral("--tls-key")};
    // "--help" or "-h" returns at once when reached, even with other arguments, but an error met
    // in an earlier argument returns first. Any argument not starting with "--" is the venue path,
    // and a second one is refused.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(qPrintable(serveHelpText()), stdout);
            return kExitOk;
        }
        if (!argument.startsWith(QLatin1String("--"))) {
            if (!venuePath.isEmpty())
                return usage(QStringLiteral("unexpected argument '%1'").arg(argument));
            venuePath = argument;
            continue;
        }
        QString name = argument;
        QString value;
        // "--name=value" splits at the first '=', so "--state-file=a=b" gives the value "a=b";
        // "--listen=" leaves the value empty and is refused below. An unknown option without '='
        // gets no value and is refused as unknown.
        if (argument.contains(QLatin1Char('='))) {
            name = argument.section(QLatin1Char('='), 0, 0);
            value = argument.section(QLatin1Char('='), 1);
        } else if (valueOptions.contains(name)) {
            if (i + 1 >= arguments.size())
                return usage(QStringLiteral("option '%1' needs a value").arg(name));
            value = arguments.at(++i);
        }
        if (!valueOptions.contains(name))
            return usage(QStringLiteral("unknown option '%1'").arg(name));
        // A repeated option is refused even when it repeats the same value.
        if (values.contains(name) || value.isEmpty())
            return usage(QStringLiteral("option '%1' needs one value, given once").arg(name));
        values.insert(name, value);
    }
    if (venuePath.isEmpty())
        return usage(QStringLiteral("no venue file given"));
    const QString listenText = values.value(QStringLiteral("--listen"),
                                            QStringLiteral("127.0.0.1:%1").arg(kDefaultServePort));
    const QString tokenPath = values.value(QStringLiteral("--token-file"));
    const QString statePath = values.value(QStringLiteral("--state-file"));
    const QString activityPath = values.value(QStringLiteral("--activity"));
    const QString certPath = values.value(QStringLiteral("--tls-cert"));
    const QString keyPath = values.value(QStringLiteral("--tls-key"));
    // Both TLS files are needed, or neither.
    if (certPath.isEmpty() != keyPath.isEmpty())
        return usage(QStringLiteral("--tls-cert and --tls-key go together"));

    const ListenAddress listen = parseListenAddress(listenText);
    if (!listen.error.isEmpty())
        return usage(listen.error);
    if (!listen.address.isLoopback() && tokenPath.isEmpty())
        return usage(QStringLiteral("%1 is not a loopback address: anyone on the network could "
                                    "change the rooms, so give --token-file FILE")
                         .arg(listen.address.toString()));
    AccessPolicy access;
    if (!tokenPath.isEmpty()) {
        const TokenFile tokens = readTokenFile(tokenPath);
        if (!tokens.error.isEmpty()) {
            printErr(tokens.error);
            return kExitUsage;
        }
        access = AccessPolicy(tokens.tokens);
    }
    std::optional<QSslConfiguration> tls;
    if (!certPath.isEmpty()) {
        QString error;
        tls = loadTlsConfiguration(certPath, keyPath, error);
        if (!tls) {
            printErr(error);
            return kExitUsage;
        }
        access.setTls(true);
    }

    QSerialLine line;
    const QStringList portTable = line.portTable();
    const auto read = readVenueFile(venuePath);
    if (const auto *error = std::get_if<VenueError>(&read)) {
        printErr(error->text());
        return kExitUsage;
    }
    const Venue &venue = std::get<Venue>(read);
    const QList<ServedRoomEntry> rooms = servedRooms(venue);

    VenueService service(venue.name, rooms, portTable, access);
    QString error;
    // A relative --activity path is made absolute against the current directory, as --state-file
    // is below.
    if (!service.activity().openFile(activityPath.isEmpty()
                                         ? ActivityLog::defaultPathFor(venue.filePath)
                                         : QFileInfo(activityPath).absoluteFilePath(),
                                     error)) {
        // A log asked for by name must be there; the default one beside a venue file in a
        // folder the server may not write is only missed.
        printErr(error);
        if (!activityPath.isEmpty())
            return kExitUsage;
        printErr(QStringLiteral("the activity is kept in memory only"));
        // error is passed by reference to the later calls, so it is emptied here before they run.
        error.clear();
    }
    service.activity().setWriteErrorSink(printErr);
    if (tls)
        service.server().setTls(*tls);
    // A returned port of 0 means the listen failed; otherwise it is the port actually bound, which
    // the start-up line below prints.
    const quint16 port = service.listen(listen.address, listen.port, error);
    if (port == 0) {
        printErr(QStringLiteral("cannot listen on %1: %2").arg(listenText, error));
        return kExitUsage;
    }
    // The venue commands of this machine speak plain HTTP on loopback: with TLS they get a
    // port of their own that answers nothing else.
    const quint16 localPort = tls ? service.server().listenForLocalCommands(error) : port;
    if (localPort == 0) {
        printErr(QStringLiteral("cannot listen on loopback for the venue commands: %1").arg(error));
        return kExitUsage;
    }
    // The default state file is the venue file's path with ".state" appended.
    service.useStateFile(statePath.isEmpty() ? venue.filePath + QStringLiteral(".state")
                                             : QFileInfo(statePath).absoluteFilePath());

    // The venue commands on this venue file find us here and ask for each room's line.
    ServeAnnouncement announcement;
    announcement.venueFile = venue.filePath;
    announcement.host =
        tls || listen.address == QHostAddress::Any || listen.address == QHostAddress::AnyIPv4
            ? QStringLiteral("127.0.0.1")
        : listen.address == QHostAddress::AnyIPv6 ? QStringLiteral("::1")
                                                  : listen.address.toString();
    announcement.port = localPort;
    announcement.pid = QCoreApplication::applicationPid();
    announcement.secret = newServeSecret();
    // The router is given the same secret that the announcement carries.
    service.router().setLocalSecret(announcement.secret);
    QString why;
    const std::optional<QString> announced = writeServeAnnouncement(announcement, why);
    // A failed announcement only warns: the serve still runs, and with announced empty nothing is
    // removed at exit.
    if (!announced)
        printErr(QStringLiteral("warning: venue commands on %1 will not find this serve: %2")
                     .arg(venue.filePath, why));

    // The pipe must exist before std::signal below, or a handler would write to -1.
    if (::pipe(g_signalPipe) != 0) {
        printErr(QStringLiteral("cannot set up the stop signals"));
        return kExitUsage;
    }
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    const QString venuePathGiven = venuePath;
    // The lambda captures locals by reference; they stay alive because exec() runs inside this
    // function. Each activation reads one byte, and a stop asks the service to stop with a
    // callback that quits the loop, so exec() returns only after that.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, qApp, [&] {
        char byte = 0;
        if (::read(g_signalPipe[0], &byte, 1) != 1)
            return;
        if (byte == kStopByte) {
            service.stop([] { QCoreApplication::quit(); });
            return;
        }
        // SIGHUP: the venue file again, checked whole; a bad one changes nothing.
        const auto again = readVenueFile(venuePathGiven);
        if (const auto *bad = std::get_if<VenueError>(&again)) {
            printErr(
                QStringLiteral("reload refused, still serving as before: %1").arg(bad->text()));
            return;
        }
        const Venue &next = std::get<Venue>(again);
        // Only the venue name and rooms change on reload; the listen address, tokens, TLS and
        // state and activity files stay as at start.
        service.reload(next.name, servedRooms(next));
        std::fprintf(stdout, "reloaded %s (%s)\n", qPrintable(next.name),
                     qPrintable(roomCount(next.rooms.size())));
        std::fflush(stdout);
    });
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGHUP, onReloadSignal);

    QString shownHost = listen.address.toString();
    // An IPv6 host is bracketed so the printed URL parses: "::1" is shown as "[::1]".
    if (listen.address.protocol() == QAbstractSocket::IPv6Protocol)
        shownHost = QLatin1Char('[') + shownHost + QLatin1Char(']');
    std::fprintf(stdout, "serving %s on %s://%s:%u/ (%s)\n", qPrintable(venue.name),
                 tls ? "https" : "http", qPrintable(shownHost), unsigned(port),
                 qPrintable(roomCount(rooms.size())));
    std::fflush(stdout);
    // The rooms start only after the sockets, the announcement and the signal handling are all in
    // place.
    service.startRooms();
    QCoreApplication::exec();
    // Once the loop has ended, the default handlers are back, so a further signal acts at once
    // instead of writing to the pipe.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    // announced holds the path writeServeAnnouncement wrote, so only that file is removed.
    if (announced)
        QFile::remove(*announced);
    return kExitOk;
}

} // namespace tonvara::cli
