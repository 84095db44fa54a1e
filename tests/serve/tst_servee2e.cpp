// The venue server end to end, in real time: two rooms on two simulator programs, the server in
// this process on a loopback port, and an HTTP and a WebSocket client. Each simulator traces the
// frames it receives, so the tests see exactly what went out on every room's line.
#include "ApiRouter.h"
#include "ServeClient.h"
#include "ServeCommand.h"
#include "SimProcess.h"
#include "VenueServer.h"
#include "VenueService.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace tonvara;
using namespace tonvara::cli;
using namespace tonvara::test;

namespace {

// Long enough for a connection: Identify, the Read's 211 frames and the synchronisation.
constexpr int kConnectTimeoutMs = 20000;

QString live(int group, int mode, int address, int value)
{
    return SimProcess::frameText(0x02, group, mode, address, value);
}

// The frames a simulator received after the first `from`.
QStringList framesSince(const SimProcess &sim, qsizetype from)
{
    return sim.framesTraced().mid(from);
}

} // namespace

class TestServeE2e : public QObject
{
    Q_OBJECT

  private:
    SimProcess m_bar;
    SimProcess m_side;
    std::unique_ptr<VenueService> m_service;
    quint16 m_port = 0;

    QString roomState(const QByteArray &encodedName)
    {
        return httpRequest(m_port, "GET", "/api/rooms/" + encodedName)
            .json()
            .value("state")
            .toString();
    }
    bool waitForState(const QByteArray &encodedName, const QString &state, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (roomState(encodedName) != state) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QTest::qWait(100);
        }
        return true;
    }
    HttpResult post(const QByteArray &encodedName, const QByteArray &body, const Headers &h = {})
    {
        return httpRequest(m_port, "POST", "/api/rooms/" + encodedName + "/settings", body, h);
    }
    QJsonObject lastActivity()
    {
        return httpRequest(m_port, "GET", "/api/activity")
            .json()
            .value("entries")
            .toArray()
            .last()
            .toObject();
    }

  private slots:
    void initTestCase()
    {
        // Bar's target refuses the key #4.
        QVERIFY2(m_bar.start({"--trace", "--refuse-key", "9"}), qPrintable(m_bar.errorString()));
        // Side Room's MUSIC maximum is 30: a start level above it is lowered to it.
        QVERIFY2(m_side.start({"--trace"}), qPrintable(m_side.errorString()));
        QVERIFY(m_side.setSetting(5, 0, 0, 30));
        m_service = std::make_unique<VenueService>(
            QStringLiteral("Harbour"),
            QList<ServedRoomEntry>{{"Bar", m_bar.device()}, {"Side Room", m_side.device()}},
            QStringList{}, AccessPolicy());
        QString error;
        m_port = m_service->listen(QHostAddress::LocalHost, 0, error);
        QVERIFY2(m_port != 0, qPrintable(error));
        m_service->startRooms();
        QVERIFY(waitForState("Bar", "connected", kConnectTimeoutMs));
        QVERIFY(waitForState("Side%20Room", "connected", kConnectTimeoutMs));
    }

    void cleanupTestCase() { m_service.reset(); }

    void roomsListBothWithTheirSettings()
    {
        const HttpResult result = httpRequest(m_port, "GET", "/api/rooms");
        QCOMPARE(result.status, 200);
        const QJsonObject venue = result.json();
        QCOMPARE(venue.value("venue").toString(), QString("Harbour"));
        const QJsonArray rooms = venue.value("rooms").toArray();
        QCOMPARE(rooms.size(), 2);
        const QJsonObject side = rooms.at(1).toObject();
        QCOMPARE(side.value("name").toString(), QString("Side Room"));
        QCOMPARE(side.value("port").toString(), m_side.device());
        const QJsonObject settings = side.value("settings").toObject();
        // The live keys, the KEY at natural as the editor starts, and every profile key.
        QCOMPARE(settings.value("KEY").toInt(-1), 5);
        QCOMPARE(settings.value("VOL0.1").toInt(-1), 30);
        for (const char *key : {"MUTE", "INPUTSELECT", "EX", "START0", "START1", "START2",
                                "MUSICMODE", "MICMODE", "EFFMODE", "Music0.0", "Eff1.9", "LOCK"})
            QVERIFY2(settings.contains(key), key);
        QCOMPARE(httpRequest(m_port, "GET", "/api/rooms/Nowhere").status, 404);
    }

    void aChangeReachesOnlyItsRoom()
    {
        const qsizetype barBefore = m_bar.framesTraced().size();
        const qsizetype sideBefore = m_side.framesTraced().size();
        const HttpResult result = post("Side%20Room", R"({"MUTE": 1, "START0": 50, "Mic2.8": 6})");
        QCOMPARE(result.status, 200);
        const QJsonObject settings = result.json().value("settings").toObject();
        QCOMPARE(settings.value("MUTE").toInt(), 1);
        // Lowered to the group's maximum first, as the slider does.
        QCOMPARE(settings.value("START0").toInt(), 30);
        QCOMPARE(settings.value("Mic2.8").toInt(), 6);
        // In the order given; the mic cell in its own mode (MIC3), at its slot's address 7.
        QCOMPARE(framesSince(m_side, sideBefore),
                 QStringList({live(7, 0, 0, 1), live(6, 0, 0, 30), live(1, 2, 7, 6)}));
        QCOMPARE(framesSince(m_bar, barBefore), QStringList());
        QCOMPARE(m_side.setting(7, 0, 0), std::optional<int>(1));
    }

    void aModeChoiceSendsEveryCellOfTheMode()
    {
        const qsizetype before = m_bar.framesTraced().size();
        const HttpResult result = post("Bar", R"({"EFFMODE": 3})");
        QCOMPARE(result.status, 200);
        QCOMPARE(result.json().value("settings").toObject().value("EFFMODE").toInt(), 3);
        const QStringList frames = framesSince(m_bar, before);
        // EFF2 is mode number 21: its ten cells, in slot order.
        QCOMPARE(frames.size(), 10);
        for (const QString &f : frames)
            QVERIFY2(f.startsWith("CD,02,02,15,"), qPrintable(f));
        QVERIFY(frames.first().startsWith("CD,02,02,15,52,"));
    }

    void aRefusedKeyFallsBackToNatural()
    {
        EventClient watcher;
        QVERIFY(watcher.open(QStringLiteral("ws://127.0.0.1:%1/api/events").arg(m_port)));
        const qsizetype before = m_bar.framesTraced().size();
        const HttpResult taken = post("Bar", R"({"KEY": 7})");
        QCOMPARE(taken.json().value("settings").toObject().value("KEY").toInt(), 7);
        const HttpResult refused = post("Bar", R"({"KEY": 9})");
        QCOMPARE(refused.status, 200);
        QCOMPARE(refused.json().value("settings").toObject().value("KEY").toInt(), 5);
        QCOMPARE(framesSince(m_bar, before), QStringList({live(11, 0, 0, 7), live(11, 0, 0, 9)}));
        QVERIFY(watcher.waitFor({R"("key":"KEY")", R"("value":7)"}));
        QVERIFY(watcher.waitFor({R"("key":"KEY")", R"("value":5)"}));
        // The activity says what the room ended with, not what was asked.
        const QJsonObject last = lastActivity();
        QCOMPARE(last.value("key").toString(), QString("KEY"));
        QCOMPARE(last.value("from").toInt(-1), 7);
        QCOMPARE(last.value("to").toInt(-1), 5);
    }

    void everyChangeIsInTheActivity()
    {
        EventClient watcher;
        QVERIFY(watcher.open(QStringLiteral("ws://127.0.0.1:%1/api/events").arg(m_port)));
        const int before = httpRequest(m_port, "GET", "/api/rooms/Bar")
                               .json()
                               .value("settings")
                               .toObject()
                               .value("START2")
                               .toInt(-1);
        const int wanted = before == 12 ? 13 : 12;
        QCOMPARE(
            post("Bar", QByteArray(R"({"START2": )") + QByteArray::number(wanted) + "}").status,
            200);
        const QJsonObject entry = lastActivity();
        QCOMPARE(entry.value("room").toString(), QString("Bar"));
        QCOMPARE(entry.value("key").toString(), QString("START2"));
        QCOMPARE(entry.value("from").toInt(-1), before);
        QCOMPARE(entry.value("to").toInt(-1), wanted);
        QCOMPARE(entry.value("by").toString(), QString("127.0.0.1"));
        QVERIFY(watcher.waitFor({R"("activity":{)", R"("key":"START2")"}));
        // A refused request changed nothing, so it is no entry.
        QCOMPARE(post("Bar", R"({"START2": 99})").status, 400);
        QCOMPARE(lastActivity(), entry);
    }

    void tlsServesHttpsAndWssOnly()
    {
        QTemporaryDir dir;
        const QString cert = dir.filePath("cert.pem");
        const QString key = dir.filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                  "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                                  "/CN=127.0.0.1", "-keyout", key, "-out", cert});
        QVERIFY2(openssl.waitForFinished(30000) && openssl.exitCode() == 0,
                 openssl.readAllStandardError().constData());
        QString error;
        QVERIFY(!loadTlsConfiguration(cert, cert, error));
        QVERIFY2(error.contains("holds no unencrypted PEM private key"), qPrintable(error));
        QVERIFY(!loadTlsConfiguration(dir.filePath("none.pem"), key, error));
        QVERIFY2(error.contains("none.pem: cannot be read"), qPrintable(error));
        const std::optional<QSslConfiguration> tls = loadTlsConfiguration(cert, key, error);
        QVERIFY2(tls, qPrintable(error));

        AccessPolicy access;
        access.setTls(true);
        VenueService secure(QStringLiteral("Secure"), {}, {}, access);
        secure.server().setTls(*tls);
        const quint16 port = secure.listen(QHostAddress::LocalHost, 0, error);
        QVERIFY2(port != 0, qPrintable(error));

        QSslSocket https;
        https.setPeerVerifyMode(QSslSocket::VerifyNone);
        https.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        QVERIFY(QTest::qWaitFor([&https] { return https.isEncrypted(); }, 10000));
        const QByteArray origin = "https://127.0.0.1:" + QByteArray::number(port);
        https.write("GET /api/rooms HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                    "\r\nOrigin: " + origin + "\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += https.readAll();
                return answer.contains("\"venue\":\"Secure\"");
            },
            10000));
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(100).constData());

        // Plain HTTP to the port gets no page, only a closed connection.
        const QByteArray plain =
            rawExchange(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 5000);
        QVERIFY2(!plain.contains("HTTP/1.") && !plain.contains("<html"), plain.constData());

        QWebSocket wss;
        QSslConfiguration trustAny = QSslConfiguration::defaultConfiguration();
        trustAny.setPeerVerifyMode(QSslSocket::VerifyNone);
        wss.setSslConfiguration(trustAny);
        wss.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/api/events").arg(port)));
        QVERIFY(QTest::qWaitFor([&wss] { return wss.state() == QAbstractSocket::ConnectedState; },
                                10000));
    }

    void badBodiesSendNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("malformed JSON") << QByteArray("{\"MUTE\": 1") << "not JSON";
        QTest::newRow("not an object") << QByteArray("[1, 2]") << "JSON object";
        QTest::newRow("no setting") << QByteArray("{}") << "names no setting";
        QTest::newRow("unknown key") << QByteArray(R"({"MUTE": 1, "VOLUME": 3})") << "\"VOLUME\"";
        QTest::newRow("fraction") << QByteArray(R"({"START1": 1.5})") << "\"START1\" must be";
        QTest::newRow("text value") << QByteArray(R"({"KEY": "5"})") << "\"KEY\" must be";
        QTest::newRow("above range") << QByteArray(R"({"MUTE": 1, "START2": 81})")
                                     << "\"START2\" must be a whole number from 0 to 80";
        QTest::newRow("below range") << QByteArray(R"({"Eff0.0": -1})") << "\"Eff0.0\" must be";
        QTest::newRow("cell above its slider") << QByteArray(R"({"Music0.7": 7})") << "from 0 to 6";
        QTest::newRow("LOCK needs an upload") << QByteArray(R"({"LOCK": 1})") << "venue apply";
        QTest::newRow("VOL needs an upload") << QByteArray(R"({"VOL0.1": 40})") << "venue apply";
        QTest::newRow("key given twice")
            << QByteArray(R"({"MUTE": 1, "mute": 0})") << "given twice";
        QTest::newRow("over 64 KiB")
            << (QByteArray(R"({"MUTE": 1, "pad": ")") + QByteArray(70 * 1024, 'x') + "\"}")
            << "64 KiB";
    }
    void badBodiesSendNothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const qsizetype before = m_bar.framesTraced().size();
        const HttpResult result = post("Bar", body);
        QCOMPARE(result.status, 400);
        QVERIFY2(result.json().value("error").toString().contains(error), result.body.constData());
        // The next frame on the line is the next good request's: nothing went out for the bad one.
        QCOMPARE(post("Bar", R"({"EX": 0})").status, 200);
        QCOMPARE(framesSince(m_bar, before), QStringList{live(10, 0, 0, 0)});
    }

    void originsOtherThanOursAreRefused()
    {
        const QByteArray own = QByteArray("http://127.0.0.1:") + QByteArray::number(m_port);
        const qsizetype before = m_bar.framesTraced().size();
        QCOMPARE(post("Bar", R"({"MUTE": 1})", {{"Origin", "http://example.org"}}).status, 403);
        QCOMPARE(httpRequest(m_port, "GET", "/api/rooms", {}, {{"Origin", "null"}}).status, 403);
        QCOMPARE(framesSince(m_bar, before), QStringList());
        QCOMPARE(post("Bar", R"({"MUTE": 0})", {{"Origin", own}}).status, 200);

        EventClient foreign;
        QVERIFY(!foreign.open(QStringLiteral("ws://127.0.0.1:%1/api/events").arg(m_port),
                              QStringLiteral("http://example.org")));
    }

    void tokenIsNeededWhenOneIsSet()
    {
        VenueService guarded(QStringLiteral("Guarded"), {}, {},
                             AccessPolicy(QByteArray("s3cret-token-0123456789")));
        QString error;
        const quint16 port = guarded.listen(QHostAddress::LocalHost, 0, error);
        QVERIFY(port != 0);
        QCOMPARE(httpRequest(port, "GET", "/api/rooms").status, 401);
        QCOMPARE(
            httpRequest(port, "GET", "/api/rooms", {}, {{"Authorization", "Bearer wrong"}}).status,
            401);
        QCOMPARE(httpRequest(port, "GET", "/metrics", {},
                             {{"Authorization", "Bearer s3cret-token-012345678"}})
                     .status,
                 401);
        QCOMPARE(httpRequest(port, "GET", "/api/rooms", {},
                             {{"Authorization", "Bearer s3cret-token-0123456789"}})
                     .status,
                 200);
        // The page and its assets stay open: it asks for the token itself.
        QCOMPARE(httpRequest(port, "GET", "/").status, 200);
        QCOMPARE(httpRequest(port, "GET", "/app.js").status, 200);

        EventClient without;
        QVERIFY(!without.open(QStringLiteral("ws://127.0.0.1:%1/api/events").arg(port)));
        EventClient with;
        QVERIFY(with.open(
            QStringLiteral("ws://127.0.0.1:%1/api/events?access_token=s3cret-token-0123456789")
                .arg(port)));
        QCOMPARE(with.waitForClose(300), -1);
    }

    // A refused event socket is refused at its handshake with the status any other request
    // gets: a page elsewhere never sees it open, and HTTP clients read why.
    void refusedEventSocketsGetTheirStatus_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("extraHeaders");
        QTest::addColumn<int>("status");
        const QByteArray token = "Authorization: Bearer s3cret-token-0123456789\r\n";
        QTest::newRow("another site's origin")
            << QByteArray("/api/events?access_token=s3cret-token-0123456789")
            << QByteArray("Origin: http://example.org\r\n") << 403;
        QTest::newRow("no token") << QByteArray("/api/events") << QByteArray() << 401;
        QTest::newRow("wrong token")
            << QByteArray("/api/events?access_token=wrong") << QByteArray() << 401;
        QTest::newRow("another path") << QByteArray("/api/rooms") << token << 404;
        QTest::newRow("token in the query")
            << QByteArray("/api/events?access_token=s3cret-token-0123456789") << QByteArray()
            << 101;
        QTest::newRow("token in the header") << QByteArray("/api/events") << token << 101;
    }
    void refusedEventSocketsGetTheirStatus()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, extraHeaders);
        QFETCH(int, status);
        VenueService guarded(QStringLiteral("Guarded"), {}, {},
                             AccessPolicy(QByteArray("s3cret-token-0123456789")));
        QString error;
        const quint16 port = guarded.listen(QHostAddress::LocalHost, 0, error);
        QVERIFY(port != 0);
        const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
        const QByteArray answer = rawExchange(
            port,
            "GET " + target + " HTTP/1.1\r\nHost: " + host +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
                extraHeaders + "\r\n",
            status == 101 ? 500 : 5000);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
                 answer.left(200).constData());
        if (status != 101)
            QVERIFY2(answer.contains("{\"error\":"), answer.constData());
    }

    void eventsReachASecondClient()
    {
        EventClient watcher;
        QVERIFY(watcher.open(QStringLiteral("ws://127.0.0.1:%1/api/events").arg(m_port)));
        QCOMPARE(post("Bar", R"({"START1": 33})").status, 200);
        QVERIFY(watcher.waitFor({R"("room":"Bar")", R"("key":"START1")", R"("value":33)"}));
    }

    void aSilentRoomFailsWhileTheOtherTakesChanges()
    {
        EventClient watcher;
        QVERIFY(watcher.open(QStringLiteral("ws://127.0.0.1:%1/api/events").arg(m_port)));
        // Bar plays MUSIC3 (and EFF2 from the mode test) when its line goes.
        QCOMPARE(post("Bar", R"({"MUSICMODE": 2})").status, 200);
        QVERIFY(m_bar.silent());
        // Unanswered: 503 once the reply wait (or the watchdog) ends, and the room says why.
        const HttpResult failed = post("Bar", R"({"MUTE": 1})");
        QCOMPARE(failed.status, 503);
        QVERIFY(!failed.json().value("error").toString().isEmpty());
        QVERIFY(watcher.waitFor({R"("room":"Bar")", R"("state":"not connected")"}));
        const QJsonObject bar = httpRequest(m_port, "GET", "/api/rooms/Bar").json();
        QCOMPARE(bar.value("state").toString(), QString("not connected"));
        QVERIFY(!bar.value("error").toString().isEmpty());
        QCOMPARE(post("Bar", R"({"MUTE": 1})").status, 409);

        const qsizetype before = m_side.framesTraced().size();
        QCOMPARE(post("Side%20Room", R"({"INPUTSELECT": 2})").status, 200);
        QCOMPARE(framesSince(m_side, before), QStringList{live(12, 0, 0, 2)});

        // The target talks again: the room connects again by itself.
        const qsizetype talking = m_bar.framesTraced().size();
        QVERIFY(m_bar.talk());
        QVERIFY(watcher.waitFor({R"("room":"Bar")", R"("state":"connected")"}, kConnectTimeoutMs));
        // As the editor does after a loss, the room keeps its modes and makes the target follow
        // them again: a moment without a line never switches the room's sound to MUSIC1.
        const QJsonObject settings =
            httpRequest(m_port, "GET", "/api/rooms/Bar").json().value("settings").toObject();
        QCOMPARE(settings.value("MUSICMODE").toInt(-1), 2);
        QCOMPARE(settings.value("EFFMODE").toInt(-1), 3);
        const QStringList synced = framesSince(m_bar, talking);
        QCOMPARE(synced.filter(QRegularExpression("^CD,02,00,02,")).size(), 18);
        QCOMPARE(synced.filter(QRegularExpression("^CD,02,02,15,")).size(), 10);
        QCOMPARE(synced.filter(QRegularExpression("^CD,02,00,00,")), QStringList());
        const QByteArray metrics = httpRequest(m_port, "GET", "/metrics").body;
        QVERIFY2(
            metrics.contains(R"(tonvara_room_link_losses_total{venue="Harbour",room="Bar"} 1)"),
            metrics.constData());
    }

    void releaseAndTake()
    {
        QCOMPARE(httpRequest(m_port, "POST", "/api/rooms/Side%20Room/release")
                     .json()
                     .value("state")
                     .toString(),
                 QString("released"));
        QCOMPARE(post("Side%20Room", R"({"MUTE": 0})").status, 409);
        // Released means closed: another program can open the line now, and answers on it.
        const qsizetype before = m_side.trace().size();
        QTest::qWait(6000); // longer than a keep-alive period: nothing goes out meanwhile
        QCOMPARE(m_side.trace().mid(before).filter("rx "), QStringList());
        QCOMPARE(httpRequest(m_port, "POST", "/api/rooms/Side%20Room/take").status, 200);
        QVERIFY(waitForState("Side%20Room", "connected", kConnectTimeoutMs));
        QCOMPARE(post("Side%20Room", R"({"MUTE": 0})").status, 200);
    }

    void metricsAreInTheTextFormat()
    {
        const HttpResult result = httpRequest(m_port, "GET", "/metrics");
        QCOMPARE(result.status, 200);
        const QRegularExpression sample(
            R"(^[a-zA-Z_:][a-zA-Z0-9_:]*(\{([a-zA-Z_][a-zA-Z0-9_]*="([^"\\\n]|\\[\\"n])*",?)*\})? -?[0-9.e+]+$)");
        const QRegularExpression comment(R"(^# (HELP|TYPE) [a-zA-Z_:][a-zA-Z0-9_:]* .+$)");
        for (const QByteArray &line : result.body.split('\n')) {
            if (line.isEmpty())
                continue;
            const QString text = QString::fromUtf8(line);
            QVERIFY2(sample.match(text).hasMatch() || comment.match(text).hasMatch(),
                     line.constData());
        }
        QVERIFY(result.body.contains(R"(tonvara_room_up{venue="Harbour",room="Side Room"} 1)"));
        QVERIFY(result.body.contains(R"(tonvara_http_requests_total{code="400"})"));
    }
};

QTEST_GUILESS_MAIN(TestServeE2e)
#include "tst_servee2e.moc"
