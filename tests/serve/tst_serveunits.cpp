// The venue server's pure parts: a settings body checked whole and kept in the order given,
// the access rules, the token file, the router's answers to staff and viewers, the activity
// log and the request target's segments.
#include "AccessPolicy.h"
#include "ActivityLog.h"
#include "ApiRouter.h"
#include "LiveSettings.h"
#include "RequestFramer.h"
#include "VenueServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <optional>

using namespace tonvara;
using namespace tonvara::cli;

namespace {

// A room that records what would go on its line and who asked.
class StandInRoom : public ServedRoom
{
  public:
    // Router targets in these tests address this room by this name, as in /api/rooms/Bar/settings,
    // so the name and the path segment must agree.
    QString name() const override { return QStringLiteral("Bar"); }
    QString port() const override { return QStringLiteral("/dev/null"); }
    RoomSnapshot snapshot() const override
    {
        RoomSnapshot s;
        s.state = RoomState::Connected;
        return s;
    }
    // Records the changes and the caller, then calls done at once with an empty first argument and
    // an empty JSON object, so the router's answer arrives before handle returns.
    void submit(const QList<LiveChange> &changes, const QString &by, Done done) override
    {
        submitted = changes;
        submittedBy = by;
        done({}, json());
    }
    void release(Done done) override
    {
        released = true;
        done({}, json());
    }
    // Answers at once and records nothing.
    void take(Done done) override { done({}, json()); }

    // Kept as an optional so a test can tell a submit that never came from one that carried an
    // empty list.
    std::optional<QList<LiveChange>> submitted;
    QString submittedBy;
    bool released = false;
};

// Builds one request and returns the router's answer. This only works because the callback runs
// inside handle, as it does with StandInRoom, whose calls finish at once. An Authorization header
// is added only when a token is given.
ApiAnswer answer(ApiRouter &router, const QByteArray &method, const QByteArray &target,
                 const QByteArray &token = {}, const QByteArray &body = {})
{
    // The last field is the client's address; with no tokens configured the router names the
    // caller by it, as the no-token router test checks.
    ApiRequest request{method, target, {}, body, QStringLiteral("10.0.0.7")};
    if (!token.isEmpty())
        request.headers.append({"Authorization", "Bearer " + token});
    ApiAnswer result;
    // Preset to 0 so a request the router never answers shows as status 0 rather than as a real
    // code.
    result.status = 0;
    router.handle(request, [&result](const ApiAnswer &a) { result = a; });
    return result;
}

// A body that is not a JSON object parses to an empty object, so later comparisons fail instead of
// crashing.
QJsonObject jsonOf(const ApiAnswer &a)
{
    return QJsonDocument::fromJson(a.body).object();
}

// Both tokens are 21 bytes, over the 16-byte minimum the token-file errors below name.
const QByteArray kStaffToken = "anna-0123456789abcdef";
const QByteArray kViewerToken = "door-0123456789abcdef";

// One staff caller and one viewer caller, shared by the policy and router tests.
QList<AccessToken> namedTokens()
{
    return {{QStringLiteral("Anna"), Role::Staff, kStaffToken},
            {QStringLiteral("Door"), Role::Viewer, kViewerToken}};
}

} // namespace

class TestServeUnits : public QObject
{
    Q_OBJECT

  private slots:
    void changesKeepTheOrderGiven()
    {
        // QJsonObject sorts its keys; the line must see them as the request gave them.
        const ParsedChanges parsed =
            parseLiveChanges(R"({"START0": 40, "mute": 1, "Eff1.9": 7, "KEY": 3})");
        // On failure, prints the parser's own error.
        QVERIFY2(parsed.ok(), qPrintable(parsed.error));
        QStringList keys;
        for (const LiveChange &change : parsed.changes)
            keys.append(change.key);
        // A sorted map would give Eff1.9, KEY, START0, mute. The expected list keeps the request's
        // order, with mute turned into MUTE.
        QCOMPARE(keys, QStringList({"START0", "MUTE", "Eff1.9", "KEY"}));
        // The third key, Eff1.9, is parsed into a table cell with indices 1 and 9.
        QCOMPARE(parsed.changes.at(2).cell, SettingId::cell(TableId::Eff, 1, 9));
        QCOMPARE(parsed.changes.at(3).value, 3);
    }

