#include "relay/PlainConnection.h"

#include "relay/PlainListener.h"
#include "visits/RelayWire.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace WebSocketCodec;

// How long a client may take over its upgrade request, and over answering our close frame.
constexpr qint64 handshakeMs = 10'000;
constexpr qint64 closingMs = 5'000;
// An install that does not read what it is sent is dropped rather than buffered for: the kernel holds a
// fixed amount for it (rather than growing its buffer to megabytes), and beyond that two of the largest
// frames may wait here, no more. A flood of installs that never read so stays small.
constexpr int kernelSendBytes = 64 << 10;
constexpr qsizetype maxOutBytes = 64 << 10;
// Reads per wake-up, so that one busy install cannot starve the others.
constexpr int readsPerWake = 8;

// One buffer for every read: the loop runs on one thread and consumes each read before the next.
char readBuffer[64 * 1024];

} // namespace

PlainConnection::PlainConnection(int fd, PlainListener& listener)
    : fd_(fd)
    , listener_(listener)
    , reader_(fd, QSocketNotifier::Read)
    , frames_(RelayWire::maxFrameBytes) {
    connect(&reader_, &QSocketNotifier::activated, this, &PlainConnection::readable);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &kernelSendBytes, sizeof kernelSendBytes);
    deadlineMs_ = listener_.nowMs() + handshakeMs;
    listener_.watch(this);
}

PlainConnection::~PlainConnection() {
    drop();
}

void PlainConnection::drop() {
    if (fd_ < 0) return;
    reader_.setEnabled(false);
    writer_.reset();
    ::close(std::exchange(fd_, -1));
    state_ = State::shut;
    listener_.forget(this);
}

void PlainConnection::shut() {
    drop();
    deleteLater();
}

void PlainConnection::peerGone() {
    const bool wasOpen = state_ == State::open;
    shut();
    if (wasOpen && onGone) onGone();
}

void PlainConnection::readable() {
    for (int i = 0; i < readsPerWake && fd_ >= 0; ++i) {
        const ssize_t n = ::recv(fd_, readBuffer, sizeof readBuffer, 0);
        if (n > 0) {
            consume(readBuffer, n);
            if (n < qsizetype(sizeof readBuffer)) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        return peerGone(); // end of stream or a socket error
    }
}

void PlainConnection::consume(const char* data, qsizetype size) {
    switch (state_) {
    case State::handshake:
        head_.append(data, size);
        return upgrade();
    case State::open:
    case State::closing:
        return frames(data, size);
    case State::flushing:
    case State::shut:
        return; // nothing more is read from an install we are done with
    }
}

QHostAddress PlainConnection::peerAddress() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    QHostAddress peer;
    peer.setAddress(reinterpret_cast<const sockaddr*>(&address));
    return peer;
}

void PlainConnection::upgrade() {
    qsizetype skip = 0;
    QHostAddress address;
    if (listener_.proxied()) {
        const ProxyLine line = parseProxyLine(head_);
        if (line.status == ProxyLine::Status::incomplete) return;
        // Not from the balancer (a health check, or someone going round it).
        if (line.status == ProxyLine::Status::bad) return abort();
        skip = line.length;
        address = QHostAddress(QString::fromLatin1(line.source));
    } else {
        address = peerAddress();
    }
    const Head head = parseHead(skip ? head_.mid(skip) : head_);
    if (head.status == Head::Status::incomplete) return;
    if (head.status != Head::Status::ok) {
        head_ = QByteArray();
        write(refusalResponse(head.status));
        return finish();
    }
    const QByteArray rest = head_.mid(skip + head.length);
    head_ = QByteArray();
    state_ = State::open;
    deadlineMs_ = -1;
    listener_.unwatch(this);
    write(acceptResponse(head.request.key));
    const Request& r = head.request;
    const RelayListener::Upgrade upgrade{
        QString::fromUtf8(r.path), r.header(QByteArray(RelayWire::idHeader).toLower()),
        r.header(QByteArray(RelayWire::keyHeader).toLower()), address, r.header("x-forwarded-for")};
    if (listener_.onConnection)
        listener_.onConnection(this, upgrade);
    else
        abort();
    if (!rest.isEmpty() && state_ == State::open) frames(rest.constData(), rest.size());
}

