#pragma once

#include "visits/VisitMessage.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// A change set of shared progress as the server will apply it: every entry already within its limits.
struct SyncChanges {
    qint64 points = 0;
    qint64 earned = 0;
    QMap<QString, qint64> counts;
    QStringList stickers;
    bool hat = false;
    QStringList friendsAdd;
    QStringList friendsRemove;
};

// One message from an install, checked and cut to size. Anything the server does not understand, or
// that is malformed, never becomes a request.
struct RelayRequest {
    enum class Kind { Ping, Hello, Block, Friends, Knock, Msg, Bye, Dropped, LinkCode, Link, Sync };

    Kind kind = Kind::Ping;
    // hello
    QString owner;
    QString pet;
    bool open = false;
    // block, link: a tidied friend code, or the link code as typed (upper-cased)
    QString code;
    // friends: tidied codes, at most 60, each once
    QStringList codes;
    // knock: a tidied code, or empty with `random`
    QString to;
    bool random = false;
    // knock, msg, bye
    QString session;
    // knock, msg: the visit record, cleaned
    VisitMessage msg;
    // sync
    QString op;
    SyncChanges changes;

    // The request in one text frame, or nothing.
    static std::optional<RelayRequest> decode(const QString& frame);
};
