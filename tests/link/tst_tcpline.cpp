// SPDX-License-Identifier: GPL-3.0-or-later
// The line to a serial device server: entry parsing, the causes of a failed connection, the
// connect time-out on virtual time (a host that never answers), and on real loopback sockets
// the bytes both ways, a refused connection and the server going away.
#include "LinkRig.h"
#include "HeadlessWindowServices.h"
#include "TcpLine.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tonvara;

// Checks the line to a serial device server from three sides. The pure functions parseTcpEntry and
// classifyConnectFailure are checked through data rows, and the metatype declaration lets
// std::optional<TcpEntry> be a QTest column. TcpLine.open runs against a never-answering loopback
// host on VirtualWindowServices, so the connect time-out is measured in virtual milliseconds. Real
// loopback sockets under HeadlessWindowServices cover refusal, traffic and loss. The helpers below
// set up those loopback conditions with raw POSIX sockets, and each test builds its own services
// and line, so no state passes between tests.
Q_DECLARE_METATYPE(std::optional<TcpEntry>)

namespace {

// A TCP socket bound to a free loopback port, its address in `address`; -1 when that fails.
int boundLoopbackSocket(sockaddr_in &address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing leaves sin_port at 0, so bind picks a free port; getsockname then overwrites address
    // with the port actually chosen, which is how the caller learns it.
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The checks short-circuit: a failed socket skips bind, a failed bind skips getsockname; on
    // any failure a descriptor that was made is closed before returning -1.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// A loopback port whose listener never takes another connection: its queue of one is full, so
// the system drops our connection request and the connect never ends by itself.
struct SilentHost
{
    // Backlog 0 plus one filler connection that the listener never accepts occupies the queue;
    // port is set only once the filler's connect succeeds, so a port of 0 tells the test that
    // setup failed.
    SilentHost()
    {
        sockaddr_in address{};
        listener = boundLoopbackSocket(address);
        if (listener < 0 || ::listen(listener, 0) != 0)
            return;
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            port = ntohs(address.sin_port);
    }
    ~SilentHost()
    {
        ::close(filler);
        ::close(listener);
    }
    QString entry() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port); }
    // Held open for the object's lifetime so the queue stays full; closed in the destructor with
    // the filler.
    int listener = -1;
    int filler = -1;
    quint16 port = 0;
};

// A loopback port with nobody listening: bound, so that no other program takes it meanwhile.
struct ClosedPort
{
    // The socket is bound but never listens, so the system refuses a connect to it; port stays 0
    // when binding failed.
    ClosedPort()
    {
        sockaddr_in address{};
        fd = boundLoopbackSocket(address);
        if (fd >= 0)
            port = ntohs(address.sin_port);
    }
    ~ClosedPort() { ::close(fd); }
    // Kept open until destruction so the port stays reserved for the whole test.
    int fd = -1;
    quint16 port = 0;
};

} // namespace

class TestTcpLine : public QObject
{
    Q_OBJECT
  private slots:
    void entriesParse_data();
    void entriesParse();
    void connectFailuresClassify_data();
    void connectFailuresClassify();
    void silentHostTimesOutOnVirtualTime();
    void scanPassesDeadServerWithinProbeTime();
    void refusedConnectionIsRefused();
    void malformedEntryIsToldNotTried();
    void bytesBothWaysAndConfigureDropsUnread();
    void serverClosingIsOneLoss_data();
    void serverClosingIsOneLoss();
};

// Accepted rows return the host without brackets and the port as a number; each rejected row
// breaks one rule: missing or empty port, empty host, port 0 or above 65535, a sign before the
// port, IPv6 without brackets, a path, or a scheme other than tcp in any letter case.
void TestTcpLine::entriesParse_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<std::optional<TcpEntry>>("expected");
    // Wraps a host and port into the expected optional so each row fits on one line.
    const auto e = [](const char *host, quint16 port) {
        return std::optional<TcpEntry>(TcpEntry{QString::fromLatin1(host), port});
    };
    QTest::newRow("name and port") << "tcp://rack3.local:2001" << e("rack3.local", 2001);
    QTest::newRow("IPv4 address") << "tcp://10.0.0.5:4001" << e("10.0.0.5", 4001);
    QTest::newRow("IPv6 in brackets") << "tcp://[fe80::1]:2000" << e("fe80::1", 2000);
    QTest::newRow("scheme in capitals") << "TCP://host:7" << e("host", 7);
    QTest::newRow("highest port") << "tcp://h:65535" << e("h", 65535);
    QTest::newRow("device path") << "/dev/ttyUSB0" << std::optional<TcpEntry>();
    QTest::newRow("no port") << "tcp://host" << std::optional<TcpEntry>();
    QTest::newRow("empty port") << "tcp://host:" << std::optional<TcpEntry>();
    QTest::newRow("no host") << "tcp://:2000" << std::optional<TcpEntry>();
    QTest::newRow("port 0") << "tcp://host:0" << std::optional<TcpEntry>();
    QTest::newRow("port above 65535") << "tcp://host:65536" << std::optional<TcpEntry>();
    QTest::newRow("signed port") << "tcp://host:+80" << std::optional<TcpEntry>();
    QTest::newRow("IPv6 without brackets") << "tcp://fe80::1:2000" << std::optional<TcpEntry>();
    QTest::newRow("path after host") << "tcp://host/x:2000" << std::optional<TcpEntry>();
    QTest::newRow("other scheme") << "udp://host:2000" << std::optional<TcpEntry>();
}

