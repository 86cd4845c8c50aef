#include "relay/WebSocketCodec.h"

#include <QCryptographicHash>
#include <algorithm>
#include <arpa/inet.h>

namespace WebSocketCodec {

namespace {

// True when the comma-separated header value lists `token` (case-insensitive).
bool lists(const QByteArray& value, const char* token) {
    const auto parts = value.split(',');
    return std::any_of(parts.begin(), parts.end(),
                       [&](const QByteArray& part) { return part.trimmed().toLower() == token; });
}

bool sendableCloseCode(quint16 code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

} // namespace

bool isUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t point = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (n - i < length) return false;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            point = (point << 6) | (p[i + k] & 0x3F);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if (length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) return false;
        if (length == 4 && (point < 0x10000 || point > 0x10FFFF)) return false;
        i += length;
    }
    return true;
}

QByteArray Request::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers) {
        if (n == name) return v;
    }
    return {};
}

ProxyLine parseProxyLine(const QByteArray& bytes) {
    ProxyLine line;
    const qsizetype end = bytes.indexOf("\r\n");
    const QByteArray start = bytes.left(6);
    if (!QByteArray("PROXY ").startsWith(start) || end > ProxyLine::maxBytes - 2 ||
        (end < 0 && bytes.size() >= ProxyLine::maxBytes)) {
        line.status = ProxyLine::Status::bad;
        return line;
    }
    if (end < 0) return line;
    const QList<QByteArray> words = bytes.left(end).split(' ');
    line.length = end + 2;
    if (words.value(1) == "UNKNOWN") {
        line.status = ProxyLine::Status::ok;
        return line;
    }
    const bool v4 = words.value(1) == "TCP4";
    if (words.size() != 6 || (!v4 && words.value(1) != "TCP6")) {
        line.status = ProxyLine::Status::bad;
        return line;
    }
    unsigned char address[16];
    const QByteArray& source = words[2];
    const bool valid = inet_pton(v4 ? AF_INET : AF_INET6, source.constData(), address) == 1;
    line.status = valid ? ProxyLine::Status::ok : ProxyLine::Status::bad;
    if (valid) line.source = source;
    return line;
}

Head parseHead(const QByteArray& bytes) {
    Head head;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0 || end + 4 > maxHeadBytes) {
        if (end >= 0 || bytes.size() > maxHeadBytes) head.status = Head::Status::tooLarge;
        return head;
    }
    head.length = end + 4;
    head.status = Head::Status::bad;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || first[0] != "GET" || first[2] != "HTTP/1.1" || !first[1].startsWith('/'))
        return head;
    Request& r = head.request;
    r.path = first[1].left(first[1].indexOf('?') < 0 ? first[1].size() : first[1].indexOf('?'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) return head;
        r.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    if (!lists(r.header("upgrade"), "websocket") || !lists(r.header("connection"), "upgrade")) return head;
    r.key = r.header("sec-websocket-key");
    const auto decoded = QByteArray::fromBase64Encoding(r.key, QByteArray::Base64Encoding |
                                                                   QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 16) return head;
    if (r.header("sec-websocket-version") != "13") {
        head.status = Head::Status::wrongVersion;
        return head;
    }
    head.status = Head::Status::ok;
    return head;
}

QByteArray acceptKey(const QByteArray& key) {
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
        .toBase64();
}

QByteArray acceptResponse(const QByteArray& key) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           acceptKey(key) + "\r\n\r\n";
}

