// SPDX-License-Identifier: GPL-3.0-or-later
#include "VenueServer.h"

#include "RequestFramer.h"
#include "WindowServices.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tonvara::cli {

namespace {

// Marks a socket whose request the gate has refused: Qt's server must not answer it as well.
constexpr char kRefusedProperty[] = "tonvara.refused";

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 503:
        return "Service Unavailable";
    default:
        break;
    }
    return "Bad Request";
}

// A connection from this machine: a loopback peer, or one that reached us at its own address.
bool fromThisMachine(const QTcpSocket &socket)
{
    return socket.peerAddress().isLoopback() || socket.peerAddress() == socket.localAddress();
}

ApiRequest apiRequest(const RequestHead &head, const QTcpSocket &socket)
{
    ApiRequest request;
    request.method = head.method;
    request.target = head.target;
    request.headers = head.headers;
    request.local = fromThisMachine(socket);
    request.client = socket.peerAddress().toString();
    return request;
}

} // namespace

const QList<QPair<QByteArray, QByteArray>> &securityHeaders()
{
    static const QList<QPair<QByteArray, QByteArray>> headers{
        {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
        {"X-Frame-Options", "DENY"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    };
    return headers;
}

// One open connection as the counts know it: a child of its socket (later of its event
// socket), so the counts follow it however it goes, even with its signals cut.
class ConnectionTicket : public QObject
{
  public:
    ConnectionTicket(VenueServer &server, QTcpSocket *socket, QString address)
        : QObject(socket), m_server(&server), m_socket(socket), m_address(std::move(address))
    {
    }
    ~ConnectionTicket() override
    {
        if (m_server)
            m_server->forget(m_socket, m_address);
    }

  private:
    QPointer<VenueServer> m_server;
    QTcpSocket *m_socket; // only compared: it is going when this goes
    QString m_address;
};

// The listening socket: every connection it accepts gets a GuardedConnection, and those that
// may go on are handed to Qt's HTTP server or its WebSocket server from here. With TLS each
// connection is a QSslSocket whose handshake comes first, so the guard sees the decrypted
// request (a QSslServer would hand a connection over only once, and this gate hands each over
// after looking). A gate for local commands only answers their routes.
class ConnectionGate : public QTcpServer
{
  public:
    ConnectionGate(VenueServer &server, bool localCommandsOnly)
        : QTcpServer(&server), m_server(server), m_localCommandsOnly(localCommandsOnly)
    {
    }
    void handOver(QTcpSocket *socket) { addPendingConnection(socket); }
    bool localCommandsOnly() const { return m_localCommandsOnly; }

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    VenueServer &m_server;
    bool m_localCommandsOnly = false;
};

// One connection's watch: feeds its bytes to a RequestFramer before Qt reads them, refuses a
// request on its head or its body, drops one that does not arrive in time, and hands the
// connection over. A child of its socket.
class GuardedConnection : public QObject
{
  public:
    GuardedConnection(VenueServer &server, ConnectionGate &gate, QTcpSocket *socket)
        : QObject(socket), m_server(server), m_gate(gate), m_socket(socket),
          m_deadline(server.m_services.createTimer(VenueServer::kRequestTimeout, this))
    {
        connect(m_deadline.get(), &ServiceTimer::tick, this, &GuardedConnection::onDeadline);
        // A connection that never sends a whole request is dropped like a stalled one.
        m_deadline->setEnabled(true);
        connect(socket, &QTcpSocket::readyRead, this, &GuardedConnection::onBytes);
        // Until it is handed to the WebSocket server, a socket that goes is ours to delete.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // Answers with a refusal and closes the connection, reading and dropping what still comes
    // for a while: closing on unread bytes would reset the connection, and the client could
    // lose the answer.
    void refuse(const ApiAnswer &answer)
    {
        if (m_refusing)
            return;
        m_refusing = true;
        m_socket->setProperty(kRefusedProperty, true);
        // Qt's server reads no more of it.
        disconnect(m_socket, &QTcpSocket::readyRead, &m_server, nullptr);
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                          reasonPhrase(answer.status) + "\r\nContent-Type: " + answer.contentType +
                          "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                          "\r\nCache-Control: no-store\r\n";
        for (const auto &[name, value] : securityHeaders())
            head += name + ": " + value + "\r\n";
        m_socket->write(head + "Connection: close\r\n\r\n" + answer.body);
        m_socket->skip(m_socket->bytesAvailable());
        m_deadline->setInterval(VenueServer::kDrainTime);
        m_deadline->setEnabled(true);
    }

  private:
    void onBytes()
    {
        if (m_refusing) {
            m_socket->skip(m_socket->bytesAvailable());
            return;
        }
        const QByteArray buffered = m_socket->peek(m_socket->bytesAvailable());
        if (buffered.size() <= m_fed) {
            m_fed = buffered.size();
            return;
        }
        const QByteArrayView fresh = QByteArrayView(buffered).sliced(m_fed);
        m_fed = buffered.size();
        bool handOverNow = false;
        m_framer.feed(fresh, [this, &handOverNow](RequestFramer::Event event, QByteArrayView head) {
            switch (event) {
            case RequestFramer::Event::Head:
                return judgeHead(parseRequestHead(head), handOverNow);
            case RequestFramer::Event::Complete:
                m_deadline->setEnabled(false);
                return true;
            case RequestFramer::Event::BodyTooLarge:
                refuse(m_server.m_router.countedAnswer(
                    errorAnswer(400, QStringLiteral("the body is larger than 64 KiB"))));
                return false;
            case RequestFramer::Event::Malformed:
                refuse(m_server.m_router.countedAnswer(
                    errorAnswer(400, QStringLiteral("the request cannot be read"))));
                return false;
            }
            return false;
        });
        if (m_refusing)
            return;
        // The next request's first bytes start its time.
        if (!m_framer.idle() && !m_deadline->isEnabled())
            m_deadline->setEnabled(true);
        if (m_framer.upgraded())
            return toWebSockets();
        if (handOverNow && !m_handedOver) {
            m_handedOver = true;
            // Qt's server takes a whole request in before its handler sees it; bounded here,
            // a request the framer has not refused yet can never fill memory.
            m_socket->setReadBufferSize(4 * kMaxBodyBytes);
            m_gate.handOver(m_socket);
            // Connected after Qt's reader: what it left unread is not fed again.
            connect(m_socket, &QTcpSocket::readyRead, this,
                    [this] { m_fed = m_socket->bytesAvailable(); });
            // The bytes are there already: tell the new reader, as the line would.
            emit m_socket->readyRead();
        }
    }

    bool judgeHead(const RequestHead &head, bool &handOverNow)
    {
        const ApiRequest request = apiRequest(head, *m_socket);
        if (m_server.m_stopping) {
            refuse(m_server.m_router.countedAnswer(
                errorAnswer(503, QStringLiteral("the server is stopping"))));
            return false;
        }
        if (m_gate.localCommandsOnly() &&
            ApiRouter::pathSegments(request.target).value(0) != QLatin1String("local")) {
            refuse(m_server.m_router.countedAnswer(errorAnswer(
                404, QStringLiteral("this port answers the venue commands of this machine only"))));
            return false;
        }
        if (headerValue(head.headers, "upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
            std::optional<ApiAnswer> refusal;
            if (m_handedOver)
                refusal = m_server.m_router.countedAnswer(errorAnswer(
                    400, QStringLiteral("an event socket needs a connection of its own")));
            else
                refusal = m_server.m_router.refuseUpgrade(request);
            if (refusal) {
                refuse(*refusal);
                return false;
            }
            return true;
        }
        // Refused before a byte of its body is read.
        if (const std::optional<ApiAnswer> refusal = m_server.m_router.refuseHead(request)) {
            refuse(*refusal);
            return false;
        }
        handOverNow = true;
        return true;
    }

    void toWebSockets()
    {
        m_deadline->setEnabled(false);
        disconnect(m_socket, nullptr, this, nullptr);
        // The WebSocket owns it from here, and deletes it.
        disconnect(m_socket, &QTcpSocket::disconnected, m_socket, &QObject::deleteLater);
        m_server.m_httpSockets.removeAll(m_socket);
        QTcpSocket *socket = m_socket;
        // Qt's WebSocket does not delete the socket it was made from: it goes with the event
        // socket once that is open; one whose handshake fails is deleted when it closes.
        VenueServer *server = &m_server;
        server->m_upgrading.append(socket);
        connect(socket, &QTcpSocket::disconnected, server, [server, socket] {
            if (server->m_upgrading.removeAll(socket) > 0)
                socket->deleteLater();
        });
        deleteLater();
        m_server.m_webSockets.handleConnection(socket);
        emit socket->readyRead();
    }

    void onDeadline()
    {
        if (m_refusing && m_socket->state() == QAbstractSocket::ConnectedState && !m_closing) {
            // Drained long enough: close once the answer has gone out, and for good soon after.
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        m_deadline->setEnabled(false);
        m_socket->abort();
    }

    VenueServer &m_server;
    ConnectionGate &m_gate;
    QTcpSocket *m_socket;
    std::unique_ptr<ServiceTimer> m_deadline;
    RequestFramer m_framer;
    qsizetype m_fed = 0; // bytes of the socket's buffer already fed to the framer
    bool m_handedOver = false;
    bool m_refusing = false;
    bool m_closing = false;
};

void ConnectionGate::incomingConnection(qintptr descriptor)
{
    QTcpSocket *socket = nullptr;
    if (m_server.m_tls && !m_localCommandsOnly) {
        auto *ssl = new QSslSocket(this);
        ssl->setSslConfiguration(*m_server.m_tls);
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
    }
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
        // A client that speaks plain HTTP fails the handshake and is closed unanswered.
        connect(ssl, &QSslSocket::errorOccurred, ssl, &QSslSocket::abort, Qt::QueuedConnection);
        ssl->startServerEncryption();
    }
    const bool admitted = m_server.admit(socket);
    auto *guard = new GuardedConnection(m_server, *this, socket);
    if (!admitted)
        guard->refuse(m_server.m_router.countedAnswer(errorAnswer(
            503, QStringLiteral("too many connections are open; try again in a moment"))));
}

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        break;
    }
    return "UNKNOWN";
}

QByteArray targetOf(const QUrl &url)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return target;
}

} // namespace