void TestTcpLine::entriesParse()
{
    QFETCH(QString, entry);
    QFETCH(std::optional<TcpEntry>, expected);
    const std::optional<TcpEntry> parsed = parseTcpEntry(entry);
    // Presence is compared first, so the fields of parsed are only read once it is known to hold a
    // value.
    QCOMPARE(parsed.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(parsed->host, expected->host);
        QCOMPARE(parsed->port, expected->port);
    }
}

// Every row passes the system text "access denied", but only the row that falls through to Other
// expects it kept as the detail; the three mapped errors expect an empty detail, and NetworkError
// counts as no answer.
void TestTcpLine::connectFailuresClassify_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("detail");
    QTest::newRow("refused") << int(QAbstractSocket::ConnectionRefusedError)
                             << int(OpenFailure::Refused) << QString();
    QTest::newRow("host not found")
        << int(QAbstractSocket::HostNotFoundError) << int(OpenFailure::HostNotFound) << QString();
    QTest::newRow("network unreachable is no answer")
        << int(QAbstractSocket::NetworkError) << int(OpenFailure::NoAnswer) << QString();
    QTest::newRow("anything else keeps the system's text")
        << int(QAbstractSocket::SocketAccessError) << int(OpenFailure::Other)
        << QStringLiteral("access denied");
}

void TestTcpLine::connectFailuresClassify()
{
    QFETCH(int, error);
    QFETCH(int, failure);
    QFETCH(QString, detail);
    const OpenOutcome outcome = classifyConnectFailure(
        static_cast<QAbstractSocket::SocketError>(error), QStringLiteral("access denied"));
    QCOMPARE(int(outcome.failure), failure);
    QCOMPARE(outcome.detail, detail);
}

// The silent host never completes the connect, so open can only end by its own timer; on virtual
// time the clock moves by exactly kConnectTimeout and no real time passes. Afterwards the line is
// closed, has no bytes and refuses configure.
void TestTcpLine::silentHostTimesOutOnVirtualTime()
{
    SilentHost host;
    QVERIFY(host.port != 0);
    VirtualWindowServices services;
    TcpLine line(services);
    const Millis start = services.now();
    const OpenOutcome outcome = line.open(host.entry());
    QCOMPARE(int(outcome.failure), int(OpenFailure::NoAnswer));
    QCOMPARE(services.now() - start, TcpLine::kConnectTimeout);
    QVERIFY(!line.isOpen());
    QCOMPARE(line.bytesAvailable(), qint64{0});
    QVERIFY(!line.configure(9600, 8));
}

void TestTcpLine::scanPassesDeadServerWithinProbeTime()
{
    // COM1 a server that never answers, COM2 the target on a device.
    SilentHost host;
    QVERIFY(host.port != 0);
    // Trace: the scan starts after kFirstScanDelay, spends one kConnectTimeout on COM1, then
    // writes its first frame to COM2, so that first write is stamped at the sum of the two.
    LinkRig rig({host.entry(), QStringLiteral("/dev/ttyT1")}, false);
    rig.line->attachTarget(QStringLiteral("/dev/ttyT1"), rig.target);
    QVERIFY(rig.connect());
    QCOMPARE(rig.link->port().portHandle(), 2);
    // Never longer on the dead server than the probe of a silent device.
    const Millis identifyAt = rig.line->writes.front().at;
    QCOMPARE(identifyAt, TargetLink::kFirstScanDelay + TcpLine::kConnectTimeout);
    // Only the device path appears among the rig line's opens, and the one diagnostic names COM1,
    // its entry and the 500 ms wait.
    QCOMPARE(rig.line->opens, QStringList{QStringLiteral("/dev/ttyT1")});
    QCOMPARE(rig.diagnostics,
             QStringList{QStringLiteral("COM1 (%1): no answer within 500 ms.").arg(host.entry())});
}

