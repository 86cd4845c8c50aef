#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

// The server's command line:
//   pemmet-relay --listen HOST:PORT --db FILE [--cert FILE --key FILE] [--control HOST:PORT]
//                [--db-driver QSQLITE|QPSQL|...] [--db-options TEXT] [--redis HOST:PORT]
//                [--proxy-protocol]
//   pemmet-relay --help | --version
struct RelayOptions {
    // What the command line asks for: serving, or only a text on standard output.
    enum class Ask { serve, help, version };
    Ask ask = Ask::serve;

    QHostAddress host;
    quint16 port = 0;
    QString db;
    QString dbDriver = QStringLiteral("QSQLITE");
    QString dbOptions;
    QString cert;
    QString key;
    std::optional<QHostAddress> controlHost;
    quint16 controlPort = 0;
    // Several processes serving one address share through this Redis server (and one SQL server).
    QString redisHost;
    quint16 redisPort = 0;
    // A load balancer in front sends each install's address in a PROXY line.
    bool proxyProtocol = false;

    // The options, or nothing with the reason in `error`.
    static std::optional<RelayOptions> parse(const QStringList& arguments, QString* error);
    // The text of --help: every option, one line each.
    static QString usage();
};
