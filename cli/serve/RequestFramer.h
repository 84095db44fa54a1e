// Follows the requests on one connection as their bytes arrive, before Qt's HTTP server reads
// them: where each head ends, where its body ends (by Content-Length or by its chunks), and
// whether a body grows beyond the limit. Qt 6.4's server takes a whole body in before any
// handler runs, so this is where a request is judged on its head and a body is bounded.
// Keeps only the head being read and a chunk-size line. Plain value type; one thread.
#pragma once

#include "AccessPolicy.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace tonvara::cli {

// A request head's request line and headers, as the gate reads them: the one head parser for
// the upgrade gate, the access checks on a head and the framing of its body.
struct RequestHead
{
    QByteArray method;
    QByteArray target;
    HeaderList headers;
};
// head: the bytes up to the blank line that ends it.
RequestHead parseRequestHead(QByteArrayView head);

class RequestFramer
{
  public:
    enum class Event
    {
        Head,         // a whole head arrived (given without its blank line)
        Complete,     // the request's body ended; the next bytes start another request
        BodyTooLarge, // its body is larger than the limit: 400
        Malformed     // not HTTP this server can frame: 400
    };
    // Returns false to stop: the connection is refused and nothing more is fed.
    using Handler = std::function<bool(Event event, QByteArrayView head)>;

    // True when the connection is between requests (or before its first).
    bool idle() const { return m_state == State::Head && m_head.isEmpty(); }
    // True after a head that asked for an upgrade: the bytes that follow are not HTTP.
    bool upgraded() const { return m_state == State::Upgraded; }

    void feed(QByteArrayView bytes, const Handler &handler);

  private:
    enum class State
    {
        Head,
        Body,      // m_remaining bytes of a Content-Length body
        ChunkSize, // the line that gives the next chunk's size
        ChunkData, // m_remaining bytes of a chunk
        ChunkEnd,  // the line break after a chunk
        Trailer,   // trailer lines until a blank one
        Upgraded,
        Stopped
    };
    // A head has ended: what follows it.
    bool startBody(const Handler &handler);
    bool takeLine(QByteArrayView bytes, qsizetype &at, QByteArray &line, bool &whole);

    State m_state = State::Head;
    QByteArray m_head;
    QByteArray m_line;
    qsizetype m_remaining = 0;
    qsizetype m_bodyBytes = 0; // of the chunked body so far, without its framing
    qsizetype m_wireBytes = 0; // of the chunked body so far, with it
};

} // namespace tonvara::cli