void TestTcpLine::refusedConnectionIsRefused()
{
    // Refusal comes from the system's loopback, so real services are used rather than virtual
    // time.
    ClosedPort closed;
    QVERIFY(closed.port != 0);
    HeadlessWindowServices services;
    TcpLine line(services);
    const OpenOutcome outcome = line.open(QStringLiteral("tcp://127.0.0.1:%1").arg(closed.port));
    QCOMPARE(int(outcome.failure), int(OpenFailure::Refused));
    QVERIFY(!line.isOpen());
}

// A malformed entry fails before any connect starts: the virtual clock is still at 0, and the
// reason text gives the expected form.
void TestTcpLine::malformedEntryIsToldNotTried()
{
    VirtualWindowServices services;
    TcpLine line(services);
    const OpenOutcome outcome = line.open(QStringLiteral("tcp://host"));
    QCOMPARE(int(outcome.failure), int(OpenFailure::Other));
    QCOMPARE(openFailureText(3, QStringLiteral("tcp://host"), outcome),
             QStringLiteral("COM3 (tcp://host): cannot open it: not of the form tcp://HOST:PORT."));
    QCOMPARE(services.now(), Millis{0});
}

void TestTcpLine::bytesBothWaysAndConfigureDropsUnread()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, read back through serverPort().
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    HeadlessWindowServices services;
    TcpLine line(services);
    QVERIFY(line.open(QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort())).ok());
    QVERIFY(line.isOpen());
    // Connecting and delivery go through the event loop, so each check polls with QTRY up to 3000
    // ms rather than reading once.
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 3000);
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());

    // Bytes that came before configure are not an answer to anything we send.
    peer->write("\x01\x02", 2);
    QTRY_COMPARE_WITH_TIMEOUT(line.bytesAvailable(), qint64{2}, 3000);
    // The two bytes sent before configure are counted as available, then configure discards them
    // from the read side and keeps them in droppedByConfigure.
    QVERIFY(line.configure(9600, 8));
    QCOMPARE(line.bytesAvailable(), qint64{0});
    // Kept aside, for what a device server says on connecting.
    QCOMPARE(line.droppedByConfigure(), QByteArray("\x01\x02", 2));

    // Six bytes compared byte for byte at the peer, showing write sends them unchanged.
    const std::uint8_t frame[] = {0xCD, 0xE2, 0x00, 0x00, 0x00, 0x6E};
    line.write(frame, 6);
    QTRY_COMPARE_WITH_TIMEOUT(peer->bytesAvailable(), qint64{6}, 3000);
    QCOMPARE(peer->readAll(), QByteArray(reinterpret_cast<const char *>(frame), 6));

    // The spy is made before the peer writes, so a readyRead raised by that byte is counted.
    QSignalSpy ready(&line, &SerialLine::readyRead);
    peer->write("\x6E", 1);
    QTRY_COMPARE_WITH_TIMEOUT(line.bytesAvailable(), qint64{1}, 3000);
    QVERIFY(ready.count() >= 1);
    std::uint8_t got = 0;
    QCOMPARE(line.read(&got, 100), qint64{1});
    QCOMPARE(got, std::uint8_t{0x6E});
    QCOMPARE(line.read(&got, 100), qint64{0}); // never waits
}

// Both a plain close and a reset must end in the same single lineLost.
void TestTcpLine::serverClosingIsOneLoss_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("server closes") << false;
    QTest::newRow("server resets") << true;
}

void TestTcpLine::serverClosingIsOneLoss()
{
    QFETCH(bool, reset);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    HeadlessWindowServices services;
    TcpLine line(services);
    QVERIFY(line.open(QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort())).ok());
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 3000);
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    // The spy exists before the peer closes, so the loss signal cannot be missed.
    QSignalSpy lost(&line, &SerialLine::lineLost);
    if (reset) {
        // Lingering for no time makes the close a reset.
        const linger now{1, 0};
        QCOMPARE(
            ::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now),
            0);
        peer->abort();
    } else {
        peer->disconnectFromHost();
    }
    // After the loss the line reports closed.
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 3000);
    QVERIFY(!line.isOpen());
    // A write to the dead connection adds no second report.
    const std::uint8_t sync = SyncByte;
    line.write(&sync, 1);
    // The 200 ms wait gives any late second lineLost, for instance from the write, time to arrive
    // before the count is checked.
    QTest::qWait(200);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(line.bytesAvailable(), qint64{0});
}

QTEST_MAIN(TestTcpLine)
#include "tst_tcpline.moc"
