// Who may use the server: a request whose Origin header names another site is refused, so a
// web page elsewhere cannot drive the rooms through a browser on this machine; with tokens,
// every request but the page and its assets must carry one (a bearer header, or for the event
// socket the access_token query item), compared in constant time, and the token tells who is
// asking: a name, and a role (staff may change the rooms, viewers may only look). Without
// tokens the server
// listens on loopback only, and a Host header that names anything but a loopback host is
// refused too: a page on a name that resolves to 127.0.0.1 (DNS rebinding) sends its own
// name as Host and as Origin alike, which the origin check alone cannot tell. Pure; any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace tonvara::cli {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The first value of a header, its name compared without regard to case; empty when absent.
QByteArray headerValue(const HeaderList &headers, QByteArrayView name);
bool hasHeader(const HeaderList &headers, QByteArrayView name);

// Equal bytes, in a time that depends on the lengths only.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

enum class Role
{
    Staff, // may change the rooms
    Viewer // may read the rooms, events, activity and metrics
};

// Who made a request: a token's name and role, or without tokens the client's address (filled
// in by the router) as staff.
struct Caller
{
    QString name;
    Role role = Role::Staff;
};

struct AccessToken
{
    QString name;
    Role role = Role::Staff;
    QByteArray token;
};

class AccessPolicy
{
  public:
    enum class Verdict
    {
        Allowed,
        ForeignOrigin, // 403
        ForeignHost,   // 403: without a token, a Host that is not a loopback name
        NoToken        // 401
    };

    AccessPolicy() = default;
    explicit AccessPolicy(QList<AccessToken> tokens) : m_tokens(std::move(tokens)) {}
    // One staff token named "staff".
    explicit AccessPolicy(const QByteArray &token)
        : m_tokens{{QStringLiteral("staff"), Role::Staff, token}}
    {
    }
    bool needsToken() const { return !m_tokens.isEmpty(); }
    // With TLS the server's own origin is https://HOST.
    void setTls(bool tls) { m_tls = tls; }
    bool tls() const { return m_tls; }

    // open: the page and its assets, which need no token. queryToken: the access_token query
    // item, taken only where a browser cannot set headers (the event socket). caller, when
    // given and the verdict is Allowed: the token's name and role (empty name without tokens).
    Verdict check(const HeaderList &headers, bool open, const QByteArray &queryToken = {},
                  Caller *caller = nullptr) const;

  private:
    // The token that matches, or null; every token is compared, whole, whatever matched.
    const AccessToken *match(QByteArrayView presented) const;

    QList<AccessToken> m_tokens;
    bool m_tls = false;
};

// The token file: lines NAME:ROLE:TOKEN (ROLE staff or viewer; blank lines and lines that
// start with # are skipped), or a single bare token, which is staff named "staff". Every token
// is one word of at least 16 characters, and no two lines share one.
struct TokenFile
{
    QList<AccessToken> tokens;
    QString error;
};
TokenFile readTokenFile(const QString &path);
// The same, from the file's text; path only names it in errors.
TokenFile parseTokenFile(const QByteArray &text, const QString &path);

} // namespace tonvara::cli
