// The venue server's sockets, plain or TLS (the handshake first, then everything below on the
// decrypted bytes). A gate in front of Qt's HTTP server follows every connection's
// bytes before Qt reads them (Qt 6.4 takes a whole body in before any handler runs): each
// request is judged on its head (origin, host, token) and refused at once when it may not
// go on, its body is bounded (by Content-Length or by its chunks) and must arrive in time, and
// the connections open at once are bounded per client address and in all. A connection that
// opens with a WebSocket upgrade goes to Qt's WebSocket server instead, checked the same way;
// each event socket receives every event as one JSON text message. Qt's HTTP server parses
// each request and hands it to the ApiRouter, answering later when a room has acknowledged
// its frames (and not at all when the client has gone by then). Every answer carries the
// headers that keep the page from being framed or sniffed. Server thread only.
#pragma once

#include "ApiRouter.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSslConfiguration>
#include <QWebSocketServer>

#include <chrono>
#include <optional>

class QTcpServer;
class QWebSocket;

namespace tonvara {
class WindowServices;
}

namespace tonvara::cli {

// The headers every answer carries, refusals included: no framing by another site's page, no
// guessing of types, no address of ours sent on.
const QList<QPair<QByteArray, QByteArray>> &securityHeaders();

class VenueServer : public QAbstractHttpServer
{
    Q_OBJECT
  public:
    // A request whose head or body does not arrive whole in this time is dropped.
    static constexpr std::chrono::milliseconds kRequestTimeout{10000};
    // How long the body of a refused request is read and dropped before the connection closes.
    static constexpr std::chrono::milliseconds kDrainTime{2000};
    // Connections open at once: a phone's browser opens six at most, a show-control system a
    // few, and every open page one event socket.
    static constexpr int kMaxConnectionsPerAddress = 256;
    static constexpr int kMaxConnections = 512;

    // services: the timers of the server thread (virtual in tests).
    VenueServer(ApiRouter &router, WindowServices &services, QObject *parent = nullptr);
    ~VenueServer() override;

    // From now on every connection speaks TLS first (HTTPS and WSS only): a client that does
    // not is closed without a page. Set before listenOn.
    void setTls(const QSslConfiguration &configuration);
    bool tls() const { return m_tls.has_value(); }

    // The port it listens on, or 0 with error set.
    quint16 listenOn(const QHostAddress &address, quint16 port, QString &error);
    // With TLS, a second port on loopback in plain HTTP for the venue commands of this machine
    // (they find it in the runtime file): it answers their routes only. 0 with error set.
    quint16 listenForLocalCommands(QString &error);

    // One event to every open event socket.
    void broadcast(const QJsonObject &event);
    qsizetype eventSocketCount() const { return m_eventSockets.size(); }
    // Connections open now, event sockets included.
    int connectionCount() const { return m_connections; }

    // Stopping: no new connection is accepted, and a new request on an open one gets 503.
    void stopAccepting();
    // Closes every event socket with a close frame and every other connection once what was
    // written to it has gone out.
    void closeConnections();

  signals:
    void connectionsClosed(); // the last open connection has gone

  protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

  private:
    friend class GuardedConnection;
    friend class ConnectionTicket;
    friend class ConnectionGate;
    void onNewWebSocket();
    // A socket the gate accepted: counted until it is destroyed.
    bool admit(QTcpSocket *socket);
    quint16 openGate(const QHostAddress &address, quint16 port, bool localCommandsOnly,
                     QString &error);
    void forget(QTcpSocket *socket, const QString &address);

    ApiRouter &m_router;
    WindowServices &m_services;
    QWebSocketServer m_webSockets;
    QList<QWebSocket *> m_eventSockets;
    QList<QTcpServer *> m_gates;
    std::optional<QSslConfiguration> m_tls;
    QList<QTcpSocket *> m_httpSockets; // admitted and not handed to the WebSocket server
    QHash<QWebSocket *, QPointer<QTcpSocket>> m_ownSockets; // an event socket's own socket
    QList<QTcpSocket *> m_upgrading; // handed to the WebSocket server, not yet adopted
    QHash<QString, int> m_connectionsByAddress;
    int m_connections = 0;
    int m_peakConnections = 0; // since the server last had none
    static constexpr int kTrimAfterConnections = 32;
    bool m_stopping = false;
};

} // namespace tonvara::cli
