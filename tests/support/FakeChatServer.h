#pragma once

// A local chat-completions server answering by hand, for the language-model tests.

#include <QByteArray>
#include <QHostAddress>
// A chat-completions server on the loopback interface for tests of the language-model client and its
// callers, and event-loop helpers for waiting on its answers.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace testchat {

// Runs the event loop until `done` holds; the deadline only keeps a broken build from hanging.
template <typename Pred> inline bool spinUntil(Pred done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Lets pending events run for a moment (for checking that something did NOT happen).
inline void settle() {
    QDeadlineTimer deadline(150);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

inline QByteArray chatReply(const QString& content) {
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    const QJsonObject choice{{"index", 0}, {"message", message}};
    return QJsonDocument(QJsonObject{{"choices", QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
}

// A chat-completions server on the loopback interface that answers HTTP/1.1 by hand.
class FakeServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        std::map<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    // Answers every request with this; nothing means the request is held until release().
    std::function<std::optional<Answer>(const Request&)> respond = [](const Request&) {
        return Answer{200, chatReply("Oh. You're back.")};
    };
    std::vector<Request> seen;
    int connections = 0;

    FakeServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(server_.serverPort()));
    }
    void release(const Answer& answer) {
        if (held_.empty()) return;
        QTcpSocket* socket = held_.front();
        held_.pop_front();
        send(socket, answer);
    }
    size_t held() const { return held_.size(); }
    // The oldest held request's connection, for answering it by hand.
    QTcpSocket* heldSocket() const { return held_.empty() ? nullptr : held_.front(); }

private:
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        Request request;
        const QList<QByteArray> head = buffer.left(end).split('\n');
        const QList<QByteArray> first = head.first().trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < head.size(); ++i) {
            const qsizetype colon = head[i].indexOf(':');
            if (colon > 0)
                request.headers[head[i].left(colon).trimmed().toLower()] = head[i].mid(colon + 1).trimmed();
        }
        const qsizetype length = request.headers["content-length"].toLongLong();
        if (buffer.size() < end + 4 + length) return;
        request.body = buffer.mid(end + 4, length);
        buffers_.erase(socket);
        seen.push_back(request);
        if (const auto answer = respond(request))
            send(socket, *answer);
        else
            held_.push_back(socket);
    }
    static void send(QTcpSocket* socket, const Answer& answer) {
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                      " X\r\nContent-Type: application/json\r\n" + "Content-Length: " +
                      QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    std::deque<QTcpSocket*> held_;
};

} // namespace testchat