VenueServer::VenueServer(ApiRouter &router, WindowServices &services, QObject *parent)
    : QAbstractHttpServer(parent), m_router(router), m_services(services),
      m_webSockets(QStringLiteral("tonvara-cli"), QWebSocketServer::NonSecureMode)
{
    connect(&m_webSockets, &QWebSocketServer::newConnection, this, &VenueServer::onNewWebSocket);
}

VenueServer::~VenueServer()
{
    for (QWebSocket *socket : std::as_const(m_eventSockets)) {
        // Its own socket goes with it, as when it closes (that connection is cut here).
        const QPointer<QTcpSocket> own = m_ownSockets.take(socket);
        socket->disconnect(this);
        delete own.data();
        delete socket;
    }
    m_eventSockets.clear();
    // The gates' sockets go while this server's counts are still there to follow them.
    qDeleteAll(m_gates);
    m_gates.clear();
}

void VenueServer::setTls(const QSslConfiguration &configuration)
{
    m_tls = configuration;
    // Qt's own listen() would then serve TLS as well; the gates carry the same setup.
    sslSetup(configuration);
}

quint16 VenueServer::listenForLocalCommands(QString &error)
{
    return openGate(QHostAddress::LocalHost, 0, /*localCommandsOnly=*/true, error);
}