    void keysInsideStringsAndNestingAreNotKeys()
    {
        // A nested object is refused as MUTE's value, and the KEY inside it never becomes a change
        // of its own.
        const ParsedChanges nested = parseLiveChanges(R"({"MUTE": {"KEY": 1}})");
        QVERIFY(nested.error.contains("\"MUTE\" must be"));
        const ParsedChanges escaped = parseLiveChanges(R"({"MU\u0054E": 1, "EX": 0})");
        QVERIFY2(escaped.ok(), qPrintable(escaped.error));
        QCOMPARE(escaped.changes.first().key, QString("MUTE"));
    }

    // Each row gives the request headers, whether the route is open without a token (as the page
    // is), and the verdict expected.
    void access_data()
    {
        QTest::addColumn<HeaderList>("headers");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("verdict");
        const QByteArray token = "Bearer 0123456789abcdef";
        QTest::newRow("no origin, token")
            << HeaderList{{"Authorization", token}} << false << int(AccessPolicy::Verdict::Allowed);
        // A lowercase authorization header still counts, so header names are matched without
        // regard to case.
        QTest::newRow("own origin") << HeaderList{{"Host", "10.0.0.2:8350"},
                                                  {"Origin", "http://10.0.0.2:8350"},
                                                  {"authorization", token}}
                                    << false << int(AccessPolicy::Verdict::Allowed);
        // The route is open here, yet an Origin whose port differs from Host's is still refused.
        // The origin check applies before openness matters.
        QTest::newRow("other port")
            << HeaderList{{"Host", "10.0.0.2:8350"}, {"Origin", "http://10.0.0.2:8351"}} << true
            << int(AccessPolicy::Verdict::ForeignOrigin);
        QTest::newRow("origin without host") << HeaderList{{"Origin", "http://x"}} << true
                                             << int(AccessPolicy::Verdict::ForeignOrigin);
        QTest::newRow("page without token")
            << HeaderList{} << true << int(AccessPolicy::Verdict::Allowed);
        QTest::newRow("api without token")
            << HeaderList{} << false << int(AccessPolicy::Verdict::NoToken);
        // The token is 15 bytes against the policy's 16, so only a whole match counts, not a
        // prefix.
        QTest::newRow("token one byte short")
            << HeaderList{{"Authorization", "Bearer 0123456789abcde"}} << false
            << int(AccessPolicy::Verdict::NoToken);
        // The token bytes match, but only the Bearer scheme is accepted.
        QTest::newRow("basic scheme") << HeaderList{{"Authorization", "Basic 0123456789abcdef"}}
                                      << false << int(AccessPolicy::Verdict::NoToken);
    }
    void access()
    {
        QFETCH(HeaderList, headers);
        QFETCH(bool, open);
        QFETCH(int, verdict);
        // A policy holding one bare token; the rows above are checked against it.
        const AccessPolicy policy(QByteArray("0123456789abcdef"));
        QCOMPARE(int(policy.check(headers, open)), verdict);
    }

