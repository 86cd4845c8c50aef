#pragma once

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

class RelayServer;

// A loopback-only port for tests and operators: one JSON command per line, one JSON answer per line.
//   {"cmd":"dump"}                                   -> the server's state
//   {"cmd":"drop","to":CODE,"msg":{...},"first":b}   -> a relay-delivered visitor for that install
//   {"cmd":"go","to":CODE,"code":..,"owner":..,"pet":..} -> ask that install to visit a friend
//   {"cmd":"dev","to":CODE,"on":b}                   -> mark an account as the developer's
//   {"cmd":"sync"}                                   -> answered once this process has heard everything
//                                                       the others had told before it (several processes)
// Answers are {"ok":true|false} plus what the command returns, in the order the commands came.
class RelayControl : public QObject {
    Q_OBJECT
public:
    RelayControl(RelayServer& server, QObject* parent = nullptr);

    // Listens on a loopback address only; false with a reason for any other.
    bool listen(const QHostAddress& host, quint16 port, QString* error);
    quint16 port() const { return tcp_.serverPort(); }

private:
    QByteArray answer(const QByteArray& line);
    // Answers the next commands waiting on `socket`, one at a time.
    void serve(QTcpSocket* socket);

    RelayServer& server_;
    QTcpServer tcp_;
};
