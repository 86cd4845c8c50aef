#pragma once

// One pemmet-relay process for tests, and the helpers every relay test shares: running the event loop
// until something holds, and a fresh database on the session's PostgreSQL server.

#include "visits/RelayWire.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTcpSocket>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

namespace relaytest {

// Runs the event loop until `done` holds or `ms` pass; answers `done`.
inline bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void spinFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs after a WireClient's frames have been answered; with several relay processes, until the others
// have heard of them too (set by RelayProcess).
inline std::function<void()>& afterSettle() {
    static std::function<void()> hook;
    return hook;
}

// The session's PostgreSQL (scripts/pg-session), as Qt's connect options; empty outside one.
inline QString pgOptions() {
    return qEnvironmentVariable("PEMMET_TEST_PG");
}

// A fresh, empty database on the session's PostgreSQL; its name.
inline QString makePgDatabase() {
    const QString name = "relay_" + QUuid::createUuid().toString(QUuid::Id128).left(16);
    const QString connection = "make-" + name;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connection);
        db.setDatabaseName("postgres");
        db.setConnectOptions(pgOptions());
        if (!db.open()) {
            ADD_FAILURE() << "cannot reach the PostgreSQL server: " << db.lastError().text().toStdString();
        } else if (QSqlQuery q(db); !q.exec("CREATE DATABASE " + name)) {
            ADD_FAILURE() << "cannot make a database: " << q.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return name;
}

// One pemmet-relay process on loopback with a control port; stopped with SIGTERM when done.
class RelayMember {
public:
    RelayMember() = default;
    ~RelayMember() { stop(); }
    RelayMember(const RelayMember&) = delete;
    RelayMember& operator=(const RelayMember&) = delete;

    // Starts it with these arguments besides --listen and --control; a test that cannot start it fails
    // with the reason. Port 0 takes any free port.
    void start(quint16 port, const QStringList& arguments) {
        port_ = control_ = 0;
        process_.setProgram(PEMMET_RELAY_BINARY);
        process_.setArguments(
            QStringList{"--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--control", "127.0.0.1:0"} +
            arguments);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(5000)) {
            ADD_FAILURE() << "pemmet-relay did not start: " << process_.errorString().toStdString();
            return;
        }
        QDeadlineTimer deadline(10000);
        while ((port_ == 0 || control_ == 0) && !deadline.hasExpired()) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(200)) {
                if (process_.state() == QProcess::NotRunning) break;
                continue;
            }
            while (process_.canReadLine()) {
                const QList<QByteArray> words = process_.readLine().trimmed().split(' ');
                if (words.size() != 2) continue;
                if (words[0] == "listening") port_ = words[1].toUShort();
                if (words[0] == "control") control_ = words[1].toUShort();
            }
        }
        if (port_ == 0 || control_ == 0) {
            ADD_FAILURE() << "pemmet-relay did not report its ports: "
                          << process_.readAllStandardError().toStdString();
        }
    }

    // SIGTERM and wait; answers the exit status (-1 when it did not stop by itself).
    int stop() {
        port_ = control_ = 0;
        if (process_.state() == QProcess::NotRunning) return process_.exitCode();
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(2000);
            return -1;
        }
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    // SIGKILL: the process dies without a word to anyone.
    void kill() {
        port_ = control_ = 0;
        process_.kill();
        process_.waitForFinished(5000);
    }

    bool running() const { return process_.state() != QProcess::NotRunning; }
    quint16 port() const { return port_; }
    QProcess& process() { return process_; }

    // One command on the control port, and its answer.
    QJsonObject control(const QJsonObject& command) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, control_);
        if (!socket.waitForConnected(3000)) return {};
        socket.write(RelayWire::writeFrame(command).toUtf8() + '\n');
        QDeadlineTimer deadline(3000);
        while (!socket.canReadLine() && !deadline.hasExpired())
            socket.waitForReadyRead(100);
        return RelayWire::readFrame(QString::fromUtf8(socket.readLine())).value_or(QJsonObject());
    }

private:
    QProcess process_;
    quint16 port_ = 0;
    quint16 control_ = 0;
};

} // namespace relaytest