    // With no tokens, only loopback Host names pass: localhost in any case, with or without a
    // port, 127.x addresses, [::1], or no Host header at all.
    void hostWithoutToken_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("verdict");
        QTest::newRow("localhost")
            << QByteArray("localhost:8350") << int(AccessPolicy::Verdict::Allowed);
        QTest::newRow("LOCALHOST without port")
            << QByteArray("LOCALHOST") << int(AccessPolicy::Verdict::Allowed);
        QTest::newRow("127.0.0.1")
            << QByteArray("127.0.0.1:8350") << int(AccessPolicy::Verdict::Allowed);
        QTest::newRow("127.0.0.2")
            << QByteArray("127.0.0.2:8350") << int(AccessPolicy::Verdict::Allowed);
        QTest::newRow("::1") << QByteArray("[::1]:8350") << int(AccessPolicy::Verdict::Allowed);
        QTest::newRow("no host header") << QByteArray() << int(AccessPolicy::Verdict::Allowed);
        QTest::newRow("rebound name")
            << QByteArray("rooms.example:8350") << int(AccessPolicy::Verdict::ForeignHost);
        // Starting with localhost is not enough; the whole name must match.
        QTest::newRow("localhost as a subdomain")
            << QByteArray("localhost.example:8350") << int(AccessPolicy::Verdict::ForeignHost);
        QTest::newRow("LAN address")
            << QByteArray("10.0.0.2:8350") << int(AccessPolicy::Verdict::ForeignHost);
    }
    void hostWithoutToken()
    {
        // A page on a name that resolves to this machine sends that name as Host and as Origin
        // alike, so the origin check passes it; the page and the API must both refuse it.
        QFETCH(QByteArray, host);
        QFETCH(int, verdict);
        HeaderList headers;
        // The empty row sends no Host and no Origin at all.
        if (!host.isEmpty())
            headers = {{"Host", host}, {"Origin", "http://" + host}};
        // A default-built policy holds no token.
        const AccessPolicy policy;
        QCOMPARE(int(policy.check(headers, /*open=*/true)), verdict);
        // The same verdict is expected whether or not the route is open.
        QCOMPARE(int(policy.check(headers, /*open=*/false)), verdict);
        // With a token the server may listen on the network, where any name is its own.
        const AccessPolicy withToken(QByteArray("0123456789abcdef"));
        // Every row, the LAN address and the outside names included, is allowed once a token is
        // configured.
        QCOMPARE(int(withToken.check(headers, /*open=*/true)), int(AccessPolicy::Verdict::Allowed));
    }

    // The gate's view of a connection's bytes: where each request ends, and what is refused
    // before Qt's server would take a body in. Fed whole and a byte at a time alike.
    void framing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("events"); // H head, C complete, L too large, M malformed
        // The head is left unfinished, so each row adds its own headers and the blank line that
        // ends the head.
        const QByteArray post = "POST /x HTTP/1.1\r\nHost: h\r\n";
        QTest::newRow("GET without body")
            << QByteArray("GET / HTTP/1.1\r\nHost: h\r\n\r\n") << "HC";
        // Content-Length 3 takes exactly abc; the GET that follows is framed as a second request,
        // giving HCHC.
        QTest::newRow("two requests on one connection")
            << QByteArray(post + "Content-Length: 3\r\n\r\nabcGET / HTTP/1.1\r\n\r\n") << "HCHC";
        // Only 4 of the 20 announced bytes have come, so the head is reported but not completion.
        QTest::newRow("body still coming")
            << QByteArray(post + "Content-Length: 20\r\n\r\nabcd") << "H";
        // Exactly 65536 is still accepted, so the limit is inclusive; the lowercase header name is
        // also recognised.
        QTest::newRow("64 KiB body") << QByteArray(post + "content-length: 65536\r\n\r\n") << "H";
        QTest::newRow("one byte more")
            << QByteArray(post + "Content-Length: 65537\r\n\r\n") << "HL";
        // Twenty digits exceed even an unsigned 64-bit value, and the result must be too large
        // rather than a wrapped, small length.
        QTest::newRow("length beyond 64 bits")
            << QByteArray(post + "Content-Length: 99999999999999999999\r\n\r\n") << "HL";
        // Only plain digits are a length; exponent notation is malformed.
        QTest::newRow("length not a number")
            << QByteArray(post + "Content-Length: 1e3\r\n\r\n") << "HM";
        // Chunk sizes are hex: 4 gives abcd and A gives 10 bytes, with the ;x=1 extension passed
        // over. The zero chunk and blank line end the body, and a second request follows.
        QTest::newRow("chunked body")
            << QByteArray(post +
                          "Transfer-Encoding: chunked\r\n\r\n"
                          "4\r\nabcd\r\nA;x=1\r\n0123456789\r\n0\r\n\r\nGET / HTTP/1.1\r\n\r\n")
            << "HCHC";
        // Trailer lines after the zero chunk are taken up to the blank line that ends them.
        QTest::newRow("chunked body with a trailer")
            << QByteArray(post + "Transfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\nX: y\r\n\r\n")
            << "HC";
        // 0x8000 is 32768 bytes; announcing 0x8001, 32769 more, brings the total to 65537. That is
        // too large as soon as the size line is read, before its data arrives.
        QTest::newRow("chunks beyond 64 KiB")
            << QByteArray(post + "Transfer-Encoding: chunked\r\n\r\n8000\r\n" +
                          QByteArray(0x8000, 'x') + "\r\n8001\r\n")
            << "HL";
        // A single announced size of 0xFFFFFFFF is refused at once, before any of its data is
        // read.
        QTest::newRow("one huge chunk announced")
            << QByteArray(post + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\n") << "HL";
        QTest::newRow("chunk size not hex")
            << QByteArray(post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n") << "HM";
        // The size says 2, so after ab the framer needs a line break and finds cd instead.
        QTest::newRow("chunk without its line break")
            << QByteArray(post + "Transfer-Encoding: chunked\r\n\r\n2\r\nabcd\r\n") << "HM";
        // Both a length and chunking make the body's end ambiguous, and that is refused as
        // malformed.
        QTest::newRow("length and chunks both")
            << QByteArray(post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n") << "HM";
        // 17 KiB of head without its blank line is malformed before any head event, so the head
        // limit lies below 17 KiB.
        QTest::newRow("head without end beyond 16 KiB")
            << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(17 * 1024, 'a')) << "M";
        // After an upgrade head, the bytes that follow are not read as HTTP, so nothing past H is
        // reported.
        QTest::newRow("upgrade: what follows is not HTTP")
            << QByteArray("GET /api/events HTTP/1.1\r\nUpgrade: websocket\r\n\r\n\x81\x05hello")
            << "H";
    }
    // Each row's bytes are fed whole, one byte at a time, and seven at a time. The events must
    // match every time, so the framer must carry its state across feed calls.
    void framing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, events);
        for (const qsizetype piece : {bytes.size(), qsizetype(1), qsizetype(7)}) {
            RequestFramer framer;
            QString seen;
            // The last piece is cut short; 30 bytes in pieces of 7 go in as 7, 7, 7, 7 and 2.
            for (qsizetype at = 0; at < bytes.size(); at += piece)
                framer.feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)),
                            [&seen](RequestFramer::Event event, QByteArrayView) {
                                // Indexes the letters by the event's value, so the enum's order
                                // must be head, complete, too large, malformed, as the letters in
                                // the row data read.
                                seen += "HCLM"[int(event)];
                                return true;
                            });
            QCOMPARE(seen, events);
        }
    }

    // Header values are trimmed, so the Authorization value loses its extra spaces. A line without
    // a colon is dropped, and a header with an empty value is kept.
    void headsParseIntoTheirRequestLineAndHeaders()
    {
        const RequestHead head =
            parseRequestHead("POST /api/rooms/Bar/settings HTTP/1.1\r\nHost: 127.0.0.1:8350\r\n"
                             "Authorization:  Bearer abc \r\nBroken line\r\nX-Empty:");
        QCOMPARE(head.method, QByteArray("POST"));
        QCOMPARE(head.target, QByteArray("/api/rooms/Bar/settings"));
        // The lookup ignores case: the header was sent as Authorization.
        QCOMPARE(headerValue(head.headers, "authorization"), QByteArray("Bearer abc"));
        // Host, Authorization and X-Empty; the broken line is not counted.
        QCOMPARE(head.headers.size(), 3);
    }

    void tokenFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("tokens"); // NAME:ROLE each
        QTest::addColumn<QString>("error");
        // A lone bare token becomes one staff token whose name is staff.
        QTest::newRow("one bare token is staff")
            << QByteArray("0123456789abcdef\n") << QStringList{"staff:staff"} << QString();
        // Comment lines and blank lines are skipped, and spaces around each field of
        // NAME:ROLE:TOKEN are trimmed.
        QTest::newRow("named lines, a comment and a blank line")
            << QByteArray("# bar staff\nAnna:staff:" + kStaffToken +
                          "\n\n Door : viewer : " + kViewerToken + "\n")
            << QStringList{"Anna:staff", "Door:viewer"} << QString();
        // This whole line is read as one bare staff token rather than as NAME:ROLE:TOKEN.
        QTest::newRow("a bare token may hold colons")
            << QByteArray("a:b:0123456789abcdef") << QStringList{"staff:staff"} << QString();
        // Everything after the role is the token, colons included; here that is 19 bytes.
        QTest::newRow("a token may hold colons after its role")
            << QByteArray("Anna:staff:0123:4567:89ab:cdef") << QStringList{"Anna:staff"}
            << QString();
        // Errors start with the name given to the parser, and then the line number when one line
        // is at fault.
        QTest::newRow("empty file")
            << QByteArray("\n# none\n") << QStringList{} << "tokens: holds no token";
        QTest::newRow("bare token too short")
            << QByteArray("0123456789abcde") << QStringList{} << "tokens:1: the token must be";
        QTest::newRow("named token too short")
            << QByteArray("Anna:staff:" + kStaffToken + "\nDoor:viewer:short") << QStringList{}
            << "tokens:2: the token must be one word of at least 16";
        QTest::newRow("unknown role")
            << QByteArray("Anna:staff:" + kStaffToken + "\nBoss:admin:" + kViewerToken)
            << QStringList{} << "tokens:2: the role must be staff or viewer";
        QTest::newRow("no name") << QByteArray(":staff:" + kStaffToken +
                                               "\nDoor:viewer:" + kViewerToken)
                                 << QStringList{} << "tokens:1: the name";
        // Once lines are named, a bare line among them is refused.
        QTest::newRow("a bare line among named ones")
            << QByteArray("Anna:staff:" + kStaffToken + "\n" + kViewerToken) << QStringList{}
            << "tokens:2: a line is NAME:ROLE:TOKEN";
        // A repeated token is refused even under another name, and the error names the line that
        // first held it.
        QTest::newRow("one token twice")
            << QByteArray("Anna:staff:" + kStaffToken + "\nDoor:viewer:" + kStaffToken)
            << QStringList{} << "tokens:2: the token of Anna is given again";
    }
    // Rows give only the start of an error, so it is matched by prefix.
    void tokenFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, tokens);
        QFETCH(QString, error);
        const TokenFile file = parseTokenFile(text, QStringLiteral("tokens"));
        QStringList found;
        for (const AccessToken &token : file.tokens)
            found.append(token.name + ':' + (token.role == Role::Staff ? "staff" : "viewer"));
        QCOMPARE(found, tokens);
        if (error.isEmpty())
            QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
        else
            QVERIFY2(file.error.startsWith(error), qPrintable(file.error));
    }

    void tokensNameTheirCaller()
    {
        // Built from named tokens, so each allowed check can report who called and with what role.
        AccessPolicy policy(namedTokens());
        Caller caller;
        // The fourth argument receives the caller's name and role when the check is allowed.
        QCOMPARE(policy.check({{"Authorization", "Bearer " + kViewerToken}}, false, {}, &caller),
                 AccessPolicy::Verdict::Allowed);
        QCOMPARE(caller.name, QString("Door"));
        QCOMPARE(caller.role, Role::Viewer);
        // No headers: the token comes through the third argument instead.
        QCOMPARE(policy.check({}, false, kStaffToken, &caller), AccessPolicy::Verdict::Allowed);
        QCOMPARE(caller.name, QString("Anna"));
        QCOMPARE(caller.role, Role::Staff);
        // One extra byte after a valid token is refused, so the match is exact.
        QCOMPARE(policy.check({{"Authorization", "Bearer " + kStaffToken + "x"}}, false),
                 AccessPolicy::Verdict::NoToken);
        // With TLS the server's own origin is https.
        const HeaderList secure{{"Host", "10.0.0.2:8350"},
                                {"Origin", "https://10.0.0.2:8350"},
                                {"Authorization", "Bearer " + kStaffToken}};
        // TLS is off, so an https origin does not match this server's own origin.
        QCOMPARE(policy.check(secure, false), AccessPolicy::Verdict::ForeignOrigin);
        policy.setTls(true);
        QCOMPARE(policy.check(secure, false), AccessPolicy::Verdict::Allowed);
        HeaderList plain = secure;
        plain[1].second = "http://10.0.0.2:8350";
        // Once TLS is on, the same host reached over plain http is foreign.
        QCOMPARE(policy.check(plain, false), AccessPolicy::Verdict::ForeignOrigin);
    }

    void viewersMayLookButNotChange()
    {
        StandInRoom bar;
        // The router takes the venue name, the rooms it serves, and the access policy.
        ApiRouter router(QStringLiteral("Harbour"), {&bar}, AccessPolicy(namedTokens()));
        for (const QByteArray &target :
             {QByteArray("/api/rooms/Bar/settings"), QByteArray("/api/rooms/Bar/release")}) {
            const ApiAnswer refused =
                answer(router, "POST", target, kViewerToken, R"({"MUTE": 1})");
            // Viewers get 403 on both changing routes, with an error that starts with the caller's
            // name.
            QCOMPARE(refused.status, 403);
            QVERIFY2(jsonOf(refused).value("error").toString().startsWith("Door may view"),
                     refused.body.constData());
        }
        // The room's submit and release were never reached.
        QVERIFY(!bar.submitted);
        QVERIFY(!bar.released);
        // Every read route, /metrics included, answers a viewer.
        for (const char *target : {"/api/rooms", "/api/rooms/Bar", "/api/activity", "/metrics"})
            QCOMPARE(answer(router, "GET", target, kViewerToken).status, 200);
        // The session reports who asked, their role, and that tokens are in use.
        QCOMPARE(jsonOf(answer(router, "GET", "/api/session", kViewerToken)),
                 QJsonObject({{"name", "Door"}, {"role", "viewer"}, {"tokens", true}}));

        QCOMPARE(
            answer(router, "POST", "/api/rooms/Bar/settings", kStaffToken, R"({"MUTE": 1})").status,
            200);
        QVERIFY(bar.submitted);
        // The change is submitted under the token's name, not the client's address.
        QCOMPARE(bar.submittedBy, QString("Anna"));
    }

    void withoutTokensTheClientsAddressAsks()
    {
        StandInRoom bar;
        ApiRouter router(QStringLiteral("Harbour"), {&bar}, AccessPolicy());
        // Without tokens, every caller acts as staff.
        QCOMPARE(answer(router, "POST", "/api/rooms/Bar/settings", {}, R"({"EX": 1})").status, 200);
        // With no token there is no name, so the client's address stands in as the caller.
        QCOMPARE(bar.submittedBy, QString("10.0.0.7"));
        QCOMPARE(jsonOf(answer(router, "GET", "/api/session")),
                 QJsonObject({{"name", "10.0.0.7"}, {"role", "staff"}, {"tokens", false}}));
    }

    // These routes are open even with tokens configured; no token is sent here.
    void theManifestAndItsIconsAreServed()
    {
        StandInRoom bar;
        ApiRouter router(QStringLiteral("Harbour"), {&bar}, AccessPolicy(namedTokens()));
        // Open like the page: a phone fetches them before anyone signs in.
        const ApiAnswer manifest = answer(router, "GET", "/manifest.webmanifest");
        QCOMPARE(manifest.status, 200);
        QCOMPARE(manifest.contentType, QByteArray("application/manifest+json"));
        const QJsonObject app = jsonOf(manifest);
        QCOMPARE(app.value("display").toString(), QString("standalone"));
        // Every icon the manifest lists must be served with the content type the manifest gives.
        for (const QJsonValue icon : app.value("icons").toArray()) {
            const ApiAnswer file =
                answer(router, "GET", icon.toObject().value("src").toString().toUtf8());
            QCOMPARE(file.status, 200);
            QCOMPARE(QString::fromLatin1(file.contentType),
                     icon.toObject().value("type").toString());
            // A PNG begins with an 8-byte signature, then the IHDR chunk's 4-byte length and
            // 4-byte type. Its big-endian width and height follow at bytes 16 and 20.
            if (file.contentType == "image/png") {
                // The IHDR's width and height are the size the manifest gives.
                const QString size = QStringLiteral("%1x%2")
                                         .arg(qFromBigEndian<quint32>(file.body.constData() + 16))
                                         .arg(qFromBigEndian<quint32>(file.body.constData() + 20));
                QCOMPARE(size, icon.toObject().value("sizes").toString());
            }
        }
    }

    // Five more entries than are kept: the five oldest go, so the first kept entry has from 5.
    // With 1000 kept, the last has from 1004.
    void activityKeepsTheLatestOldestFirst()
    {
        ActivityLog log;
        for (int i = 0; i < int(ActivityLog::kKeptEntries) + 5; ++i)
            log.record(QStringLiteral("Bar"), QStringLiteral("START0"), i, i + 1,
                       QStringLiteral("Anna"));
        // The log never grows past its cap.
        QCOMPARE(log.entries().size(), ActivityLog::kKeptEntries);
        const QJsonArray entries = log.json().value("entries").toArray();
        QCOMPARE(entries.first().toObject().value("from").toInt(), 5);
        QCOMPARE(entries.last().toObject().value("from").toInt(), 1004);
        const QJsonObject last = entries.last().toObject();
        // QJsonObject's keys come back sorted, so this list is alphabetical.
        QCOMPARE(QStringList(last.keys()),
                 QStringList({"by", "from", "key", "room", "time", "to"}));
        // Times are UTC, with milliseconds and a trailing Z.
        QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)")
                     .match(last.value("time").toString())
                     .hasMatch(),
                 qPrintable(last.value("time").toString()));
    }

    void activityFileIsAppendedAndReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("harbour.activity.jsonl"));
        // The default path is the venue file's path with .activity.jsonl added.
        QCOMPARE(ActivityLog::defaultPathFor(dir.filePath(QStringLiteral("harbour.venue"))),
                 dir.filePath(QStringLiteral("harbour.venue.activity.jsonl")));
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            // A line cut short by a crash, and one that is no entry, are passed over.
            earlier.write("{\"time\":\"2026-12-13T20:00:00.000Z\",\"room\":\"Bar\",\"key\":"
                          "\"MUTE\",\"from\":0,\"to\":1,\"by\":\"Anna\"}\n"
                          "{\"time\":\"2026-12-13T20:00:01.0\nnot json\n");
        }
        QString error;
        ActivityLog log;
        QVERIFY2(log.openFile(path, error), qPrintable(error));
        // Of the three lines, only the first complete entry is loaded.
        QCOMPARE(log.entries().size(), std::size_t(1));
        // After openFile, a new record is also appended to the file.
        log.record(QStringLiteral("Side Room"), QStringLiteral("KEY"), 5, 7,
                   QStringLiteral("10.0.0.7"));
        ActivityLog reopened;
        QVERIFY(reopened.openFile(path, error));
        // A fresh log reading the same file shows the same entries, the skipped lines aside, so
        // what was written reads back alike.
        QCOMPARE(reopened.json(), log.json());
        QCOMPARE(reopened.entries().back().room, QString("Side Room"));
    }

    void activityThatCannotBeWrittenIsKeptInMemory()
    {
        ActivityLog log;
        QString error;
        // A folder that does not exist makes openFile fail, and the error names the path.
        QVERIFY(!log.openFile(QStringLiteral("/nonexistent-folder/activity.jsonl"), error));
        QVERIFY2(error.contains("/nonexistent-folder/activity.jsonl"), qPrintable(error));
        // A disk that fills up: told once, and nothing is lost from memory.
        QVERIFY(log.openFile(QStringLiteral("/dev/full"), error));
        QStringList told;
        // The sink is set before any write, so the first failure reaches it.
        log.setWriteErrorSink([&told](const QString &text) { told.append(text); });
        log.record(QStringLiteral("Bar"), QStringLiteral("MUTE"), 0, 1, QStringLiteral("Anna"));
        log.record(QStringLiteral("Bar"), QStringLiteral("MUTE"), 1, 0, QStringLiteral("Anna"));
        // Two failed writes, but only one report.
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith("/dev/full: cannot be written"), qPrintable(told.first()));
        // Both entries stay in memory although neither reached the file.
        QCOMPARE(log.entries().size(), std::size_t(2));
    }

    void targetsSplitIntoDecodedSegments()
    {
        // The query is cut off, and each segment is percent-decoded.
        QCOMPARE(ApiRouter::pathSegments("/api/rooms/Side%20Room/settings?x=1"),
                 QStringList({"api", "rooms", "Side Room", "settings"}));
        // The string is split before decoding, so %2F yields a slash inside one segment, not a new
        // segment.
        QCOMPARE(ApiRouter::pathSegments("/api/rooms/a%2Fb"), QStringList({"api", "rooms", "a/b"}));
        // Query values are percent-decoded, so %2B gives a plus sign.
        QCOMPARE(ApiRouter::queryItem("/api/events?x=1&access_token=a%2Bb", "access_token"),
                 QByteArray("a+b"));
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this file.
QTEST_GUILESS_MAIN(TestServeUnits)
#include "tst_serveunits.moc"
