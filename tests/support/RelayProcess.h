#pragma once

// Our real relay server for tests: started on loopback with a database in a temporary folder, stopped
// with SIGTERM when the test is done. WireClient speaks to it as an install would, frame by frame.
// Under scripts/pg-session (PEMMET_TEST_PG set) its store is a new database on that PostgreSQL server.

#include "visits/RelayWire.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QWebSocket>
#include <deque>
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

class RelayProcess {
public:
    // Starts the server; a test that cannot start it fails with the reason.
    explicit RelayProcess(QStringList extra = {}) {
        if (!pgOptions().isEmpty()) makePgDatabase();
        start(0, std::move(extra));
    }
    ~RelayProcess() { stop(); }

    // Port 0 takes any free port.
    void start(quint16 port = 0, QStringList extra = {}) {
        process_.setProgram(PEMMET_RELAY_BINARY);
        QStringList store{"--db", dbFile()};
        if (!pgOptions().isEmpty())
            store = QStringList{"--db-driver", "QPSQL", "--db", pgDatabase_, "--db-options", pgOptions()};
        process_.setArguments(
            QStringList{"--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--control", "127.0.0.1:0"} +
            store + extra);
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

    QString dbFile() const { return dir_.path() + "/relay.sqlite"; }
    quint16 port() const { return port_; }
    QString url(const QString& scheme = "ws") const {
        return QStringLiteral("%1://127.0.0.1:%2/ws").arg(scheme).arg(port_);
    }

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
    static QString pgOptions() { return qEnvironmentVariable("PEMMET_TEST_PG"); }
    // A fresh, empty database for this server on the session's PostgreSQL.
    void makePgDatabase() {
        pgDatabase_ = "relay_" + QUuid::createUuid().toString(QUuid::Id128).left(16);
        const QString connection = "make-" + pgDatabase_;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connection);
            db.setDatabaseName("postgres");
            db.setConnectOptions(pgOptions());
            if (!db.open()) {
                ADD_FAILURE() << "cannot reach the PostgreSQL server: "
                              << db.lastError().text().toStdString();
            } else if (QSqlQuery q(db); !q.exec("CREATE DATABASE " + pgDatabase_)) {
                ADD_FAILURE() << "cannot make a database: " << q.lastError().text().toStdString();
            }
        }
        QSqlDatabase::removeDatabase(connection);
    }

    QTemporaryDir dir_;
    QString pgDatabase_;
    QProcess process_;
    quint16 port_ = 0;
    quint16 control_ = 0;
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
        return spinUntil([this] { return hasRaw("pong"); });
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
