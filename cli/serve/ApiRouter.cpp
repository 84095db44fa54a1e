/*
 * Turns each HTTP request into one answer. pathSegments splits the target, and refusal screens the
 * request: /local routes need the runtime secret, and every other route goes through the
 * AccessPolicy. /local requests then go to localRoute, which holds or returns a room for a venue
 * command, and all others go to route, which serves the page's files, metrics, session, activity
 * and the rooms. Changes to a room are passed to ServedRoom, and its outcome comes back through
 * answerOutcome. handle, refuseHead and refuseUpgrade all add to m_answersByCode, which
 * metricsText reports.
 */
#include "ApiRouter.h"

#include "ActivityLog.h"
#include "PrometheusText.h"
#include "ServeAnnouncement.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace tonvara::cli {

namespace {

// The staff page, its assets, its manifest and icons: our own files, compiled in as Qt
// resources (the PNG icons rendered from our own drawing when the program is built).
struct Asset
{
    // The URL's only path segment, empty for "/".
    const char *path;
    // The resource's name under :/tonvara/serve/web/.
    const char *file;
    const char *contentType;
};
// "" and "index.html" both name index.html, so "/" and "/index.html" serve the same page.
constexpr Asset kAssets[] = {
    {"", "index.html", "text/html; charset=utf-8"},
    {"index.html", "index.html", "text/html; charset=utf-8"},
    {"style.css", "style.css", "text/css; charset=utf-8"},
    {"app.js", "app.js", "text/javascript; charset=utf-8"},
    {"manifest.webmanifest", "manifest.webmanifest", "application/manifest+json"},
    {"icon.svg", "icon.svg", "image/svg+xml"},
    {"icon-192.png", "icon-192.png", "image/png"},
    {"icon-512.png", "icon-512.png", "image/png"},
};

// Only a path of zero or one segment can be an asset: "/" gives an empty list and matches "",
// while "/api/rooms" has two segments and gives null.
const Asset *findAsset(const QStringList &path)
{
    if (path.size() > 1)
        return nullptr;
    const QString name = path.isEmpty() ? QString() : path.first();
    for (const Asset &asset : kAssets)
        if (name == QLatin1String(asset.path))
            return &asset;
    return nullptr;
}

// NotConnected and Busy are 409, a conflict with the room's present state. Failed leaves the
// switch and ends at 503, as does any kind the switch does not list.
int statusOf(const ChangeOutcome &outcome)
{
    switch (outcome.kind) {
    case ChangeOutcome::Kind::Done:
        return 200;
    case ChangeOutcome::Kind::NotConnected:
    case ChangeOutcome::Kind::Busy:
        return 409;
    case ChangeOutcome::Kind::Failed:
        break;
    }
    return 503;
}

} // namespace

