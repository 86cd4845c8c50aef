#pragma once

// Our real relay server for tests: started on loopback with a database in a temporary folder, stopped
// with SIGTERM when the test is done. WireClient speaks to it as an install would, frame by frame.
// Under scripts/pg-session (PEMMET_TEST_PG set) its store is a new database on that PostgreSQL server;
// under scripts/cluster-session (PEMMET_TEST_REDIS set too) it is two processes behind HAProxy sharing
// Redis and that database, so that the same tests hold for a relay of many processes.

#include "support/RelayGroup.h"
#include "support/RelayMember.h"
#include "visits/RelayWire.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QWebSocket>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace relaytest {

class RelayProcess {
public:
    // Starts the server; a test that cannot start it fails with the reason.
    explicit RelayProcess(QStringList extra = {}) {
        if (RelayGroup::inSession()) {
            group_ = std::make_unique<RelayGroup>(groupSize, std::move(extra));
            // Each process hears of the others' installs a moment after they said something: a test
            // that waits for its install to be answered waits for that too.
            afterSettle() = [group = group_.get()] { EXPECT_TRUE(group->settle()); };
            return;
        }
        if (!pgOptions().isEmpty()) pgDatabase_ = makePgDatabase();
        start(0, std::move(extra));
    }
    ~RelayProcess() {
        stop();
        if (group_) afterSettle() = nullptr;
    }

    // Port 0 takes any free port.
    void start(quint16 port = 0, QStringList extra = {}) {
        if (group_) {
            for (int slot = 0; slot < groupSize; ++slot)
                group_->start(slot);
            EXPECT_TRUE(group_->waitForProxy());
            return;
        }
        extra_ = extra.isEmpty() ? extra_ : extra;
        QStringList store{"--db", dbFile()};
        if (!pgDatabase_.isEmpty())
            store = QStringList{"--db-driver", "QPSQL", "--db", pgDatabase_, "--db-options", pgOptions()};
        one_.start(port, store + extra_);
    }

    // SIGTERM and wait; answers the exit status (-1 when it did not stop by itself).
    int stop() {
        if (!group_) return one_.stop();
        int status = 0;
        for (int slot = 0; slot < groupSize; ++slot)
            if (const int s = group_->stop(slot); s != 0) status = s;
        return status;
    }

    QString dbFile() const { return dir_.path() + "/relay.sqlite"; }
    quint16 port() const { return group_ ? group_->proxyPort() : one_.port(); }
    QString url(const QString& scheme = "ws") const {
        return QStringLiteral("%1://127.0.0.1:%2/ws").arg(scheme).arg(port());
    }

    // One command on the control port, and its answer; with several processes, the dump of them all.
    QJsonObject control(const QJsonObject& command) {
        if (!group_) return one_.control(command);
        if (command.value("cmd").toString() != QLatin1String("dump")) {
            EXPECT_TRUE(group_->settle());
            return group_->member(0).control(command);
        }
        QJsonObject all{{"connections", 0}, {"sessions", 0}};
        QJsonArray online;
        for (int slot = 0; slot < groupSize; ++slot) {
            const QJsonObject d = group_->member(slot).control(command);
            all["connections"] = all["connections"].toInt() + d.value("connections").toInt();
            // A visit between two processes is a session on each.
            all["sessions"] = all["sessions"].toInt() + d.value("sessions").toInt();
            for (const QJsonValue& v : d.value("online").toArray())
                online.append(v);
        }
        all["online"] = online;
        return all;
    }

private:
    static constexpr int groupSize = 2;

    QTemporaryDir dir_;
    QString pgDatabase_;
    QStringList extra_;
    RelayMember one_;
    std::unique_ptr<RelayGroup> group_;
};

// A bare install on the wire: sends frames as given and keeps every frame it receives.
class WireClient {
public:
    // `from`, when given, is the address a proxy in front would report (X-Forwarded-For): the server
    // believes it of connections from loopback.
    WireClient(const QString& url, QString id = QUuid::createUuid().toString(QUuid::WithoutBraces),
               QString key = QString(40, u'k'), const QByteArray& from = {})
        : id_(std::move(id))
        , key_(std::move(key)) {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { frames_.push_back(text); });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed_ = true; });
        // Tests make their own certificates: trust them, as an install trusts a real one.
        QObject::connect(&socket_, &QWebSocket::sslErrors,
                         [this](const QList<QSslError>&) { socket_.ignoreSslErrors(); });
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader(RelayWire::idHeader, id_.toUtf8());
        request.setRawHeader(RelayWire::keyHeader, key_.toUtf8());
        if (!from.isEmpty()) request.setRawHeader("X-Forwarded-For", from);
        socket_.open(request);
    }

    // Waits for the handshake and the welcome; answers the welcome (empty when none came).
    QJsonObject welcome() { return next("welcome"); }

    void send(const QJsonObject& message) { socket_.sendTextMessage(RelayWire::writeFrame(message)); }
    void sendRaw(const QString& text) { socket_.sendTextMessage(text); }

    // The next received message of kind `t`, skipping others (kept for later); empty on time-out.
    QJsonObject next(const QString& t, int ms = 5000) {
        QJsonObject found;
        spinUntil(
            [&] {
                for (auto it = frames_.begin(); it != frames_.end(); ++it) {
                    const auto o = RelayWire::readFrame(*it);
                    if (o && o->value("t").toString() == t) {
                        found = *o;
                        frames_.erase(it);
                        return true;
                    }
                }
                return closed_;
            },
            ms);
        return found;
    }
    // True when a message of kind `t` arrives within `ms`.
    bool gets(const QString& t, int ms) { return !next(t, ms).isEmpty(); }
    bool hasRaw(const QString& text) {
        for (auto it = frames_.begin(); it != frames_.end(); ++it) {
            if (*it == text) {
                frames_.erase(it);
                return true;
            }
        }
        return false;
    }

    // Waits until the server has handled everything sent so far (it answers frames in order).
    bool settle() {
        sendRaw("ping");
        const bool answered = spinUntil([this] { return hasRaw("pong"); });
        if (answered && afterSettle()) afterSettle()();
        return answered;
    }

    bool closed() const { return closed_; }
    bool waitClosed(int ms = 5000) {
        return spinUntil([this] { return closed_; }, ms);
    }
    QWebSocketProtocol::CloseCode closeCode() const { return socket_.closeCode(); }
    QString closeReason() const { return socket_.closeReason(); }
    QString id() const { return id_; }
    QString key() const { return key_; }

private:
    QString id_;
    QString key_;
    QWebSocket socket_;
    std::deque<QString> frames_;
    bool closed_ = false;
};

} // namespace relaytest