quint16 VenueServer::listenOn(const QHostAddress &address, quint16 port, QString &error)
{
    return openGate(address, port, /*localCommandsOnly=*/false, error);
}

quint16 VenueServer::openGate(const QHostAddress &address, quint16 port, bool localCommandsOnly,
                              QString &error)
{
    auto *gate = new ConnectionGate(*this, localCommandsOnly);
    if (!gate->listen(address, port)) {
        error = gate->errorString();
        delete gate;
        return 0;
    }
    bind(gate);
    m_gates.append(gate);
    return gate->serverPort();
}

bool VenueServer::admit(QTcpSocket *socket)
{
    const QString address = socket->peerAddress().toString();
    if (m_connections >= kMaxConnections ||
        m_connectionsByAddress.value(address) >= kMaxConnectionsPerAddress)
        return false;
    ++m_connections;
    m_peakConnections = std::max(m_peakConnections, m_connections);
    ++m_connectionsByAddress[address];
    m_httpSockets.append(socket);
    new ConnectionTicket(*this, socket, address);
    return true;
}

void VenueServer::forget(QTcpSocket *socket, const QString &address)
{
    m_httpSockets.removeAll(socket);
    if (--m_connectionsByAddress[address] <= 0)
        m_connectionsByAddress.remove(address);
    if (--m_connections > 0)
        return;
#ifdef __GLIBC__
    // After a burst of connections (a crowd of pages, or a flood of refused requests) the
    // allocator keeps the freed buffers; an idle server gives them back to the system.
    if (m_peakConnections >= kTrimAfterConnections)
        malloc_trim(0);
#endif
    m_peakConnections = 0;
    emit connectionsClosed();
}

