// The venue server's own safety under load, handover and shutdown, against simulator programs
// on pseudo-terminals over loopback: requests judged on their head before a body is read,
// bounded bodies and connections, the headers of every answer, a room handed to a venue
// command (busy), a stop that ends the changes on the lines first, a reload of the venue, the
// chosen modes and KEY kept across a restart and a reconnect. Time-outs run on a virtual clock.
#include "ApiRouter.h"
#include "ServeAnnouncement.h"
#include "ServeClient.h"
#include "SimProcess.h"
#include "VenueServer.h"
#include "VenueService.h"
#include "VirtualWindowServices.h"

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
        VirtualWindowServices clock;
        VenueService service(QStringLiteral("Guarded"), {}, {}, AccessPolicy(kToken), &clock);
        QString error;
        const quint16 port = service.listen(QHostAddress::LocalHost, 0, error);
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
        VirtualWindowServices clock;
        VenueService service(QStringLiteral("Guarded"), {}, {}, AccessPolicy(kToken), &clock);
        QString error;
        const quint16 port = service.listen(QHostAddress::LocalHost, 0, error);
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
        VirtualWindowServices clock;
        VenueService service(QStringLiteral("Guarded"), {}, {}, AccessPolicy(kToken), &clock);
        QString error;
        const quint16 port = service.listen(QHostAddress::LocalHost, 0, error);
        QVERIFY(port != 0);
        const QByteArray auth = "Authorization: Bearer " + kToken + "\r\n";

        RawClient large(port);
        large.write(postHead(port, "/api/rooms/Bar/settings", auth + "Transfer-Encoding: chunked\r\n"));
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
        VirtualWindowServices clock;
        VenueService service(QStringLiteral("Guarded"), {}, {}, AccessPolicy(kToken), &clock);
        QString error;
        const quint16 port = service.listen(QHostAddress::LocalHost, 0, error);
        QVERIFY(port != 0);
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < VenueServer::kMaxConnectionsPerAddress; ++i) {
            // The server is in this thread: it accepts between the connections.
            QCoreApplication::processEvents();
            clients.push_back(std::make_unique<RawClient>(port));
            clients.back()->write("POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\nAuthorization: "
                                  "Bearer " + kToken + "\r\n\r\n");
        }
        QTRY_COMPARE_WITH_TIMEOUT(service.server().connectionCount(),
                                  VenueServer::kMaxConnectionsPerAddress, 10000);
        RawClient oneTooMany(port);
        QVERIFY2(oneTooMany.waitForAnswer("too many connections"), oneTooMany.received().constData());
        QVERIFY(oneTooMany.received().startsWith("HTTP/1.1 503"));
        clients.clear();
        QTRY_COMPARE_WITH_TIMEOUT(service.server().connectionCount(), 0, 10000);
        RawClient again(port);
        again.write("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(again.waitForAnswer("</html>"));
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
                          "Bearer " + kToken + "\r\n")
            << QByteArray("400");
        QTest::newRow("no such page") << QByteArray("GET /nothing HTTP/1.1\r\n") << QByteArray("401");
    }
    void everyAnswerCarriesTheSecurityHeaders()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        VirtualWindowServices clock;
        VenueService service(QStringLiteral("Guarded"), {}, {}, AccessPolicy(kToken), &clock);
        QString error;
        const quint16 port = service.listen(QHostAddress::LocalHost, 0, error);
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
            QVERIFY(!QRegularExpression("<script(?![^>]*\\bsrc=)[^>]*>").match(QString::fromUtf8(answer)).hasMatch());
            QVERIFY(!answer.contains(" style="));
        }
    }
};

QTEST_GUILESS_MAIN(TestServeOps)
#include "tst_serveops.moc"
