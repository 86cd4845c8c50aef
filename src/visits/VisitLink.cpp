#include "visits/VisitLink.h"

#include "kit/Logging.h"

#include <QTcpSocket>
#include <QTimer>

VisitLink::Ptr VisitLink::overSocket(QTcpSocket* socket) {
    Ptr link(new VisitLink);
    link->socket_ = socket;
    link->attach();
    return link;
}

VisitLink::Ptr VisitLink::overClosures(std::function<void(const VisitMessage&)> send,
                                       std::function<void()> close) {
    Ptr link(new VisitLink);
    link->relaySend_ = std::move(send);
    link->relayClose_ = std::move(close);
    return link;
}

VisitLink::~VisitLink() {
    if (socket_) {
        socket_->disconnect();
        socket_->abort();
        socket_->deleteLater();
    }
    if (connectTimer_) connectTimer_->deleteLater();
}

void VisitLink::attach() {
    // Qt must not read ahead of us without bound: a peer sending a 10 MB line is stopped at our limits.
    socket_->setReadBufferSize(readBytes);
    std::weak_ptr<VisitLink> weak = weak_from_this();
    QObject::connect(socket_, &QTcpSocket::readyRead, socket_, [weak] {
        if (auto link = weak.lock()) link->readAvailable();
    });
    QObject::connect(socket_, &QTcpSocket::connected, socket_, [weak] {
        if (auto link = weak.lock()) {
            if (link->connectTimer_) link->connectTimer_->stop();
            link->flush();
        }
    });
    QObject::connect(socket_, &QTcpSocket::bytesWritten, socket_, [weak] {
        auto link = weak.lock();
        if (link && link->closeWhenSent_ && link->outbox_.isEmpty() && link->socket_->bytesToWrite() == 0)
            link->close();
    });
    QObject::connect(socket_, &QTcpSocket::errorOccurred, socket_,
                     [weak](QAbstractSocket::SocketError error) {
                         auto link = weak.lock();
                         if (!link || link->closed_) return;
                         if (error == QAbstractSocket::RemoteHostClosedError) return link->streamEnded();
                         qCInfo(logVisits) << "visit connection failed:" << link->socket_->errorString();
                         link->close();
                     });
    QObject::connect(socket_, &QTcpSocket::disconnected, socket_, [weak] {
        if (auto link = weak.lock()) link->streamEnded();
    });
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        connectTimer_ = new QTimer;
        connectTimer_->setSingleShot(true);
        QObject::connect(connectTimer_, &QTimer::timeout, connectTimer_, [weak] {
            auto link = weak.lock();
            if (!link || link->closed_) return;
            qCInfo(logVisits) << "visit connection not made in time";
            link->close();
        });
        connectTimer_->start(connectTimeoutMs);
    }
    // Bytes may already be waiting on an accepted connection.
    if (socket_->bytesAvailable() > 0)
        QTimer::singleShot(0, socket_, [weak] {
            if (auto link = weak.lock()) link->readAvailable();
        });
}

void VisitLink::send(const VisitMessage& message, bool thenClose) {
    if (closed_) return;
    const VisitMessage clean = message.cleaned().fitted();
    if (relaySend_) {
        auto keep = shared_from_this();
        relaySend_(clean);
        if (thenClose) finish();
        return;
    }
    if (!socket_) return;
    outbox_ += clean.encode() + '\n';
    if (thenClose) closeWhenSent_ = true;
    flush();
}

void VisitLink::flush() {
    if (closed_ || !socket_ || socket_->state() != QAbstractSocket::ConnectedState || outbox_.isEmpty())
        return;
    const QByteArray bytes = std::exchange(outbox_, QByteArray());
    if (socket_->write(bytes) < 0) {
        qCInfo(logVisits) << "could not send on a visit connection:" << socket_->errorString();
        close();
    }
}

void VisitLink::readAvailable() {
    if (closed_ || !socket_) return;
    auto keep = shared_from_this();
    while (!closed_) {
        const QByteArray chunk = socket_->read(readBytes);
        if (chunk.isEmpty()) break;
        buffer_ += chunk;
        takeLines();
        if (closed_) return;
        if (buffer_.size() > maxUnterminated) {
            qCInfo(logVisits) << "visit connection sent more than" << maxUnterminated
                              << "bytes without a line end";
            close();
            return;
        }
    }
}

void VisitLink::takeLines() {
    qsizetype end;
    while (!closed_ && (end = buffer_.indexOf('\n')) >= 0) {
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        const auto message = VisitMessage::decode(line);
        if (!message) continue;
        // Read afresh for every line: a callback may replace or clear it.
        if (auto handler = onMessage) handler(*message);
    }
}

void VisitLink::streamEnded() {
    if (closed_) return;
    auto keep = shared_from_this();
    // Whatever complete lines arrived before the end still count; a partial line does not.
    readAvailable();
    close();
}

void VisitLink::close() {
    if (closed_) return;
    auto keep = shared_from_this();
    if (socket_) {
        socket_->disconnect();
        socket_->abort();
    } else if (relayClose_) {
        auto closeRelay = std::exchange(relayClose_, nullptr);
        closeRelay();
    }
    finish();
}

void VisitLink::remoteClosed(std::optional<QString> why) {
    if (closed_) return;
    closeReason = std::move(why);
    finish();
}

void VisitLink::finish() {
    if (closed_) return;
    closed_ = true;
    if (connectTimer_) connectTimer_->stop();
    buffer_.clear();
    outbox_.clear();
    auto ended = std::exchange(onClosed, nullptr);
    onMessage = nullptr;
    if (ended) ended();
}
