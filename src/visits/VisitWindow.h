#pragma once

#include "visits/VisitNet.h"

#include <QString>
#include <functional>

// What the visit code asks of the visit dialog: packing him for a trip, answering a guest who leaves,
// the postcard album and the friends and link dialogs. The dialog lives in a layer above; the
// application installs it. PlainVisitWindow stands in until it exists.
class VisitWindow {
public:
    virtual ~VisitWindow() = default;
    // Pack him for a trip to `peer`; the dialog then sends him visiting.
    virtual void pack(const VisitNet::Peer& peer, const QString& title) = 0;
    // Ask the user for a reply to the leaving guest called `name`; the dialog then sends it. A dialog
    // that closes unanswered sends the plain reply.
    virtual void reply(const QString& name, bool stranger, const QString& title) = 0;
    // Closes a reply dialog on screen without sending anything.
    virtual void closeReply() = 0;
    // The postcard album at the newest card.
    virtual void cards() = 0;
    virtual void friends() = 0;
    virtual void link() = 0;
};

// The stand-in: no window at all. Packing sends him with the default pack, a reply is answered at once
// with the plain reply, the rest shows nothing.
class PlainVisitWindow : public VisitWindow {
public:
    // Set by the owner: a trip with the default pack, and the plain reply.
    std::function<void(const VisitNet::Peer&)> sendDefaultPack;
    std::function<void()> sendPlainReply;

    void pack(const VisitNet::Peer& peer, const QString& title) override;
    void reply(const QString& name, bool stranger, const QString& title) override;
    void closeReply() override {}
    void cards() override {}
    void friends() override {}
    void link() override {}
};
