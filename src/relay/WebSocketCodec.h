#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

// The server side of the WebSocket protocol as bytes in and bytes out, without sockets: the opening
// handshake and the frames clients send (always masked). Network input throughout: every length is
// checked before it is trusted, and buffers hold only what is still pending.
namespace WebSocketCodec {

// Close codes this side sends.
enum CloseCode : quint16 {
    closeNormal = 1000,
    closeGoingAway = 1001,
    closeProtocolError = 1002,
    closeNoStatus = 1005, // received only: a close frame without a code
    closeBadData = 1007,  // text that is not UTF-8
    closePolicy = 1008,
    closeTooBig = 1009,
};

// A request head larger than this is refused rather than buffered further.
constexpr qsizetype maxHeadBytes = 8192;

struct Request {
    QByteArray path; // without the query
    QByteArray key;  // Sec-WebSocket-Key as sent
    // Every header line, names in lower case, values trimmed.
    QList<std::pair<QByteArray, QByteArray>> headers;

    // The first value of a header; `name` in lower case.
    QByteArray header(const QByteArray& name) const;
};

struct Head {
    enum class Status { incomplete, ok, bad, wrongVersion, tooLarge };
    Status status = Status::incomplete;
    Request request;
    qsizetype length = 0; // bytes of the head, up to and including the blank line
};

// Reads an upgrade request from the start of `bytes`.
Head parseHead(const QByteArray& bytes);

// The line of the PROXY protocol (version 1) that a load balancer sends ahead of the client's bytes, so
// that the server learns the client's address: "PROXY TCP4 SOURCE DESTINATION SPORT DPORT\r\n" (TCP6
// alike), or "PROXY UNKNOWN ...\r\n" when the balancer does not know it.
struct ProxyLine {
    enum class Status { incomplete, ok, bad };
    // A line is never longer than this, its end included.
    static constexpr qsizetype maxBytes = 107;
    Status status = Status::incomplete;
    QByteArray source;    // the client's address as text, empty for UNKNOWN
    qsizetype length = 0; // bytes of the line with its end
};
// Reads a PROXY line from the start of `bytes`.
ProxyLine parseProxyLine(const QByteArray& bytes);
// The answer to a good request, and to a bad one (then the connection is closed).
QByteArray acceptResponse(const QByteArray& key);
QByteArray refusalResponse(Head::Status status);
// Sec-WebSocket-Accept for a client's key.
QByteArray acceptKey(const QByteArray& key);

// True when `bytes` are well-formed UTF-8 (no overlong forms, surrogates or points past U+10FFFF).
bool isUtf8(const QByteArray& bytes);

// One unmasked server frame.
QByteArray frame(quint8 opcode, const QByteArray& payload);
QByteArray textFrame(const QByteArray& utf8);
QByteArray closeFrame(quint16 code, const QByteArray& reason = {});

namespace Opcode {
constexpr quint8 continuation = 0x0, text = 0x1, binary = 0x2, close = 0x8, ping = 0x9, pong = 0xA;
}

// What a client's frames come to.
struct Event {
    enum class Kind {
        text,      // a whole text message within the limit, valid UTF-8
        binary,    // a whole binary message within the limit
        oversized, // a whole message over the limit, skipped unread
        ping,
        pong,
        close, // the client closes: code (closeNoStatus without one) and reason
        fail,  // a protocol fault: close with `code`; nothing more is read
    };
    Kind kind;
    QByteArray payload;
    quint16 code = 0;
};

// Decodes the frames of one connection as they arrive, in pieces of any size. Messages (fragmented or
// not) up to `messageLimit` bytes are delivered whole; longer ones are skipped as they stream by and
// reported as oversized; past `closeLimit` the connection fails with closeTooBig. After a close or a
// failure, input is ignored.
class FrameReader {
public:
    explicit FrameReader(qsizetype messageLimit, qint64 closeLimit = qint64(1) << 20)
        : messageLimit_(messageLimit)
        , closeLimit_(closeLimit) {}

    std::vector<Event> feed(const char* data, qsizetype size);
    bool finished() const { return finished_; }
    // Bytes held for a frame or message not yet whole.
    qsizetype pendingBytes() const { return headSize_ + message_.size() + control_.size(); }

private:
    int headNeeded() const;
    // Takes the whole header in head_.
    void startFrame(std::vector<Event>& out);
    void frameDone(std::vector<Event>& out);
    void fail(std::vector<Event>& out, quint16 code);

    qsizetype messageLimit_;
    qint64 closeLimit_;
    bool finished_ = false;

    quint8 head_[14] = {}; // a frame header not yet whole
    int headSize_ = 0;
    bool inFrame_ = false;
    bool fin_ = false;
    quint8 opcode_ = 0;
    quint8 mask_[4] = {};
    qint64 frameLeft_ = 0; // payload bytes of the current frame not yet read
    qint64 frameRead_ = 0; // payload bytes of the current frame read (for the mask's phase)

    // The data message in progress.
    bool inMessage_ = false;
    quint8 messageOpcode_ = 0;
    qint64 messageSize_ = 0;
    bool skipping_ = false;
    QByteArray message_;
    QByteArray control_; // the current control frame's payload
};

} // namespace WebSocketCodec
