// The venue server's own safety under load, handover and shutdown, against simulator programs
// on pseudo-terminals over loopback: requests judged on their head before a body is read,
// bounded bodies and connections, the headers of every answer, a room handed to a venue
// command (busy), a stop that ends the changes on the lines first, a reload of the venue, the
// chosen modes and KEY kept across a restart and a reconnect. Time-outs run on a virtual clock.
#include "ApiRouter.h"
#include "FactoryValues.h"
#include "ProfileFile.h"
#include "Room.h"
#include "ServeAnnouncement.h"
#include "ServeClient.h"
#include "SimProcess.h"
#include "VenueServer.h"
#include "VenueService.h"
#include "VirtualWindowServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace tonvara;
using namespace tonvara::cli;
using namespace tonvara::test;

namespace {

constexpr int kConnectTimeoutMs = 20000;
const QByteArray kToken = "s3cret-token-0123456789";

// A raw connection: writes what the test gives and keeps what comes back.
class RawClient
{
  public:
    explicit RawClient(quint16 port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                         [this] { m_received += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // The server runs in this thread too: let it accept while the connection is made.
        QElapsedTimer clock;
        clock.start();
        while (m_socket.state() != QAbstractSocket::ConnectedState && clock.elapsed() < 5000 &&
               m_socket.state() != QAbstractSocket::UnconnectedState)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    void write(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // Waits until the answer holds text (or the server closed); true when it does.
    bool waitForAnswer(const QByteArray &text, int timeoutMs = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_received.contains(text) && clock.elapsed() < timeoutMs &&
               m_socket.state() == QAbstractSocket::ConnectedState)
            QTest::qWait(10);
        return m_received.contains(text);
    }
    bool waitForClose(int timeoutMs = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_socket.state() != QAbstractSocket::UnconnectedState && clock.elapsed() < timeoutMs)
            QTest::qWait(10);
        return m_socket.state() == QAbstractSocket::UnconnectedState;
    }
    bool open() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QByteArray received() const { return m_received; }

  private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// Lets the loopback carry what was written (both ends are in this thread).
void settle()
{
    QTest::qWait(50);
}

QString live(int group, int mode, int address, int value)
{
    return SimProcess::frameText(0x02, group, mode, address, value);
}

// A venue of one room, Bar, on DEVICE with the factory settings as its baseline and its
// backups beside it. Empty when a file could not be written.
QString writeOneRoomVenue(const QTemporaryDir &dir, const QString &device)
{
    const QString baseline = dir.filePath("base.Lumaroch");
    if (!saveProfileFile(baseline, profileFromStore(factoryStore())).ok)
        return {};
    const QString venuePath = dir.filePath("harbour.venue");
    QFile venueFile(venuePath);
    if (!venueFile.open(QIODevice::WriteOnly))
        return {};
    venueFile.write(QStringLiteral("[Venue]\nName=Harbour\nBackups=%1\n[Room Bar]\nPort=%2\n"
                                   "Baseline=%3\n")
                        .arg(dir.filePath("backups"), device, baseline)
                        .toUtf8());
    return venueFile.error() == QFile::NoError ? venuePath : QString();
}

// A POST that runs while the test goes on; finished() once answered.
struct PendingPost
{
    PendingPost(quint16 port, const QByteArray &room, const QByteArray &body)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/rooms/").arg(port) +
                                     QString::fromUtf8(room) + QStringLiteral("/settings")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        reply = manager.post(request, body);
    }
    bool wait(int timeoutMs = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!reply->isFinished() && clock.elapsed() < timeoutMs)
            QTest::qWait(10);
        return reply->isFinished();
    }
    int status() const
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    QNetworkAccessManager manager;
    QNetworkReply *reply = nullptr;
};

// A venue without rooms that needs the token, its time-outs on a virtual clock.
struct Guarded
{
    VirtualWindowServices clock;
    VenueService service{QStringLiteral("Guarded"), {}, {}, AccessPolicy(kToken), &clock};
    quint16 port = listenAnywhere(service);

