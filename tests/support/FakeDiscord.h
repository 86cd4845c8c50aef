#pragma once

// A stand-in for the Discord desktop client's local socket, for the presence tests.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testdiscord {

struct Frame {
    qint32 op;
    QJsonObject json;
};

inline int listenAt(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline QByteArray frameBytes(qint32 op, const QByteArray& payload,
                             std::optional<quint32> length = std::nullopt) {
    QByteArray out(8, '\0');
    qToLittleEndian<qint32>(op, out.data());
    qToLittleEndian<quint32>(length.value_or(quint32(payload.size())), out.data() + 4);
    return out + payload;
}

// A stand-in for the Discord desktop client: listens on a Unix socket on its own thread, records
// every frame and answers the handshake as told.
class FakeDiscord {
public:
    enum class Answer { ready, garbage, oversized, silent };

    FakeDiscord(const QString& path, Answer answer = Answer::ready)
        : answer_(answer)
        , listener_(listenAt(path)) {
        EXPECT_GE(listener_, 0) << "cannot listen at " << path.toStdString();
        thread_ = std::thread([this] { loop(); });
    }
    ~FakeDiscord() {
        stop_ = true;
        thread_.join();
        if (client_ >= 0) ::close(client_);
        if (listener_ >= 0) ::close(listener_);
    }

    std::vector<Frame> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    int connections() const { return connections_; }
    bool clientGone() const { return gone_; }
    // The listener thread counts a connection only once it has accepted it.
    bool waitConnections(int n, int ms = 5000) const {
        QDeadlineTimer deadline(ms);
        while (connections_ < n && !deadline.hasExpired())
            QThread::msleep(5);
        return connections_ >= n;
    }
    bool waitFrames(size_t n, int ms = 5000) {
        QDeadlineTimer deadline(ms);
        while (frames().size() < n && !deadline.hasExpired())
            QThread::msleep(5);
        return frames().size() >= n;
    }

private:
    void loop() {
        while (!stop_) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {client_, POLLIN, 0}};
            if (::poll(fds, client_ >= 0 ? 2 : 1, 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                if (client_ >= 0) ::close(client_);
                client_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                gone_ = false;
                ++connections_;
            }
            if (client_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) readFrame();
        }
    }
    void readFrame() {
        char header[8];
        if (::recv(client_, header, 8, MSG_WAITALL) != 8) {
            ::close(client_);
            client_ = -1;
            gone_ = true;
            return;
        }
        QByteArray body(qFromLittleEndian<quint32>(header + 4), '\0');
        ::recv(client_, body.data(), size_t(body.size()), MSG_WAITALL);
        const qint32 op = qFromLittleEndian<qint32>(header);
        {
            std::lock_guard lock(mutex_);
            frames_.push_back({op, QJsonDocument::fromJson(body).object()});
        }
        QByteArray reply;
        if (op == 0) {
            switch (answer_) {
            case Answer::ready:
                reply = frameBytes(1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})");
                break;
            case Answer::garbage:
                reply = "HTTP/1.1 400 READY? no\r\n\r\n";
                break;
            case Answer::oversized:
                reply = frameBytes(1, R"({"evt":"READY"})", 70000);
                break;
            case Answer::silent:
                break;
            }
        } else {
            reply = frameBytes(1, R"({"cmd":"SET_ACTIVITY","evt":null})");
        }
        if (!reply.isEmpty()) ::send(client_, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
    }

    Answer answer_;
    int listener_;
    int client_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<bool> gone_{false};
    std::mutex mutex_;
    std::vector<Frame> frames_;
    std::thread thread_;
};

} // namespace testdiscord
