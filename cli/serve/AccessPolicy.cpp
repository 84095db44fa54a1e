/*
 * Decides whether a request to the serve command may go on, and reads the token file that lists
 * who may call it. check() runs three tests in order: an Origin header must name the server
 * itself; with no tokens loaded, only a Host that is localhost or a loopback address passes;
 * otherwise a bearer header or query token must match one of the loaded tokens, unless the route
 * is open. The tokens come from readTokenFile, which caps the file's size and hands its text to
 * parseTokenFile. parseTokenFile turns the lines into named tokens with a staff or viewer role,
 * and refuses the whole file at its first bad line.
 */
#include "AccessPolicy.h"

#include <QFile>
#include <QHostAddress>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace tonvara::cli {

namespace {

// A token file is a few lines; anything much longer is not one.
constexpr qint64 kMaxTokenFileBytes = 64 * 1024;
// Lines shorter than this are refused as tokens, as are lines with spaces or tabs.
constexpr qsizetype kMinTokenLength = 16;

// A Host header's host (without its port) is localhost or a loopback address.
bool namesLoopback(const QByteArray &host)
{
    const QString name = QUrl(QStringLiteral("http://") + QString::fromLatin1(host)).host();
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// The first header of that name wins, compared case-insensitively. An absent header and an empty
// one both give an empty value, which is why hasHeader exists.
QByteArray headerValue(const HeaderList &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool hasHeader(const HeaderList &headers, QByteArrayView name)
{
    return std::any_of(headers.begin(), headers.end(), [name](const auto &header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    // Unequal lengths set a bit at the start, so "abc" and "abc" padded with a zero byte still
    // differ.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    const qsizetype n = std::max(a.size(), b.size());
    // Every byte of the longer input is visited whatever the content, so the time taken depends on
    // the lengths, not on where the first difference lies.
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

const AccessToken *AccessPolicy::match(QByteArrayView presented) const
{
    const AccessToken *found = nullptr;
    // Every token is compared even after a hit; if two were equal, the first in file order would
    // be kept.
    for (const AccessToken &token : m_tokens)
        if (constantTimeEquals(presented, token.token) && !found)
            found = &token;
    return found;
}

AccessPolicy::Verdict AccessPolicy::check(const HeaderList &headers, bool open,
                                          const QByteArray &queryToken, Caller *caller) const
{
    if (hasHeader(headers, "origin")) {
        // The server's own origin is http(s)://HOST:PORT as the Host header names it.
        const QByteArray origin = headerValue(headers, "origin").trimmed();
        const QByteArray host = headerValue(headers, "host").trimmed();
        const QByteArray scheme = m_tls ? "https://" : "http://";
        if (host.isEmpty() || origin.compare(scheme + host, Qt::CaseInsensitive) != 0)
            return Verdict::ForeignOrigin;
    }
    // With no tokens, only a loopback Host passes; a request without a Host header is let through.
    // The caller is reset so that no earlier name remains.
    if (m_tokens.isEmpty()) {
        const QByteArray host = headerValue(headers, "host").trimmed();
        if (!host.isEmpty() && !namesLoopback(host))
            return Verdict::ForeignHost;
        if (caller)
            *caller = {};
        return Verdict::Allowed;
    }
    const QByteArray authorization = headerValue(headers, "authorization").trimmed();
    const QByteArray scheme = "bearer ";
    const AccessToken *token = nullptr;
    // The scheme is matched case-insensitively. The length test needs something after "bearer ",
    // and a bare "Bearer" trims to six bytes and fails it.
    if (authorization.size() > scheme.size() &&
        authorization.left(scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0)
        token = match(authorization.mid(scheme.size()).trimmed());
    // The query token is tried only when the header gave no match.
    if (!token && !queryToken.isEmpty())
        token = match(queryToken);
    if (token && caller)
        *caller = {token->name, token->role};
    // An open route allows anyone, yet a matching token still fills in the caller.
    if (open || token)
        return Verdict::Allowed;
    return Verdict::NoToken;
}

TokenFile readTokenFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TokenFile result;
        result.error = QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
        return result;
    }
    // One byte past the limit is read, to tell a file exactly at the limit from a longer one.
    const QByteArray text = file.read(kMaxTokenFileBytes + 1);
    if (text.size() > kMaxTokenFileBytes) {
        TokenFile result;
        result.error = QStringLiteral("%1: larger than %2 bytes: not a token file")
                           .arg(path)
                           .arg(kMaxTokenFileBytes);
        return result;
    }
    return parseTokenFile(text, path);
}

TokenFile parseTokenFile(const QByteArray &text, const QString &path)
{
    TokenFile result;
    struct Line
    {
        int number;
        QByteArray text;
    };
    QList<Line> lines;
    // Numbers count every line from 1, blank and comment lines included, so an error points at the
    // file's own line.
    const QList<QByteArray> all = text.split('\n');
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QByteArray line = all.at(i).trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            lines.append({int(i + 1), line});
    }
    // A failure clears the tokens already taken, so a partly good file yields none.
    const auto fail = [&result, &path](int line, const QString &why) {
        result.tokens.clear();
        result.error = QStringLiteral("%1:%2: %3").arg(path).arg(line).arg(why);
        return result;
    };
    const auto goodToken = [](const QByteArray &token) {
        return token.size() >= kMinTokenLength && !token.contains(' ') && !token.contains('\t');
    };
    const QString badToken =
        QStringLiteral("the token must be one word of at least %1 characters").arg(kMinTokenLength);
    if (lines.isEmpty()) {
        result.error = QStringLiteral("%1: holds no token").arg(path);
        return result;
    }
    // A file of one bare token, as it was before names and roles, stays good as staff.
    const auto roleOf = [](const QByteArray &text) -> std::optional<Role> {
        if (text == "staff")
            return Role::Staff;
        if (text == "viewer")
            return Role::Viewer;
        return std::nullopt;
    };
    // A single line without a known role after two colons counts as one bare token named "staff",
    // e.g. a line of sixteen letters.
    if (lines.size() == 1) {
        const QList<QByteArray> parts = lines.first().text.split(':');
        if (parts.size() < 3 || !roleOf(parts.at(1).trimmed())) {
            if (!goodToken(lines.first().text))
                return fail(lines.first().number, badToken);
            result.tokens.append({QStringLiteral("staff"), Role::Staff, lines.first().text});
            return result;
        }
    }
    for (const Line &line : std::as_const(lines)) {
        // Only the first two colons split the line, so a token may itself contain colons.
        const qsizetype first = line.text.indexOf(':');
        const qsizetype second = first < 0 ? -1 : line.text.indexOf(':', first + 1);
        if (second < 0)
            return fail(line.number, QStringLiteral("a line is NAME:ROLE:TOKEN"));
        AccessToken token;
        token.name = QString::fromUtf8(line.text.left(first).trimmed());
        const std::optional<Role> role =
            roleOf(line.text.mid(first + 1, second - first - 1).trimmed());
        token.token = line.text.mid(second + 1).trimmed();
        if (token.name.isEmpty())
            return fail(line.number, QStringLiteral("the name before the first ':' is empty"));
        if (!role)
            return fail(line.number, QStringLiteral("the role must be staff or viewer"));
        token.role = *role;
        if (!goodToken(token.token))
            return fail(line.number, badToken);
        // Only tokens are checked for repeats; two lines may share a name.
        for (const AccessToken &earlier : std::as_const(result.tokens))
            if (earlier.token == token.token)
                return fail(line.number,
                            QStringLiteral("the token of %1 is given again").arg(earlier.name));
        result.tokens.append(token);
    }
    return result;
}

} // namespace tonvara::cli