    static quint16 listenAnywhere(VenueService &service)
    {
        QString error;
        return service.listen(QHostAddress::LocalHost, 0, error);
    }
};

QByteArray postHead(quint16 port, const QByteArray &path, const QByteArray &extra)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nContent-Type: application/json\r\n" + extra + "\r\n";
}

} // namespace

class TestServeOps : public QObject
{
    Q_OBJECT

  private:
    bool waitForState(quint16 port, const QByteArray &room, const QString &state,
                      int timeoutMs = kConnectTimeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (httpRequest(port, "GET", "/api/rooms/" + room).json().value("state").toString() !=
               state) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QTest::qWait(100);
        }
        return true;
    }

    // A served venue of the given rooms on simulators, listening on a loopback port.
    struct Served
    {
        std::unique_ptr<VenueService> service;
        quint16 port = 0;
    };
    Served serve(const QList<ServedRoomEntry> &rooms, const QString &stateFile = {})
    {
        Served served;
        served.service = std::make_unique<VenueService>(QStringLiteral("Harbour"), rooms,
                                                        QStringList{}, AccessPolicy());
        if (!stateFile.isEmpty())
            served.service->useStateFile(stateFile);
        QString error;
        served.port = served.service->listen(QHostAddress::LocalHost, 0, error);
        served.service->startRooms();
        return served;
    }
    QJsonObject settingsOf(quint16 port, const QByteArray &room)
    {
        return httpRequest(port, "GET", "/api/rooms/" + room).json().value("settings").toObject();
    }

  private slots:
    // A request that may not go on is refused on its head: the client that sends a large or
    // endless chunked body without the token gets 401 at once, and the connection closes.
    void refusedOnTheHeadBeforeAnyBody_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("chunked without token")
            << QByteArray("Transfer-Encoding: chunked\r\n") << QByteArray("401");
        QTest::newRow("announced length without token")
            << QByteArray("Content-Length: 20\r\n") << QByteArray("401");
        QTest::newRow("another site's page, with token")
            << QByteArray("Content-Length: 20\r\nOrigin: http://example.org\r\nAuthorization: "
                          "Bearer s3cret-token-0123456789\r\n")
            << QByteArray("403");
    }
    void refusedOnTheHeadBeforeAnyBody()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QByteArray, status);
        Guarded guarded;
        VirtualWindowServices &clock = guarded.clock;
        VenueService &service = guarded.service;
        const quint16 port = guarded.port;
        QVERIFY(port != 0);
        RawClient client(port);
        // The head only: the body never comes.
        client.write(postHead(port, "/api/rooms/Bar/settings", extra));
        QVERIFY2(client.waitForAnswer("\r\n\r\n"), client.received().constData());
        QVERIFY2(client.received().startsWith("HTTP/1.1 " + status), client.received().constData());
        QVERIFY(client.received().contains("Connection: close"));
        // Drained for a while, then closed: on the virtual clock, no waiting.
        clock.advance(VenueServer::kDrainTime);
        QVERIFY(client.waitForClose());
        QTRY_COMPARE_WITH_TIMEOUT(service.server().connectionCount(), 0, 5000);
    }

    // A kept-alive connection: its second request is judged on its head as its first was.
    void everyRequestOfAConnectionIsJudged()
    {
        Guarded guarded;
        const quint16 port = guarded.port;
        QVERIFY(port != 0);
        RawClient client(port);
        client.write("GET /api/rooms HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                     kToken + "\r\n\r\n");
        QVERIFY(client.waitForAnswer("\"rooms\""));
        QVERIFY(client.received().startsWith("HTTP/1.1 200"));
        client.write(postHead(port, "/api/rooms/Bar/settings", "Transfer-Encoding: chunked\r\n"));
        QVERIFY2(client.waitForAnswer("HTTP/1.1 401"), client.received().constData());
    }

    // Bodies: chunked ones are bounded as announced ones are, and a body that stops coming is
    // dropped after 10 s (on the virtual clock), as a head that stops coming is.
    void bodiesAreBoundedInSizeAndTime()
    {
        Guarded guarded;
        VirtualWindowServices &clock = guarded.clock;
        const quint16 port = guarded.port;
        QVERIFY(port != 0);
        const QByteArray auth = "Authorization: Bearer " + kToken + "\r\n";

        RawClient large(port);
        large.write(
            postHead(port, "/api/rooms/Bar/settings", auth + "Transfer-Encoding: chunked\r\n"));
        const QByteArray chunk = "1000\r\n" + QByteArray(0x1000, ' ') + "\r\n";
        for (int i = 0; i < 17 && large.open(); ++i)
            large.write(chunk);
        QVERIFY2(large.waitForAnswer("64 KiB"), large.received().constData());
        QVERIFY(large.received().startsWith("HTTP/1.1 400"));

        RawClient stalled(port);
        stalled.write(postHead(port, "/api/rooms/Bar/settings", auth + "Content-Length: 20\r\n") +
                      "{\"MU");
        settle();
        clock.advance(VenueServer::kRequestTimeout - std::chrono::milliseconds(100));
        settle();
        QVERIFY(stalled.open());
        clock.advance(std::chrono::milliseconds(200));
        QVERIFY(stalled.waitForClose());
        QCOMPARE(stalled.received(), QByteArray());

        // A connection that never sends a whole head goes the same way.
        RawClient silent(port);
        silent.write("GET / HT");
        settle();
        clock.advance(VenueServer::kRequestTimeout);
        QVERIFY(silent.waitForClose());
    }

    // Open connections are bounded per client address; a refused one is told why, and each
    // closes on the server's side when its client goes.
    void connectionsAreBounded()
    {
        Guarded guarded;
        VenueService &service = guarded.service;
        const quint16 port = guarded.port;
        QVERIFY(port != 0);
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < VenueServer::kMaxConnectionsPerAddress; ++i) {
            // The server is in this thread: it accepts between the connections.
            QCoreApplication::processEvents();
            clients.push_back(std::make_unique<RawClient>(port));
            clients.back()->write(
                "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\nAuthorization: "
                "Bearer " +
                kToken + "\r\n\r\n");
        }
        QTRY_COMPARE_WITH_TIMEOUT(service.server().connectionCount(),
                                  VenueServer::kMaxConnectionsPerAddress, 10000);
        RawClient oneTooMany(port);
        QVERIFY2(oneTooMany.waitForAnswer("too many connections"),
                 oneTooMany.received().constData());
        QVERIFY(oneTooMany.received().startsWith("HTTP/1.1 503"));
        clients.clear();
        QTRY_COMPARE_WITH_TIMEOUT(service.server().connectionCount(), 0, 10000);
        RawClient again(port);
        again.write("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(again.waitForAnswer("</html>"));
    }

    // An event socket counts as an open connection until its client goes.
    void anEventSocketClosesWhenItsClientGoes()
    {
        VirtualWindowServices clock;
        VenueService service(QStringLiteral("Harbour"), {}, {}, AccessPolicy(), &clock);
        QString error;
        const quint16 port = service.listen(QHostAddress::LocalHost, 0, error);
        QVERIFY(port != 0);
        {
            EventClient watcher;
            QVERIFY(watcher.open(QStringLiteral("ws://127.0.0.1:%1/api/events").arg(port)));
            QTRY_COMPARE_WITH_TIMEOUT(service.server().eventSocketCount(), 1, 5000);
            QCOMPARE(service.server().connectionCount(), 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(service.server().eventSocketCount(), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(service.server().connectionCount(), 0, 5000);
    }

    // Every answer, the page's, the API's, a refusal at the gate and a missing page, carries
    // the headers that keep the page out of other sites' frames.
    void everyAnswerCarriesTheSecurityHeaders_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("the page") << QByteArray("GET / HTTP/1.1\r\n") << QByteArray("200");
        QTest::newRow("the API") << QByteArray("GET /api/rooms HTTP/1.1\r\nAuthorization: Bearer " +
                                               kToken + "\r\n")
                                 << QByteArray("200");
        QTest::newRow("no token") << QByteArray("GET /api/rooms HTTP/1.1\r\n") << QByteArray("401");
        QTest::newRow("a body too large")
            << QByteArray("POST /api/rooms HTTP/1.1\r\nContent-Length: 70000\r\nAuthorization: "
                          "Bearer " +
                          kToken + "\r\n")
            << QByteArray("400");
        QTest::newRow("no such page")
            << QByteArray("GET /nothing HTTP/1.1\r\n") << QByteArray("401");
    }
    void everyAnswerCarriesTheSecurityHeaders()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        Guarded guarded;
        const quint16 port = guarded.port;
        QVERIFY(port != 0);
        RawClient client(port);
        client.write(request + "Host: 127.0.0.1\r\n\r\n");
        QVERIFY(client.waitForAnswer("\r\n\r\n"));
        const QByteArray answer = client.received();
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.constData());
        const QByteArray head = answer.left(answer.indexOf("\r\n\r\n")).toLower();
        for (const char *header :
             {"content-security-policy: default-src 'self'; frame-ancestors 'none'",
              "x-frame-options: deny", "x-content-type-options: nosniff",
              "referrer-policy: no-referrer"})
            QVERIFY2(head.contains(header), head.constData());
        // The page itself loads its script and style from files, which the policy allows.
        if (request.startsWith("GET / ")) {
            QVERIFY(!QRegularExpression("<script(?![^>]*\\bsrc=)[^>]*>")
                         .match(QString::fromUtf8(answer))
                         .hasMatch());
            QVERIFY(!answer.contains(" style="));
        }
    }

    // A venue command asks the serve that holds the venue for a room: the room shows busy with
    // its work, staff get 409 with that reason and nothing reaches the line; given back, the
    // room connects again with no link loss counted.
    void aRoomHandedToAVenueCommandIsBusy()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--trace"}), qPrintable(sim.errorString()));
        Served served = serve({{"Bar", sim.device()}});
        served.service->router().setLocalSecret("local-secret");
        QVERIFY(waitForState(served.port, "Bar", "connected"));
        const Headers secret{{kServeSecretHeader, "local-secret"}};
        const QByteArray hold = R"({"work": "apply", "pid": )" +
                                QByteArray::number(QCoreApplication::applicationPid()) + "}";
        QCOMPARE(httpRequest(served.port, "POST", "/local/rooms/Bar/hold", hold).status, 403);
        QCOMPARE(httpRequest(served.port, "POST", "/local/rooms/Bar/hold", hold,
                             {{kServeSecretHeader, "local-secreT"}})
                     .status,
                 403);
        EventClient watcher;
        QVERIFY(watcher.open(QStringLiteral("ws://127.0.0.1:%1/api/events").arg(served.port)));
        const HttpResult held =
            httpRequest(served.port, "POST", "/local/rooms/Bar/hold", hold, secret);
        QCOMPARE(held.status, 200);
        QCOMPARE(held.json().value("busy").toString(), QString("apply"));
        QVERIFY(watcher.waitFor({R"("room":"Bar")", R"("busy":"apply")"}));
        const qsizetype before = sim.framesTraced().size();
        const HttpResult refused =
            httpRequest(served.port, "POST", "/api/rooms/Bar/settings", R"({"MUTE": 1})");
        QCOMPARE(refused.status, 409);
        QCOMPARE(refused.json().value("error").toString(), QString("busy: apply"));
        QCOMPARE(httpRequest(served.port, "POST", "/api/rooms/Bar/take").status, 409);
        QCOMPARE(httpRequest(served.port, "GET", "/api/rooms/Bar").json().value("busy").toString(),
                 QString("apply"));
        QCOMPARE(httpRequest(served.port, "POST", "/local/rooms/Bar/hold", hold, secret).status,
                 409);
        QCOMPARE(sim.framesTraced().mid(before), QStringList());
        QCOMPARE(httpRequest(served.port, "POST", "/local/rooms/Bar/return", {}, secret).status,
                 200);
        QVERIFY(watcher.waitFor({R"("room":"Bar")", R"("busy":"")", R"("state":"connected")"},
                                kConnectTimeoutMs));
        QVERIFY(
            httpRequest(served.port, "GET", "/metrics")
                .body.contains(R"(tonvara_room_link_losses_total{venue="Harbour",room="Bar"} 0)"));
        QCOMPARE(
            httpRequest(served.port, "POST", "/api/rooms/Bar/settings", R"({"MUTE": 1})").status,
            200);
    }

    // A venue command that ends without giving the room back (killed mid-run): serve sees its
    // process gone and takes the room back by itself.
    void aRoomIsTakenBackWhenItsCommandIsGone()
    {
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        VirtualWindowServices clock;
        VenueService service(QStringLiteral("Harbour"), {{"Bar", sim.device()}}, {}, AccessPolicy(),
                             &clock);
        service.router().setLocalSecret("local-secret");
        QString error;
        const quint16 port = service.listen(QHostAddress::LocalHost, 0, error);
        service.startRooms();
        QVERIFY(waitForState(port, "Bar", "connected"));
        QProcess command;
        command.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(command.waitForStarted(5000));
        const qint64 commandPid = command.processId();
        const QByteArray hold =
            R"({"work": "backup", "pid": )" + QByteArray::number(commandPid) + "}";
        QCOMPARE(httpRequest(port, "POST", "/local/rooms/Bar/hold", hold,
                             {{kServeSecretHeader, "local-secret"}})
                     .status,
                 200);
        clock.advance(Room::kHolderCheckInterval);
        QCOMPARE(httpRequest(port, "GET", "/api/rooms/Bar").json().value("busy").toString(),
                 QString("backup"));
        command.kill();
        QVERIFY(command.waitForFinished(5000));
        clock.advance(Room::kHolderCheckInterval);
        QVERIFY(waitForState(port, "Bar", "connected"));
        QCOMPARE(httpRequest(port, "GET", "/api/rooms/Bar").json().value("busy").toString(),
                 QString());
    }

    // venue apply while serve holds the venue: the command finds serve through its runtime
    // file, has the room handed over, uploads and verifies on the line alone, and gives it back.
    void venueApplyWorksThroughTheRunningServe()
    {
        QTemporaryDir dir;
        qputenv("TONVARA_RUNTIME_DIR", dir.filePath("run").toUtf8());
        SimProcess sim;
        QVERIFY2(sim.start({"--trace"}), qPrintable(sim.errorString()));
        const QString venuePath = writeOneRoomVenue(dir, sim.device());
        QVERIFY(!venuePath.isEmpty());
        // The room drifted: one setting that apply puts back.
        const std::optional<int> original = sim.setting(0, 0, 0);
        QVERIFY(original && *original != 9);
        QVERIFY(sim.setSetting(0, 0, 0, 9));
        Served served = serve({{"Bar", sim.device()}});
        QVERIFY(waitForState(served.port, "Bar", "connected"));
        ServeAnnouncement announcement;
        announcement.venueFile = venuePath;
        announcement.host = QStringLiteral("127.0.0.1");
        announcement.port = served.port;
        announcement.pid = QCoreApplication::applicationPid();
        announcement.secret = newServeSecret();
        served.service->router().setLocalSecret(announcement.secret);
        QString why;
        QVERIFY2(writeServeAnnouncement(announcement, why), qPrintable(why));

        EventClient watcher;
        QVERIFY(watcher.open(QStringLiteral("ws://127.0.0.1:%1/api/events").arg(served.port)));
        QProcess apply;
        apply.start(QStringLiteral(TONVARA_CLI_PROGRAM),
                    {QStringLiteral("venue"), QStringLiteral("apply"), venuePath,
                     QStringLiteral("--json")});
        // serve answers in this thread while the command runs.
        QElapsedTimer clock;
        clock.start();
        while (apply.state() != QProcess::NotRunning && clock.elapsed() < 60000)
            QTest::qWait(20);
        QCOMPARE(apply.exitStatus(), QProcess::NormalExit);
        const QByteArray output = apply.readAllStandardOutput();
        QVERIFY2(apply.exitCode() == 0, (output + apply.readAllStandardError()).constData());
        QVERIFY2(output.contains(R"("status":"applied")"), output.constData());
        QVERIFY(watcher.waitFor({R"("room":"Bar")", R"("busy":"apply")"}));
        QVERIFY(watcher.waitFor({R"("room":"Bar")", R"("busy":"")", R"("state":"connected")"},
                                kConnectTimeoutMs));
        QCOMPARE(sim.setting(0, 0, 0), original);
        QVERIFY(waitForState(served.port, "Bar", "connected"));
        QCOMPARE(settingsOf(served.port, "Bar").value("Music0.0").toInt(-1), *original);
        QVERIFY(
            httpRequest(served.port, "GET", "/metrics")
                .body.contains(R"(tonvara_room_link_losses_total{venue="Harbour",room="Bar"} 0)"));
        qunsetenv("TONVARA_RUNTIME_DIR");
    }

    // A runtime file is trusted only as its owner left it, and only while its serve runs.
    void onlyATrustworthyAnnouncementIsFound_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("found");
        QTest::newRow("as written") << 0600 << true << true;
        QTest::newRow("readable by others") << 0644 << true << false;
        QTest::newRow("writable by the group") << 0620 << true << false;
        QTest::newRow("its serve has gone") << 0600 << false << false;
    }
    void onlyATrustworthyAnnouncementIsFound()
    {
        QFETCH(int, mode);
        QFETCH(bool, running);
        QFETCH(bool, found);
        QTemporaryDir dir;
        qputenv("TONVARA_RUNTIME_DIR", dir.filePath("run").toUtf8());
        const QString venue = dir.filePath("harbour.venue");
        QFile venueFile(venue);
        QVERIFY(venueFile.open(QIODevice::WriteOnly));
        venueFile.close();
        QProcess serveStandIn;
        serveStandIn.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(serveStandIn.waitForStarted(5000));
        ServeAnnouncement announcement{venue, QStringLiteral("127.0.0.1"), 8350,
                                       serveStandIn.processId(), newServeSecret()};
        QString why;
        const std::optional<QString> path = writeServeAnnouncement(announcement, why);
        QVERIFY2(path, qPrintable(why));
        QVERIFY(QFile::setPermissions(
            *path, QFileDevice::Permissions((mode & 0400 ? QFileDevice::ReadOwner : 0) |
                                            (mode & 0200 ? QFileDevice::WriteOwner : 0) |
                                            (mode & 0040 ? QFileDevice::ReadGroup : 0) |
                                            (mode & 0020 ? QFileDevice::WriteGroup : 0) |
                                            (mode & 0004 ? QFileDevice::ReadOther : 0))));
        if (!running) {
            serveStandIn.kill();
            QVERIFY(serveStandIn.waitForFinished(5000));
        }
        const std::optional<ServeAnnouncement> seen = findServeAnnouncement(venue);
        QCOMPARE(bool(seen), found);
        if (seen)
            QCOMPARE(seen->secret, announcement.secret);
        serveStandIn.kill();
        serveStandIn.waitForFinished(5000);
        qunsetenv("TONVARA_RUNTIME_DIR");
    }

    // The program itself: SIGTERM during a change answers it whole and exits 0.
    void sigtermDuringAChangeAnswersItFirst()
    {
        QTemporaryDir dir;
        qputenv("TONVARA_RUNTIME_DIR", dir.filePath("run").toUtf8());
        SimProcess sim;
        QVERIFY2(sim.start({"--trace"}), qPrintable(sim.errorString()));
        const QString venuePath = writeOneRoomVenue(dir, sim.device());
        QVERIFY(!venuePath.isEmpty());
        QProcess server;
        server.start(QStringLiteral(TONVARA_CLI_PROGRAM),
                     {QStringLiteral("serve"), venuePath, QStringLiteral("--listen"),
                      QStringLiteral("127.0.0.1:0")});
        QVERIFY(server.waitForReadyRead(10000));
        const quint16 port = quint16(QRegularExpression(QStringLiteral(":(\\d+)/"))
                                         .match(QString::fromUtf8(server.readLine()))
                                         .captured(1)
                                         .toUInt());
        QVERIFY(port != 0);
        QVERIFY(waitForState(port, "Bar", "connected"));
        QCOMPARE(sim.command("delay 40"), QString("ok"));
        const qsizetype before = sim.framesTraced().size();
        PendingPost change(port, "Bar", R"({"MUTE": 0, "MUSICMODE": 2, "START0": 60})");
        QElapsedTimer clock;
        clock.start();
        while (sim.framesTraced().size() == before && clock.elapsed() < 10000)
            QTest::qWait(5);
        ::kill(pid_t(server.processId()), SIGTERM);
        QVERIFY(change.wait());
        QCOMPARE(change.status(), 200);
        // It may have ended already while the answer was awaited.
        QVERIFY(server.state() == QProcess::NotRunning || server.waitForFinished(15000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        const QStringList frames = sim.framesTraced().mid(before);
        QCOMPARE(frames.filter(QRegularExpression("^CD,02,00,02,")).size(), 18);
        QCOMPARE(frames.last(), live(6, 0, 0, 60));
        // It announced itself while it ran, and took the announcement away.
        QCOMPARE(QDir(dir.filePath("run")).entryList(QDir::Files), QStringList());
        qunsetenv("TONVARA_RUNTIME_DIR");
    }

    // SIGTERM's path: a change already on the line ends and is answered, event sockets get a
    // close frame, no new connection is taken.
    void aStopEndsTheChangeOnTheLineFirst()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--trace"}), qPrintable(sim.errorString()));
        Served served = serve({{"Bar", sim.device()}});
        QVERIFY(waitForState(served.port, "Bar", "connected"));
        EventClient watcher;
        QVERIFY(watcher.open(QStringLiteral("ws://127.0.0.1:%1/api/events").arg(served.port)));
        // A slow target: each answer 60 ms late, a mode's 18 cells take over a second.
        QCOMPARE(sim.command("delay 60"), QString("ok"));
        const qsizetype before = sim.framesTraced().size();
        PendingPost change(served.port, "Bar", R"({"MUTE": 1, "MUSICMODE": 2, "START0": 60})");
        QElapsedTimer clock;
        clock.start();
        while (sim.framesTraced().size() < before + 2 && clock.elapsed() < 10000)
            QTest::qWait(5);
        QVERIFY(sim.framesTraced().size() >= before + 2);
        bool stopped = false;
        // As the program does: the stop's end returns to the event loop, which then ends.
        served.service->stop([&] {
            stopped = true;
            QMetaObject::invokeMethod(
                qApp, [&served] { served.service.reset(); }, Qt::QueuedConnection);
        });
        QVERIFY(change.wait());
        QCOMPARE(change.status(), 200);
        const QStringList frames = sim.framesTraced().mid(before);
        QCOMPARE(frames.size(), 1 + 18 + 1);
        QCOMPARE(frames.filter(QRegularExpression("^CD,02,00,02,")).size(), 18);
        QCOMPARE(frames.last(), live(6, 0, 0, 60));
        QCOMPARE(watcher.waitForClose(), int(QWebSocketProtocol::CloseCodeGoingAway));
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 5000);
        QCOMPARE(httpRequest(served.port, "GET", "/api/rooms", {}, {}, 2000).status, 0);
    }

    // The KEY as the target has it: after its key-reset answer, and sent again after a
    // reconnection, as the modes are.
    void theKeyFollowsTheTarget()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--trace"}), qPrintable(sim.errorString()));
        Served served = serve({{"Bar", sim.device()}});
        QVERIFY(waitForState(served.port, "Bar", "connected"));
        EventClient watcher;
        QVERIFY(watcher.open(QStringLiteral("ws://127.0.0.1:%1/api/events").arg(served.port)));
        QCOMPARE(
            httpRequest(served.port, "POST", "/api/rooms/Bar/settings", R"({"KEY": 9})").status,
            200);
        QVERIFY(sim.keyReset());
        QVERIFY(watcher.waitFor({R"("key":"KEY")", R"("value":5)"}));
        QCOMPARE(settingsOf(served.port, "Bar").value("KEY").toInt(), 5);

        QCOMPARE(
            httpRequest(served.port, "POST", "/api/rooms/Bar/settings", R"({"KEY": 8})").status,
            200);
        QCOMPARE(httpRequest(served.port, "POST", "/api/rooms/Bar/release").status, 200);
        const qsizetype before = sim.framesTraced().size();
        QCOMPARE(httpRequest(served.port, "POST", "/api/rooms/Bar/take").status, 200);
        QVERIFY(waitForState(served.port, "Bar", "connected"));
        QVERIFY(sim.framesTraced().mid(before).contains(live(11, 0, 0, 8)));
        QCOMPARE(settingsOf(served.port, "Bar").value("KEY").toInt(), 8);
    }

    // A restarted serve syncs each room with the modes and KEY chosen before, kept in its
    // state file, instead of putting the room back on MUSIC1, MIC1 and KTV1.
    void chosenModesSurviveARestart()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath("harbour.venue.state");
        SimProcess sim;
        QVERIFY2(sim.start({"--trace"}), qPrintable(sim.errorString()));
        {
            Served first = serve({{"Bar", sim.device()}}, state);
            QVERIFY(waitForState(first.port, "Bar", "connected"));
            QCOMPARE(httpRequest(first.port, "POST", "/api/rooms/Bar/settings",
                                 R"({"MUSICMODE": 4, "MICMODE": 4, "EFFMODE": 2, "KEY": 7})")
                         .status,
                     200);
        }
        const qsizetype before = sim.framesTraced().size();
        Served second = serve({{"Bar", sim.device()}}, state);
        QVERIFY(waitForState(second.port, "Bar", "connected"));
        const QJsonObject settings = settingsOf(second.port, "Bar");
        QCOMPARE(settings.value("MUSICMODE").toInt(), 4);
        QCOMPARE(settings.value("MICMODE").toInt(), 4);
        QCOMPARE(settings.value("EFFMODE").toInt(), 2);
        QCOMPARE(settings.value("KEY").toInt(), 7);
        const QStringList synced = sim.framesTraced().mid(before);
        QCOMPARE(synced.filter(QRegularExpression("^CD,02,00,04,")).size(), 18);
        QCOMPARE(synced.filter(QRegularExpression("^CD,02,00,00,")), QStringList());
        QCOMPARE(synced.filter(QRegularExpression("^CD,02,01,00,")), QStringList());
        QCOMPARE(synced.filter(QRegularExpression("^CD,02,02,00,")), QStringList());
        QVERIFY(synced.contains(live(11, 0, 0, 7)));
    }

    // The venue read again: an unchanged room keeps its line, a renamed one is released and
    // the new name connects.
    void aReloadKeepsUnchangedRooms()
    {
        SimProcess bar;
        SimProcess side;
        QVERIFY2(bar.start({"--trace"}), qPrintable(bar.errorString()));
        QVERIFY2(side.start({"--trace"}), qPrintable(side.errorString()));
        Served served = serve({{"Bar", bar.device()}, {"Side", side.device()}});
        QVERIFY(waitForState(served.port, "Bar", "connected"));
        QVERIFY(waitForState(served.port, "Side", "connected"));
        const qsizetype barBefore = bar.framesTraced().size();
        served.service->reload(QStringLiteral("Harbour"),
                               {{"Bar", bar.device()}, {"Lounge", side.device()}});
        QVERIFY(waitForState(served.port, "Lounge", "connected"));
        QCOMPARE(httpRequest(served.port, "GET", "/api/rooms/Side").status, 404);
        QStringList names;
        for (const QJsonValue room :
             httpRequest(served.port, "GET", "/api/rooms").json().value("rooms").toArray())
            names.append(room.toObject().value("name").toString());
        QCOMPARE(names, QStringList({"Bar", "Lounge"}));
        QCOMPARE(httpRequest(served.port, "GET", "/api/rooms/Bar").json().value("state").toString(),
                 QString("connected"));
        // No new Identify, no new Read on the room that stayed.
        QCOMPARE(bar.framesTraced().mid(barBefore).filter(QRegularExpression("^CD,(E2|01),")),
                 QStringList());
        QCOMPARE(
            httpRequest(served.port, "POST", "/api/rooms/Lounge/settings", R"({"EX": 1})").status,
            200);
    }
};

QTEST_GUILESS_MAIN(TestServeOps)
#include "tst_serveops.moc"
