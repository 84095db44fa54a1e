// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServeClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>

namespace tonvara::test {

// Text that is not JSON, or not a JSON object, gives an empty object.
QJsonObject HttpResult::json() const
{
    return QJsonDocument::fromJson(body).object();
}

HttpResult httpRequest(quint16 port, const QByteArray &method, const QByteArray &path,
                       const QByteArray &body, const Headers &headers, int timeoutMs)
{
    QNetworkAccessManager manager;
    // The path is appended to the base URL as it is, so it must start with '/'.
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromUtf8(path)));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // JSON is the default content type, used only when there is a body and the caller did not set
    // one.
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop runs only when the reply has not already finished; a finished signal emitted
    // earlier would otherwise leave the loop waiting for the timeout.
    if (!reply->isFinished())
        loop.exec();
    HttpResult result;
    // On timeout the reply is aborted, and the result keeps status 0 and an empty body.
    if (reply->isFinished()) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
    } else {
        reply->abort();
    }
    reply->deleteLater();
    return result;
}

// The bytes are written once the connection is up. Replies accumulate until the server disconnects
// or the timer ends the loop, and the final readAll picks up anything still buffered.
QByteArray rawExchange(quint16 port, const QByteArray &bytes, int timeoutMs)
{
    QTcpSocket socket;
    QByteArray received;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] { socket.write(bytes); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                     [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    loop.exec();
    return received + socket.readAll();
}

// Received text messages are appended to m_messages, and a disconnect sets m_closed. Using the
// socket as the context object ties these connections to the socket's life.
EventClient::EventClient() : m_socket(std::make_unique<QWebSocket>())
{
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, m_socket.get(),
                     [this](const QString &text) { m_messages.append(text); });
    QObject::connect(m_socket.get(), &QWebSocket::disconnected, m_socket.get(),
                     [this] { m_closed = true; });
}

EventClient::~EventClient()
{
    // abort drops the connection at once instead of waiting for a closing handshake.
    m_socket->abort();
}

// The wait ends on connect, on disconnect or at the timeout. Only the socket state afterwards
// decides the result.
bool EventClient::open(const QString &url, const QString &origin, int timeoutMs)
{
    QNetworkRequest request{QUrl(url)};
    if (!origin.isEmpty())
        request.setRawHeader("Origin", origin.toUtf8());
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(m_socket.get(), &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(m_socket.get(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    m_socket->open(request);
    loop.exec();
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool EventClient::waitFor(const QStringList &fragments, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        // Only messages after m_seen are searched. A match moves m_seen past it, so each message
        // satisfies at most one wait, and later waits see only newer messages.
        for (qsizetype i = m_seen; i < m_messages.size(); ++i) {
            const QString &message = m_messages.at(i);
            const bool all =
                std::all_of(fragments.begin(), fragments.end(),
                            [&message](const QString &f) { return message.contains(f); });
            if (all) {
                m_seen = i + 1;
                return true;
            }
        }
        // A closed socket ends the wait at once, because no further message can arrive.
        if (clock.elapsed() > timeoutMs || m_closed)
            return false;
        QEventLoop loop;
        // The loop wakes every 50 ms or on a new message, then scans again.
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, &loop,
                         &QEventLoop::quit);
        loop.exec();
    }
}

int EventClient::waitForClose(int timeoutMs)
{
    if (!m_closed) {
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        QObject::connect(m_socket.get(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // This is -1 when the socket is still open at the timeout.
    return m_closed ? int(m_socket->closeCode()) : -1;
}

} // namespace tonvara::test