void VenueServer::stopAccepting()
{
    m_stopping = true;
    for (QTcpServer *gate : std::as_const(m_gates))
        gate->close();
}

void VenueServer::closeConnections()
{
    for (QWebSocket *socket : std::as_const(m_eventSockets))
        socket->close(QWebSocketProtocol::CloseCodeGoingAway,
                      QStringLiteral("the server is stopping"));
    // disconnectFromHost writes out what is waiting first: an answer given is not lost.
    for (QTcpSocket *socket : QList<QTcpSocket *>(m_httpSockets))
        socket->disconnectFromHost();
    if (m_connections == 0)
        emit connectionsClosed();
}

bool VenueServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // The gate has answered this connection already.
    if (socket->property(kRefusedProperty).toBool())
        return true;
    ApiRequest api;
    api.method = methodName(request.method());
    api.target = targetOf(request.url());
    for (const auto &[name, value] : request.headers())
        api.headers.append({name, value});
    api.body = request.body();
    api.local = fromThisMachine(*socket);
    api.client = socket->peerAddress().toString();

    // The room may answer after the client has gone; the socket is then no more.
    QPointer<QTcpSocket> guard(socket);
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    const auto answer = [guard, responder](const ApiAnswer &answer) {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState)
            return;
        responder->write(answer.body,
                         {{"Content-Type", answer.contentType},
                          {"Cache-Control", "no-store"},
                          securityHeaders().at(0),
                          securityHeaders().at(1),
                          securityHeaders().at(2),
                          securityHeaders().at(3)},
                         static_cast<QHttpServerResponder::StatusCode>(answer.status));
    };
    if (m_stopping)
        answer(m_router.countedAnswer(errorAnswer(503, QStringLiteral("the server is stopping"))));
    else
        m_router.handle(api, answer);
    return true;
}

void VenueServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket)
        .write({securityHeaders().at(0), securityHeaders().at(1), securityHeaders().at(2),
                securityHeaders().at(3)},
               QHttpServerResponder::StatusCode::NotFound);
}

void VenueServer::onNewWebSocket()
{
    // The gate has checked every upgrade it hands over: path, origin and token.
    while (m_webSockets.hasPendingConnections()) {
        QWebSocket *socket = m_webSockets.nextPendingConnection();
        if (!socket)
            return;
        socket->setParent(this);
        for (QTcpSocket *tcp : QList<QTcpSocket *>(m_upgrading)) {
            if (tcp->peerPort() != socket->peerPort() ||
                tcp->peerAddress() != socket->peerAddress())
                continue;
            m_upgrading.removeAll(tcp);
            disconnect(tcp, &QTcpSocket::disconnected, this, nullptr);
            // The event socket lets its socket go without deleting it: it goes with the event
            // socket here (deleted from the event loop, never inside one of its own signals).
            QPointer<QTcpSocket> adopted(tcp);
            m_ownSockets.insert(socket, adopted);
            connect(socket, &QObject::destroyed, this, [this, socket, adopted] {
                m_ownSockets.remove(socket);
                delete adopted.data();
            });
            // The event socket cuts every connection of its socket's signals, so the count of
            // open connections follows the event socket from here.
            // findChild would need the ticket's own meta-object; without one it takes any
            // child, the socket's engine included.
            for (QObject *child : tcp->children()) {
                if (auto *ticket = dynamic_cast<ConnectionTicket *>(child)) {
                    ticket->setParent(socket);
                    break;
                }
            }
        }
        m_eventSockets.append(socket);
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_eventSockets.removeOne(socket);
            socket->deleteLater();
        });
    }
}

void VenueServer::broadcast(const QJsonObject &event)
{
    const QString text = QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
    for (QWebSocket *socket : std::as_const(m_eventSockets))
        socket->sendTextMessage(text);
}

} // namespace tonvara::cli
