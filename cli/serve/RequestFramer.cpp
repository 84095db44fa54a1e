/*
 * Tracks where each request on a connection begins and ends without keeping its body. feed walks
 * every arrival through a state machine: it collects a head up to its blank line, then counts off
 * a Content-Length body or reads chunk-size lines, chunk data, chunk ends and trailers. The
 * handler hears each whole head first and can refuse it; it also hears Complete when the body
 * ends, and a refusal there stops the connection too. Limits on head size, line size, decoded body
 * and chunked wire bytes end the connection with Malformed or BodyTooLarge. A websocket upgrade
 * head parks the framer in Upgraded and leaves the remaining bytes unread.
 */
#include "RequestFramer.h"

#include "LiveSettings.h"

#include <algorithm>

namespace tonvara::cli {

namespace {

// A head or a chunk-size line larger than these is no request of ours.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;
// A chunk-size, chunk-end or trailer line; it is kept in m_line across arrivals until its line
// break comes.
constexpr qsizetype kMaxLineBytes = 1024;
// A chunked body's framing may double its bytes (one-byte chunks); beyond that it only wastes.
constexpr qsizetype kMaxChunkedWireBytes = 4 * kMaxBodyBytes;

// Empty text does not count as digits, so a blank Content-Length is Malformed.
bool allDigits(const QByteArray &text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

RequestHead parseRequestHead(QByteArrayView head)
{
    RequestHead request;
    // Lines are split on \n alone and then trimmed, which drops a trailing \r. The request line is
    // cut at single spaces, and a missing method or target is left empty.
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        // A header line needs a name before its colon, and other lines are skipped. Repeated
        // headers are all kept, in order.
        if (colon > 0)
            request.headers.append(
                {lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
    }
    return request;
}

bool RequestFramer::takeLine(QByteArrayView bytes, qsizetype &at, QByteArray &line, bool &whole)
{
    // Takes everything up to and including the next \n, or the rest of the arrival when there is
    // none; whole says whether the line ended.
    const qsizetype end = bytes.sliced(at).indexOf('\n');
    const qsizetype take = end < 0 ? bytes.size() - at : end + 1;
    line += bytes.sliced(at, take);
    at += take;
    // Line bytes count toward the chunked body's wire size, as chunk data does.
    m_wireBytes += take;
    whole = end >= 0;
    // The size is checked after appending, so a line is refused as soon as it passes 1024 bytes,
    // even when it is split over arrivals.
    return line.size() <= kMaxLineBytes;
}

void RequestFramer::feed(QByteArrayView bytes, const Handler &handler)
{
    const auto stop = [this, &handler](Event event) {
        m_state = State::Stopped;
        handler(event, {});
    };
    // The request ended; false when the handler refused it.
    const auto complete = [this, &handler] {
        // The state goes back to Head before the handler runs, so any bytes after the body are
        // read as the next request's head.
        m_state = State::Head;
        if (handler(Event::Complete, {}))
            return true;
        m_state = State::Stopped;
        return false;
    };
    qsizetype at = 0;
    // One arrival may hold the end of one request and the start of others, so the loop goes on
    // until the arrival is used up or the framer stops.
    while (at < bytes.size() && m_state != State::Stopped && m_state != State::Upgraded) {
        switch (m_state) {
        case State::Head: {
            // The blank line may straddle two arrivals: look again from a little before.
            const qsizetype before = m_head.size();
            // Searching from three bytes before the old end finds a \r\n\r\n split across
            // arrivals, such as \r\n at the end of one and \r\n at the start of the next.
            const qsizetype from = std::max<qsizetype>(0, before - 3);
            // At most the limit plus a blank line is ever buffered, so a head of exactly 16 KiB
            // followed by its \r\n\r\n is still found.
            const qsizetype take = std::min(kMaxHeadBytes + 4 - before, bytes.size() - at);
            m_head += bytes.sliced(at, take);
            const qsizetype end = m_head.indexOf("\r\n\r\n", from);
            if (end < 0) {
                if (m_head.size() > kMaxHeadBytes)
                    return stop(Event::Malformed);
                at += take;
                break;
            }
            // What of this arrival belongs to the head; the rest is its body or the next one.
            at += end + 4 - before;
            const QByteArray head = m_head.left(end);
            m_head.clear();
            // The handler sees the head before any framing decision, so it can refuse a request,
            // an upgrade included, on its head alone.
            if (!handler(Event::Head, head)) {
                m_state = State::Stopped;
                return;
            }
            const RequestHead parsed = parseRequestHead(head);
            const QByteArray length = headerValue(parsed.headers, "content-length").trimmed();
            const QByteArray coding = headerValue(parsed.headers, "transfer-encoding").trimmed();
            const QByteArray upgrade = headerValue(parsed.headers, "upgrade").trimmed();
            m_bodyBytes = 0;
            m_wireBytes = 0;
            if (upgrade.compare("websocket", Qt::CaseInsensitive) == 0) {
                // Returns with at short of the end, because the bytes that follow belong to the
                // upgraded protocol and are not read here.
                m_state = State::Upgraded;
                return;
            }
            if (!coding.isEmpty()) {
                // Both, or a coding other than chunked alone, can be framed two ways: refused.
                if (hasHeader(parsed.headers, "content-length") ||
                    coding.compare("chunked", Qt::CaseInsensitive) != 0)
                    return stop(Event::Malformed);
                m_state = State::ChunkSize;
                break;
            }
            if (hasHeader(parsed.headers, "content-length")) {
                bool ok = false;
                const qulonglong n = length.toULongLong(&ok);
                // The digits are checked before the value: "-1" or "1e3" is Malformed, while an
                // all-digit number too large for toULongLong is BodyTooLarge.
                if (!allDigits(length))
                    return stop(Event::Malformed);
                if (!ok || n > qulonglong(kMaxBodyBytes))
                    return stop(Event::BodyTooLarge);
                m_remaining = qsizetype(n);
            } else {
                // No length and no coding means an empty body, which is completed at once.
                m_remaining = 0;
            }
            m_state = State::Body;
            if (m_remaining == 0 && !complete())
                return;
            break;
        }
        case State::Body: {
            const qsizetype take = std::min(m_remaining, bytes.size() - at);
            at += take;
            m_remaining -= take;
            if (m_remaining == 0 && !complete())
                return;
            break;
        }
        case State::ChunkSize:
        case State::ChunkEnd:
        case State::Trailer: {
            bool whole = false;
            if (!takeLine(bytes, at, m_line, whole))
                return stop(Event::Malformed);
            // Wire bytes are counted on lines and chunk data alike, so a body split into many tiny
            // chunks is bounded even when its decoded total stays small.
            if (m_wireBytes > kMaxChunkedWireBytes)
                return stop(Event::BodyTooLarge);
            if (!whole)
                break;
            const QByteArray line = m_line.trimmed();
            m_line.clear();
            if (m_state == State::ChunkEnd) {
                // After a chunk's data, only a bare line break may follow.
                if (!line.isEmpty())
                    return stop(Event::Malformed);
                m_state = State::ChunkSize;
            } else if (m_state == State::Trailer) {
                // Trailer lines are read and dropped until the blank line that ends the request.
                if (line.isEmpty() && !complete())
                    return;
            } else {
                // Chunk extensions (";name=value") are allowed and ignored.
                const qsizetype extension = line.indexOf(';');
                const QByteArray hex = (extension < 0 ? line : line.left(extension)).trimmed();
                bool ok = false;
                const qulonglong size = hex.toULongLong(&ok, 16);
                // At most 8 hex digits keeps the size within 32 bits before the body total is
                // checked.
                if (!ok || hex.isEmpty() || hex.size() > 8)
                    return stop(Event::Malformed);
                if (size == 0) {
                    m_state = State::Trailer;
                } else if (qulonglong(m_bodyBytes) + size > qulonglong(kMaxBodyBytes)) {
                    return stop(Event::BodyTooLarge);
                } else {
                    m_bodyBytes += qsizetype(size);
                    m_remaining = qsizetype(size);
                    m_state = State::ChunkData;
                }
            }
            break;
        }
        case State::ChunkData: {
            // Chunk data is counted and skipped, not kept.
            const qsizetype take = std::min(m_remaining, bytes.size() - at);
            at += take;
            m_wireBytes += take;
            m_remaining -= take;
            if (m_remaining == 0)
                m_state = State::ChunkEnd;
            break;
        }
        case State::Upgraded:
        case State::Stopped:
            return;
        }
    }
}

} // namespace tonvara::cli