QByteArray refusalResponse(Head::Status status) {
    switch (status) {
    case Head::Status::wrongVersion:
        return "HTTP/1.1 426 Upgrade Required\r\nSec-WebSocket-Version: 13\r\nConnection: close\r\n"
               "Content-Length: 0\r\n\r\n";
    case Head::Status::tooLarge:
        return "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: "
               "0\r\n\r\n";
    default:
        return "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    }
}

QByteArray frame(quint8 opcode, const QByteArray& payload) {
    QByteArray out;
    const qsizetype n = payload.size();
    out.reserve(n + 10);
    out.append(char(0x80 | opcode));
    if (n < 126) {
        out.append(char(n));
    } else if (n <= 0xFFFF) {
        out.append(char(126));
        out.append(char(n >> 8));
        out.append(char(n & 0xFF));
    } else {
        out.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(char((quint64(n) >> shift) & 0xFF));
    }
    out.append(payload);
    return out;
}

QByteArray textFrame(const QByteArray& utf8) {
    return frame(Opcode::text, utf8);
}

QByteArray closeFrame(quint16 code, const QByteArray& reason) {
    QByteArray payload;
    payload.append(char(code >> 8));
    payload.append(char(code & 0xFF));
    payload.append(reason.left(123)); // a control frame carries at most 125 bytes
    return frame(Opcode::close, payload);
}

int FrameReader::headNeeded() const {
    if (headSize_ < 2) return 2;
    const int length = head_[1] & 0x7F;
    return 2 + (length == 126 ? 2 : length == 127 ? 8 : 0) + 4;
}

std::vector<Event> FrameReader::feed(const char* data, qsizetype size) {
    std::vector<Event> out;
    qsizetype pos = 0;
    while (pos < size && !finished_) {
        if (!inFrame_) {
            while (headSize_ < headNeeded() && pos < size)
                head_[headSize_++] = quint8(data[pos++]);
            if (headSize_ < headNeeded()) break;
            startFrame(out);
            continue;
        }
        const qsizetype n = qsizetype(std::min<qint64>(frameLeft_, size - pos));
        const bool control = opcode_ & 0x8;
        QByteArray* into = control ? &control_ : skipping_ ? nullptr : &message_;
        if (into) {
            const qsizetype at = into->size();
            into->resize(at + n);
            char* dst = into->data() + at;
            for (qsizetype i = 0; i < n; ++i)
                dst[i] = char(data[pos + i] ^ mask_[(frameRead_ + i) & 3]);
        }
        pos += n;
        frameRead_ += n;
        frameLeft_ -= n;
        if (frameLeft_ == 0) frameDone(out);
    }
    return out;
}

void FrameReader::startFrame(std::vector<Event>& out) {
    const quint8 b0 = head_[0], b1 = head_[1];
    fin_ = b0 & 0x80;
    opcode_ = b0 & 0x0F;
    const bool control = opcode_ & 0x8;
    // No extensions were agreed, so the reserved bits stay clear; a client must mask every frame.
    if ((b0 & 0x70) || !(b1 & 0x80)) return fail(out, closeProtocolError);
    qint64 length = b1 & 0x7F;
    int at = 2;
    if (length == 126) {
        length = (qint64(head_[2]) << 8) | head_[3];
        at = 4;
    } else if (length == 127) {
        if (head_[2] & 0x80) return fail(out, closeProtocolError);
        length = 0;
        for (int i = 2; i < 10; ++i)
            length = (length << 8) | head_[i];
        at = 10;
    }
    std::copy(head_ + at, head_ + at + 4, mask_);
    headSize_ = 0;

    if (control) {
        if (opcode_ != Opcode::close && opcode_ != Opcode::ping && opcode_ != Opcode::pong)
            return fail(out, closeProtocolError);
        if (!fin_ || length > 125) return fail(out, closeProtocolError);
    } else if (opcode_ == Opcode::continuation) {
        if (!inMessage_) return fail(out, closeProtocolError);
    } else if (opcode_ == Opcode::text || opcode_ == Opcode::binary) {
        if (inMessage_) return fail(out, closeProtocolError);
        inMessage_ = true;
        messageOpcode_ = opcode_;
        messageSize_ = 0;
        skipping_ = false;
    } else {
        return fail(out, closeProtocolError);
    }
    if (!control) {
        if (length > closeLimit_ - messageSize_) return fail(out, closeTooBig);
        messageSize_ += length;
        if (messageSize_ > messageLimit_ && !skipping_) {
            skipping_ = true;
            message_ = QByteArray();
        }
    }
    inFrame_ = true;
    frameLeft_ = length;
    frameRead_ = 0;
    if (length == 0) frameDone(out);
}

void FrameReader::frameDone(std::vector<Event>& out) {
    inFrame_ = false;
    if (opcode_ & 0x8) {
        QByteArray payload = std::exchange(control_, QByteArray());
        if (opcode_ == Opcode::ping) return out.push_back({Event::Kind::ping, payload});
        if (opcode_ == Opcode::pong) return out.push_back({Event::Kind::pong, payload});
        if (payload.isEmpty()) {
            out.push_back({Event::Kind::close, {}, closeNoStatus});
        } else {
            if (payload.size() < 2) return fail(out, closeProtocolError);
            const quint16 code = quint16((quint8(payload[0]) << 8) | quint8(payload[1]));
            if (!sendableCloseCode(code)) return fail(out, closeProtocolError);
            const QByteArray reason = payload.mid(2);
            if (!isUtf8(reason)) return fail(out, closeBadData);
            out.push_back({Event::Kind::close, reason, code});
        }
        finished_ = true;
        message_ = QByteArray();
        return;
    }
    if (!fin_) return;
    inMessage_ = false;
    QByteArray payload = std::exchange(message_, QByteArray());
    if (skipping_) return out.push_back({Event::Kind::oversized, {}});
    if (messageOpcode_ == Opcode::binary) return out.push_back({Event::Kind::binary, payload});
    if (!isUtf8(payload)) return fail(out, closeBadData);
    out.push_back({Event::Kind::text, payload});
}

void FrameReader::fail(std::vector<Event>& out, quint16 code) {
    out.push_back({Event::Kind::fail, {}, code});
    finished_ = true;
    message_ = QByteArray();
    control_ = QByteArray();
    inFrame_ = false;
    headSize_ = 0;
}

} // namespace WebSocketCodec
