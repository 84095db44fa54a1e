/*
 * Sends hand-over requests to a serve that announced itself, over HTTP, and builds the room
 * executor that uses them. roomExecutorFor looks up the announcement once per command. With no
 * announcement, each room runs through workRoomHere. With one, each room job posts a hold naming
 * its work and this process's pid, works the room on its line, then posts return. A serve that no
 * longer answers, or that answers 404, leaves the job to run as it would without serve. Any other
 * answer but 200 fails the room at the Connect step without opening its line.
 */
#include "ServeHold.h"

#include "ServeAnnouncement.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace tonvara::cli {

namespace {

// serve answers a hand-over once the change on the room's line has ended; a mode change to a
// slow target takes seconds, never this long.
constexpr int kHandOverTimeoutMs = 60000;

struct ServeAnswer
{
    int status = 0; // 0: serve did not answer (it has gone since it announced itself)
    // The error field of serve's JSON answer, empty when the body has none or is not JSON.
    QString error;
};

// Posts body as compact JSON to /local/rooms/<room>/<what> with the secret header, then blocks in
// a local event loop until the reply finishes or kHandOverTimeoutMs passes.
ServeAnswer askServe(const ServeAnnouncement &serve, const QString &room, const QString &what,
                     const QJsonObject &body)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(serve.host);
    url.setPort(serve.port);
    url.setPath(QStringLiteral("/local/rooms/%1/%2").arg(room, what));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(kServeSecretHeader, serve.secret);
    QNetworkAccessManager manager;
    // NoProxy sends the request straight to the announced host, not through any application or
    // system proxy.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply =
        manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QTimer::singleShot(kHandOverTimeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not emit finished again, so the loop is skipped.
    if (!reply->isFinished())
        loop.exec();
    ServeAnswer answer;
    // A refused or failed connection also finishes, but with no HTTP status, so status reads 0,
    // just as after a timeout.
    if (reply->isFinished()) {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.error = QJsonDocument::fromJson(reply->readAll())
                           .object()
                           .value(QStringLiteral("error"))
                           .toString();
    } else {
        // On timeout the reply is aborted and then deleted while the manager on the stack still
        // exists.
        reply->abort();
    }
    delete reply;
    return answer;
}

} // namespace

QString busyWorkName(VenueAction action)
{
    switch (action) {
    case VenueAction::Check:
        return QStringLiteral("check");
    case VenueAction::Backup:
        return QStringLiteral("backup");
    case VenueAction::Apply:
        return QStringLiteral("apply");
    case VenueAction::Accept:
        return QStringLiteral("accept");
    case VenueAction::Restore:
        return QStringLiteral("restore");
    }
    // Reached only for a value outside the enum.
    return QStringLiteral("check");
}

RoomExecutor roomExecutorFor(const QString &venueFile)
{
    const std::optional<ServeAnnouncement> serve = findServeAnnouncement(venueFile);
    if (!serve)
        return workRoomHere;
    // The announcement is copied into the executor, so every room of the command talks to the one
    // serve found at the start.
    return [serve = *serve](const RoomJob &job, JobStatus &status) {
        const ServeAnswer held = askServe(
            serve, job.room.name, QStringLiteral("hold"),
            QJsonObject{{QStringLiteral("work"), busyWorkName(job.action)},
                        {QStringLiteral("pid"), double(QCoreApplication::applicationPid())}});
        // Gone since it announced itself, or serving another version of the file without
        // this room: nobody else holds the line.
        if (held.status == 0 || held.status == 404)
            return workRoomHere(job, status);
        // A refusal with no error text reads, for example, "status 403".
        if (held.status != 200) {
            RoomOutcome refused;
            refused.failedAt = RoomStep::Connect;
            refused.error =
                QStringLiteral("serve (pid %1) holds the room and did not hand it "
                               "over: %2")
                    .arg(serve.pid)
                    .arg(held.error.isEmpty() ? QStringLiteral("status %1").arg(held.status)
                                              : held.error);
            // The job ends failed at once, and the room's line is never opened.
            status.failed = true;
            status.stage = JobStatus::Finished;
            return refused;
        }
        RoomOutcome outcome = workRoomHere(job, status);
        // The room is handed back whatever the outcome, and the answer to return is not looked at.
        askServe(serve, job.room.name, QStringLiteral("return"), {});
        return outcome;
    };
}

} // namespace tonvara::cli