// The body is compact JSON with no trailing newline.
ApiAnswer jsonAnswer(int status, const QJsonObject &object)
{
    return {status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

ApiAnswer errorAnswer(int status, const QString &text)
{
    return jsonAnswer(status, QJsonObject{{QStringLiteral("error"), text}});
}

namespace {

// A room request's end as its answer: the room, or why not with its status.
ServedRoom::Done answerOutcome(const ApiRouter::Reply &reply)
{
    // reply is captured by value so the answer can be sent whenever the room finishes. On any
    // status but 200 only outcome.error is sent and json is dropped.
    return [reply](const ChangeOutcome &outcome, const QJsonObject &json) {
        const int status = statusOf(outcome);
        reply(status == 200 ? jsonAnswer(200, json) : errorAnswer(status, outcome.error));
    };
}

} // namespace

ApiRouter::ApiRouter(QString venue, QList<ServedRoom *> rooms, AccessPolicy access)
    : m_venue(std::move(venue)), m_rooms(std::move(rooms)), m_access(std::move(access))
{
}

// Case-insensitive, and the first match in m_rooms wins, so "hall" finds "Hall".
ServedRoom *ApiRouter::room(const QString &name) const
{
    for (ServedRoom *room : m_rooms)
        if (room->name().compare(name, Qt::CaseInsensitive) == 0)
            return room;
    return nullptr;
}

// The query is cut off and empty parts are dropped, so "//api//rooms/" is {"api","rooms"}. Each
// part is decoded only after splitting, so "/api/rooms/Hall%20A/settings?x=1" gives
// {"api","rooms","Hall A","settings"}, and a "%2F" stays inside its segment.
QStringList ApiRouter::pathSegments(const QByteArray &target)
{
    QByteArray path = target;
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    QStringList segments;
    for (const QByteArray &part : path.split('/'))
        if (!part.isEmpty())
            segments.append(QUrl::fromPercentEncoding(part));
    return segments;
}

// The first item whose decoded key equals name wins. An item with no '=' yields empty bytes, as
// does an absent name.
QByteArray ApiRouter::queryItem(const QByteArray &target, const QString &name)
{
    const qsizetype query = target.indexOf('?');
    if (query < 0)
        return {};
    for (const QByteArray &item : target.mid(query + 1).split('&')) {
        const qsizetype equals = item.indexOf('=');
        const QByteArray key = equals < 0 ? item : item.left(equals);
        if (QUrl::fromPercentEncoding(key) == name)
            return QUrl::fromPercentEncoding(equals < 0 ? QByteArray() : item.mid(equals + 1))
                .toUtf8();
    }
    return {};
}

void ApiRouter::handle(const ApiRequest &request, Reply reply)
{
    // Every answer is counted by its status, once.
    const Reply counted = [this, reply = std::move(reply)](const ApiAnswer &answer) {
        ++m_answersByCode[answer.status];
        reply(answer);
    };
    const QStringList path = pathSegments(request.target);
    Caller caller;
    // Access is checked before the body's size, so a caller without leave gets 401 or 403, never
    // 400.
    if (const std::optional<ApiAnswer> refused = refusal(request, path, &caller))
        return counted(*refused);
    if (request.body.size() > kMaxBodyBytes) {
        counted(errorAnswer(400, QStringLiteral("the body is larger than 64 KiB")));
        return;
    }
    // /local routes leave the caller unset; their changes are not named by client here.
    if (path.value(0) == QLatin1String("local"))
        return localRoute(request, path, counted);
    // Without tokens the activity names the client by its address.
    if (!m_access.needsToken())
        caller.name = request.client.isEmpty() ? QStringLiteral("unknown client") : request.client;
    route(request, path, caller, counted);
}

// Only a viewer is refused. The name is cut to 80 characters to keep the message short.
std::optional<ApiAnswer> viewerRefusal(const Caller &caller)
{
    if (caller.role != Role::Viewer)
        return std::nullopt;
    return errorAnswer(
        403, QStringLiteral("%1 may view the rooms but not change them").arg(caller.name.left(80)));
}

std::optional<ApiAnswer> ApiRouter::refusal(const ApiRequest &request, const QStringList &path,
                                            Caller *caller) const
{
    if (path.value(0) == QLatin1String("local")) {
        // The venue commands' routes take no staff token: the runtime file's secret, from this
        // machine only. A page cannot send the header without the server's leave (CORS).
        const QByteArray secret = headerValue(request.headers, kServeSecretHeader).trimmed();
        // An empty secret refuses every request, since an empty header would otherwise compare
        // equal to it. Any Origin header means a browser page sent it.
        if (!request.local || m_localSecret.isEmpty() || hasHeader(request.headers, "origin") ||
            !constantTimeEquals(secret, m_localSecret))
            return errorAnswer(403, QStringLiteral("only a venue command on this machine may "
                                                   "ask for a room's line"));
        return std::nullopt;
    }
    // Only a GET of an asset is open; a POST to "/" still needs a token and then gets 405 from
    // route.
    const bool open = request.method == "GET" && findAsset(path);
    return accessRefusal(request, open, /*eventSocket=*/false, caller);
}

// Judges a request from its head alone, with no caller filled in. It counts its own refusal,
// because that answer does not pass through handle's counted reply.
std::optional<ApiAnswer> ApiRouter::refuseHead(const ApiRequest &head)
{
    if (std::optional<ApiAnswer> refused = refusal(head, pathSegments(head.target)))
        return countedAnswer(*refused);
    return std::nullopt;
}

// Later lookups, room lists and metrics use the new venue and rooms.
void ApiRouter::setVenue(QString venue, QList<ServedRoom *> rooms)
{
    m_venue = std::move(venue);
    m_rooms = std::move(rooms);
}

// Only /local/rooms/NAME/return or /local/rooms/NAME/hold are routes. The method is checked before
// the room, so a GET to an unknown room is 405 rather than 404.
void ApiRouter::localRoute(const ApiRequest &request, const QStringList &path, const Reply &reply)
{
    if (path.size() != 4 || path.at(1) != QLatin1String("rooms"))
        return reply(errorAnswer(404, QStringLiteral("no such resource")));
    if (request.method != "POST")
        return reply(errorAnswer(405, QStringLiteral("use POST here")));
    ServedRoom *target = room(path.at(2));
    if (!target)
        return reply(
            errorAnswer(404, QStringLiteral("no room named \"%1\"").arg(path.at(2).left(80))));
    const ServedRoom::Done done = answerOutcome(reply);
    if (path.at(3) == QLatin1String("return"))
        return target->giveBack(done);
    if (path.at(3) != QLatin1String("hold"))
        return reply(errorAnswer(404, QStringLiteral("no such resource")));
    // A body that is not a JSON object reads as empty, so work is empty and the hold is refused
    // with 400.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    static const QStringList works{QStringLiteral("check"), QStringLiteral("backup"),
                                   QStringLiteral("apply"), QStringLiteral("accept"),
                                   QStringLiteral("restore")};
    const QString work = body.value(QStringLiteral("work")).toString();
    // A missing or non-numeric pid reads as 0 and is refused; a fractional one is truncated.
    const qint64 pid = qint64(body.value(QStringLiteral("pid")).toDouble());
    if (!works.contains(work) || pid <= 0)
        return reply(errorAnswer(400, QStringLiteral("a hold names its work (check, backup, "
                                                     "apply, accept, restore) and its pid")));
    target->holdForWork(work, pid, done);
}

std::optional<ApiAnswer> ApiRouter::accessRefusal(const ApiRequest &request, bool open,
                                                  bool eventSocket, Caller *caller) const
{
    // The query token is read only for the event socket, where a browser cannot set headers.
    const QByteArray queryToken =
        eventSocket ? queryItem(request.target, QStringLiteral("access_token")) : QByteArray();
    switch (m_access.check(request.headers, open, queryToken, caller)) {
    case AccessPolicy::Verdict::ForeignOrigin:
        return errorAnswer(403, QStringLiteral("requests from another site's page are refused"));
    case AccessPolicy::Verdict::ForeignHost:
        return errorAnswer(403, QStringLiteral("without --token-file this server answers only "
                                               "requests to localhost or a loopback address"));
    case AccessPolicy::Verdict::NoToken:
        return errorAnswer(401, eventSocket ? QStringLiteral("this server needs its token: add "
                                                             "?access_token=TOKEN")
                                            : QStringLiteral("this server needs its token: send "
                                                             "\"Authorization: Bearer TOKEN\""));
    case AccessPolicy::Verdict::Allowed:
        break;
    }
    return std::nullopt;
}

std::optional<ApiAnswer> ApiRouter::refuseUpgrade(const ApiRequest &request)
{
    // Access is judged before the path, so a request without leave gets 401 or 403 even on a wrong
    // path rather than learning it is 404.
    std::optional<ApiAnswer> refusal = accessRefusal(request, /*open=*/false, /*eventSocket=*/true);
    if (!refusal && pathSegments(request.target) != QStringList{"api", "events"})
        refusal = errorAnswer(404, QStringLiteral("no such resource: events are at /api/events"));
    if (refusal)
        return countedAnswer(*refusal);
    return std::nullopt;
}

// For answers sent outside handle, so metrics still count them once each.
ApiAnswer ApiRouter::countedAnswer(ApiAnswer answer)
{
    ++m_answersByCode[answer.status];
    return answer;
}

// The routes: the page, the rooms, one room, its settings, release and take, the session,
// the activity, the metrics.
void ApiRouter::route(const ApiRequest &request, const QStringList &path, const Caller &caller,
                      const Reply &reply)
{
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    const auto wrongMethod = [&reply](const char *allowed) {
        reply(errorAnswer(405, QStringLiteral("use %1 here").arg(QLatin1String(allowed))));
    };

    // Any method other than GET on an asset path is 405.
    if (const Asset *page = findAsset(path))
        return get ? reply(asset(QLatin1String(page->file))) : wrongMethod("GET");
    if (path == QStringList{QStringLiteral("metrics")})
        return get ? reply({200, "text/plain; version=0.0.4; charset=utf-8", metricsText()})
                   : wrongMethod("GET");
    if (path == QStringList{QStringLiteral("api"), QStringLiteral("session")})
        return get ? reply(jsonAnswer(200, session(caller))) : wrongMethod("GET");
    if (path == QStringList{QStringLiteral("api"), QStringLiteral("activity")}) {
        if (!get)
            return wrongMethod("GET");
        return reply(jsonAnswer(200, m_activity
                                         ? m_activity->json()
                                         : QJsonObject{{QStringLiteral("entries"), QJsonArray()}}));
    }
    // Past this point only /api/rooms, /api/rooms/NAME and /api/rooms/NAME/ACTION remain; anything
    // longer is 404.
    if (path.size() < 2 || path.at(0) != QLatin1String("api") ||
        path.at(1) != QLatin1String("rooms") || path.size() > 4)
        return reply(errorAnswer(404, QStringLiteral("no such resource")));

    if (path.size() == 2) {
        if (!get)
            return wrongMethod("GET");
        QJsonArray rooms;
        for (const ServedRoom *room : m_rooms)
            rooms.append(room->json());
        return reply(jsonAnswer(200, QJsonObject{{QStringLiteral("venue"), m_venue},
                                                 {QStringLiteral("rooms"), rooms}}));
    }
    ServedRoom *target = room(path.at(2));
    if (!target)
        return reply(
            errorAnswer(404, QStringLiteral("no room named \"%1\"").arg(path.at(2).left(80))));
    if (path.size() == 3)
        return get ? reply(jsonAnswer(200, target->json())) : wrongMethod("GET");

    const QString action = path.at(3);
    // The method is checked before the role, so a viewer's GET to /take gets 405, and only a POST
    // is refused as 403.
    const bool change = action == QLatin1String("settings") || action == QLatin1String("release") ||
                        action == QLatin1String("take");
    if (change && !post)
        return wrongMethod("POST");
    if (const std::optional<ApiAnswer> refusal = change ? viewerRefusal(caller) : std::nullopt)
        return reply(*refusal);
    if (action == QLatin1String("settings"))
        return changeSettings(*target, request.body, caller, reply);
    // release is true for "release", otherwise take.
    if (change)
        return roomCommand(*target, action == QLatin1String("release"), reply);
    // Any other action, for example /api/rooms/Hall/foo, is 404 for every role.
    reply(errorAnswer(404, QStringLiteral("no such resource")));
}

// Without tokens, name is the client's address and the role is staff.
QJsonObject ApiRouter::session(const Caller &caller) const
{
    // Who the page is signed in as; without tokens nobody signs in.
    return {{QStringLiteral("name"), caller.name},
            {QStringLiteral("role"),
             caller.role == Role::Viewer ? QStringLiteral("viewer") : QStringLiteral("staff")},
            {QStringLiteral("tokens"), m_access.needsToken()}};
}

// Checks run in order: a bad body is 400, a busy room 409, and any state other than Connected 409.
// The room's own outcome can still be NotConnected or Busy, which statusOf also makes 409.
void ApiRouter::changeSettings(ServedRoom &room, const QByteArray &body, const Caller &caller,
                               const Reply &reply)
{
    const ParsedChanges parsed = parseLiveChanges(body);
    if (!parsed.ok())
        return reply(errorAnswer(400, parsed.error));
    const RoomSnapshot snapshot = room.snapshot();
    if (!snapshot.busy.isEmpty())
        return reply(errorAnswer(409, QStringLiteral("busy: ") + snapshot.busy));
    const RoomState state = snapshot.state;
    if (state != RoomState::Connected)
        return reply(errorAnswer(409, QStringLiteral("the room is %1").arg(roomStateText(state))));
    // The caller's name goes with the changes so the room can say who made them.
    room.submit(parsed.changes, caller.name, answerOutcome(reply));
}

void ApiRouter::roomCommand(ServedRoom &room, bool release, const Reply &reply)
{
    const ServedRoom::Done done = answerOutcome(reply);
    if (release)
        room.release(done);
    else
        room.take(done);
}

// The file is looked up by its file name, and its type comes from the first entry with that file.
// A name not in kAssets, or a resource that fails to open, gives 500.
ApiAnswer ApiRouter::asset(const QString &file)
{
    for (const Asset &asset : kAssets) {
        if (file != QLatin1String(asset.file))
            continue;
        QFile resource(QStringLiteral(":/tonvara/serve/web/") + file);
        if (!resource.open(QIODevice::ReadOnly))
            break;
        return {200, asset.contentType, resource.readAll()};
    }
    return errorAnswer(500,
                       QStringLiteral("the page's file %1 is missing from the program").arg(file));
}

// Each family's header is written before its samples. Every sample takes a fresh snapshot, so two
// families may show a room at slightly different moments.
QByteArray ApiRouter::metricsText() const
{
    PrometheusText text;
    const auto roomLabels = [this](const ServedRoom *room) {
        return PrometheusText::Labels{{"venue", m_venue}, {"room", room->name()}};
    };
    text.family("tonvara_room_up", "gauge", "1 while the room's target is connected, else 0.");
    for (const ServedRoom *room : m_rooms)
        text.sample("tonvara_room_up", roomLabels(room),
                    room->snapshot().state == RoomState::Connected ? 1 : 0);
    text.family("tonvara_room_link_losses_total", "counter",
                "Times the room's connected line was lost.");
    for (const ServedRoom *room : m_rooms)
        text.sample("tonvara_room_link_losses_total", roomLabels(room),
                    double(room->snapshot().linkLosses));
    text.family("tonvara_room_frames_total", "counter", "Frames put on the room's line.");
    for (const ServedRoom *room : m_rooms)
        text.sample("tonvara_room_frames_total", roomLabels(room), double(room->snapshot().frames));
    text.family("tonvara_http_requests_total", "counter", "HTTP requests answered, by status.");
    // Only answers counted so far are reported; this scrape's own answer is counted after the text
    // is built, so it shows in the next one.
    for (auto it = m_answersByCode.cbegin(); it != m_answersByCode.cend(); ++it)
        text.sample("tonvara_http_requests_total", {{"code", QString::number(it.key())}},
                    double(it.value()));
    return text.text();
}

} // namespace tonvara::cli