void PlainConnection::frames(const char* data, qsizetype size) {
    for (Event& e : frames_.feed(data, size)) {
        if (state_ == State::closing) {
            // After our close frame only the install's close matters.
            if (e.kind == Event::Kind::close || e.kind == Event::Kind::fail) return finish();
            continue;
        }
        if (state_ != State::open) return;
        switch (e.kind) {
        case Event::Kind::text:
            if (onText) onText(QString::fromUtf8(e.payload));
            break;
        case Event::Kind::oversized:
            if (onOversized) onOversized();
            break;
        case Event::Kind::ping:
            write(frame(Opcode::pong, e.payload));
            [[fallthrough]];
        case Event::Kind::binary:
        case Event::Kind::pong:
            if (onAlive) onAlive();
            break;
        case Event::Kind::close:
        case Event::Kind::fail: {
            // Answer a close with its own code, a fault with ours; then the install is gone.
            const bool echo = e.kind == Event::Kind::close;
            write(echo && e.code == closeNoStatus ? frame(Opcode::close, {}) : closeFrame(e.code));
            finish();
            if (onGone) onGone();
            return;
        }
        }
    }
}

void PlainConnection::sendText(const QString& text) {
    if (state_ == State::open) write(textFrame(text.toUtf8()));
}

void PlainConnection::close(quint16 code, const QByteArray& reason) {
    if (state_ != State::open) return;
    write(closeFrame(code, reason));
    if (state_ != State::open) return; // the write failed and shut the socket
    state_ = State::closing;
    deadlineMs_ = listener_.nowMs() + closingMs;
    listener_.watch(this);
}

void PlainConnection::abort() {
    if (state_ != State::shut) shut();
}

qsizetype PlainConnection::sendSome(const char* data, qsizetype size) {
    qsizetype sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd_, data + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        else
            return -1;
    }
    return sent;
}

void PlainConnection::write(const QByteArray& bytes) {
    if (fd_ < 0 || broken_ || bytes.isEmpty()) return;
    if (out_.isEmpty()) {
        const qsizetype sent = sendSome(bytes.constData(), bytes.size());
        if (sent < 0) return failLater();
        if (sent == bytes.size()) return;
        out_ = bytes.mid(sent);
    } else {
        if (out_.size() + bytes.size() > maxOutBytes) return failLater();
        out_.append(bytes);
    }
    if (!writer_) {
        writer_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
        connect(writer_.get(), &QSocketNotifier::activated, this, &PlainConnection::writable);
    }
    writer_->setEnabled(true);
}

void PlainConnection::writable() {
    const qsizetype sent = sendSome(out_.constData(), out_.size());
    if (sent < 0) return peerGone();
    out_.remove(0, sent);
    if (!out_.isEmpty()) return;
    out_ = QByteArray(); // give the memory back
    writer_->setEnabled(false);
    if (state_ == State::flushing) shut();
}

void PlainConnection::failLater() {
    // Sends happen inside the server's own work on other installs: the news that this one is gone
    // waits for the event loop rather than changing the server's records under it.
    broken_ = true;
    out_ = QByteArray();
    if (writer_) writer_->setEnabled(false);
    QMetaObject::invokeMethod(this, &PlainConnection::peerGone, Qt::QueuedConnection);
}

void PlainConnection::finish() {
    if (state_ == State::shut) return;
    if (out_.isEmpty() || broken_) return shut();
    state_ = State::flushing;
    deadlineMs_ = listener_.nowMs() + closingMs;
    listener_.watch(this);
}
