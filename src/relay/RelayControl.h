#pragma once

#include <QObject>
#include <QTcpServer>

class RelayServer;

// A loopback-only port for tests and operators: one JSON command per line, one JSON answer per line.
//   {"cmd":"dump"}                                   -> the server's state
//   {"cmd":"drop","to":CODE,"msg":{...},"first":b}   -> a relay-delivered visitor for that install
//   {"cmd":"go","to":CODE,"code":..,"owner":..,"pet":..} -> ask that install to visit a friend
//   {"cmd":"dev","to":CODE,"on":b}                   -> mark an account as the developer's
// Answers are {"ok":true|false} plus what the command returns.
class RelayControl : public QObject {
    Q_OBJECT
public:
    RelayControl(RelayServer& server, QObject* parent = nullptr);

    // Listens on a loopback address only; false with a reason for any other.
    bool listen(const QHostAddress& host, quint16 port, QString* error);
    quint16 port() const { return tcp_.serverPort(); }

private:
    QByteArray answer(const QByteArray& line);

    RelayServer& server_;
    QTcpServer tcp_;
};
