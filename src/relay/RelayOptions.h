#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

// The server's command line:
//   pemmet-relay --listen HOST:PORT --db FILE [--cert FILE --key FILE] [--control HOST:PORT]
//                [--db-driver QSQLITE|QPSQL|...] [--db-options TEXT]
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

    // The options, or nothing with the reason in `error`.
    static std::optional<RelayOptions> parse(const QStringList& arguments, QString* error);
    // The text of --help: every option, one line each.
    static QString usage();
};
