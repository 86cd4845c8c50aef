#pragma once

#include "visits/VisitWindow.h"

#include <QString>
#include <vector>

// What the visit code asked of the visit dialog.
struct RecordingWindow : VisitWindow {
    struct Call {
        QString what;
        QString name;
        bool stranger = false;
        QString title;
    };
    std::vector<Call> calls;
    std::vector<VisitNet::Peer> packs; // whom each pack was for

    void pack(const VisitNet::Peer& peer, const QString& title) override {
        calls.push_back({"pack", peer.pet, false, title});
        packs.push_back(peer);
    }
    void reply(const QString& name, bool stranger, const QString& title) override {
        calls.push_back({"reply", name, stranger, title});
    }
    void closeReply() override { calls.push_back({"closeReply", {}, false, {}}); }
    void cards() override { calls.push_back({"cards", {}, false, {}}); }
    void friends() override { calls.push_back({"friends", {}, false, {}}); }
    void link() override { calls.push_back({"link", {}, false, {}}); }
    int count(const QString& what) const {
        int n = 0;
        for (const auto& call : calls)
            n += call.what == what;
        return n;
    }
};
