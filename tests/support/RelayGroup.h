#pragma once

// Several of our relay processes behind the session's HAProxy, sharing its Redis and PostgreSQL servers
// (scripts/cluster-session), as a relay for many users runs. Processes sit in fixed slots, one port each,
// which HAProxy knows; installs reach them only through HAProxy (the processes expect its PROXY line).
// Outside such a session a group fails its test with the reason.

#include "support/RelayMember.h"

#include <QJsonArray>
#include <QLocalSocket>
#include <memory>
#include <vector>

namespace relaytest {

class RelayGroup {
public:
    static bool inSession() { return !qEnvironmentVariableIsEmpty("PEMMET_TEST_REDIS"); }

    // Starts `count` processes on a fresh database and an empty Redis, and waits until HAProxy sees them.
    explicit RelayGroup(int count, QStringList extra = {})
        : extra_(std::move(extra)) {
        if (!inSession() || pgOptions().isEmpty()) {
            ADD_FAILURE()
                << "needs the servers of scripts/cluster-session (PEMMET_TEST_REDIS, PEMMET_TEST_PG)";
            return;
        }
        for (const QString& p :
             qEnvironmentVariable("PEMMET_TEST_RELAY_PORTS").split(',', Qt::SkipEmptyParts)) {
            ports_.push_back(p.toUShort());
            members_.push_back(std::make_unique<RelayMember>());
        }
        if (int(ports_.size()) < count) {
            ADD_FAILURE() << "the session has ports for " << ports_.size() << " relay processes, not "
                          << count;
            return;
        }
        EXPECT_TRUE(redis("FLUSHALL").startsWith("+OK")) << "cannot empty the session's Redis";
        database_ = makePgDatabase();
        for (int slot = 0; slot < count; ++slot)
            start(slot);
        EXPECT_TRUE(waitForProxy()) << "HAProxy did not see the relay processes";
    }

    int size() const { return int(members_.size()); }
    RelayMember& member(int slot) { return *members_[slot]; }
    void start(int slot) { members_[slot]->start(ports_[slot], arguments()); }
    int stop(int slot) { return members_[slot]->stop(); }
    void kill(int slot) { members_[slot]->kill(); }

    // Through HAProxy, which picks the process.
    QString url() const {
        return QStringLiteral("ws://127.0.0.1:%1/ws").arg(qEnvironmentVariable("PEMMET_TEST_PROXY"));
    }
    // Through HAProxy to the process in `slot`.
    QString url(int slot) const {
        return QStringLiteral("ws://127.0.0.1:%1/ws")
            .arg(qEnvironmentVariable("PEMMET_TEST_PROXY_PORTS").split(',').value(slot));
    }
    quint16 proxyPort() const { return qEnvironmentVariable("PEMMET_TEST_PROXY").toUShort(); }

    // Waits until HAProxy's health checks see exactly the running processes up.
    bool waitForProxy(int ms = 8000) {
        return spinUntil(
            [this] {
                const QStringList up = proxyUp();
                for (int slot = 0; slot < size(); ++slot) {
                    if (up.contains(QStringLiteral("relay%1").arg(slot + 1)) != members_[slot]->running())
                        return false;
                }
                return true;
            },
            ms);
    }

    // The slot of the process an install of this account is connected to; -1 when none is.
    int slotOf(const QString& code) {
        for (int slot = 0; slot < size(); ++slot) {
            if (!members_[slot]->running()) continue;
            for (const QJsonValue& v : members_[slot]->control({{"cmd", "dump"}}).value("online").toArray()) {
                if (v.toObject().value("code").toString() == code) return slot;
            }
        }
        return -1;
    }

    // Waits until every process has heard all that the others told before: first each one's own news
    // is out, then each has heard the others'.
    bool settle() {
        for (int round = 0; round < 2; ++round) {
            for (auto& m : members_) {
                if (m->running() && m->control({{"cmd", "sync"}}).value("ok") != QJsonValue(true))
                    return false;
            }
        }
        return true;
    }

    // One command to the session's Redis, inline; its answer's first line.
    static QByteArray redis(const QByteArray& command) {
        const QString address = qEnvironmentVariable("PEMMET_TEST_REDIS");
        QTcpSocket socket;
        socket.connectToHost(address.section(':', 0, 0), address.section(':', 1).toUShort());
        if (!socket.waitForConnected(3000)) return {};
        socket.write(command + "\r\n");
        QDeadlineTimer deadline(3000);
        while (!socket.canReadLine() && !deadline.hasExpired())
            socket.waitForReadyRead(100);
        return socket.readLine().trimmed();
    }

private:
    QStringList arguments() const {
        return QStringList{
                   "--db-driver",     "QPSQL",     "--db",    database_,
                   "--db-options",    pgOptions(), "--redis", qEnvironmentVariable("PEMMET_TEST_REDIS"),
                   "--proxy-protocol"} +
               extra_;
    }

    // The relay processes HAProxy's checks see up ("relay1", ...).
    QStringList proxyUp() const {
        QLocalSocket admin;
        admin.connectToServer(qEnvironmentVariable("PEMMET_TEST_PROXY_ADMIN"));
        if (!admin.waitForConnected(2000)) return {};
        admin.write("show stat\n");
        QByteArray all;
        while (admin.waitForReadyRead(1000))
            all += admin.readAll();
        all += admin.readAll();
        QStringList up;
        for (const QByteArray& line : all.split('\n')) {
            const QList<QByteArray> fields = line.split(',');
            // pxname, svname, ... status is the 18th field.
            if (fields.size() > 17 && fields[0] == "relays" && fields[17] == "UP")
                up << QString::fromLatin1(fields[1]);
        }
        return up;
    }

    QStringList extra_;
    QString database_;
    std::vector<quint16> ports_;
    std::vector<std::unique_ptr<RelayMember>> members_;
};

} // namespace relaytest
