#include "visits/Relay.h"

#include "visits/RelayWire.h"

#include <QJsonArray>

// Friends, presence, blocking, link codes and the progress messages.

std::optional<VisitNet::Peer> Relay::peer(const QJsonObject& entry) {
    if (!entry.value("code").isString()) return std::nullopt;
    const auto code = tidy(entry.value("code").toString());
    if (!code) return std::nullopt;
    VisitNet::Peer p;
    p.id = entry.value("id").isString() ? entry.value("id").toString().left(64) : *code;
    p.owner = VisitMessage::tidyName(entry.value("owner").toString());
    p.pet = VisitMessage::tidyName(entry.value("pet").toString());
    p.code = *code;
    p.online = entry.value("online").toBool(false);
    p.stranger = false;
    return p;
}

Relay::AddFriendResult Relay::addFriend(const QString& typed) {
    const AddFriendResult result = friendList_.add(typed, code_.value_or(QString()));
    if (result != AddFriendResult::added) return result;
    refreshFriends();
    return connected_ ? AddFriendResult::added : AddFriendResult::savedOffline;
}

void Relay::removeFriend(const QString& code) {
    friendList_.remove(code);
    friends_.erase(std::remove_if(friends_.begin(), friends_.end(),
                                  [&](const VisitNet::Peer& p) { return p.code == code; }),
                   friends_.end());
    unknownCodes_.remove(code);
    retiredCodes_.remove(code);
    refreshFriends();
    changed();
}

void Relay::block(const QString& code) {
    friendList_.block(code);
    send({{"t", "block"}, {"code", code}});
    removeFriend(code);
}

void Relay::adoptFriends(const QStringList& codes) {
    if (!friendList_.adopt(codes, code_.value_or(QString()))) return;
    const QStringList kept = friendList_.codes();
    friends_.erase(
        std::remove_if(friends_.begin(), friends_.end(),
                       [&](const VisitNet::Peer& p) { return !kept.contains(p.code.value_or(QString())); }),
        friends_.end());
    refreshFriends();
}

void Relay::refreshFriends() {
    if (!connected_) return;
    send({{"t", "friends"},
          {"codes", QJsonArray::fromStringList(friendList_.codes().mid(0, FriendList::maxFriends))}});
}

void Relay::askLinkCode() {
    if (connected_) send({{"t", "link-code"}});
}

void Relay::link(const QString& typed) {
    // Link codes hold no letter that looks like a digit: one typed is read as that digit.
    const QString code = RelayWire::foldCode(typed.trimmed());
    if (code.size() > maxLinkCodeCharacters) {
        if (onLinked) onLinked(false);
        return;
    }
    send({{"t", "link"}, {"code", code}});
}

void Relay::sync(const QJsonObject& changes, const QString& op) {
    if (connected_ && sharesProgress_) send({{"t", "sync"}, {"d", changes}, {"op", op}});
}

void Relay::friendsArrived(const QJsonObject& m) {
    const QJsonArray list = m.value("list").toArray();
    unknownCodes_.clear();
    retiredCodes_.clear();
    friends_.clear();
    // The server's list is outside input: at most as many entries as the user can have friends.
    for (qsizetype i = 0; i < list.size() && i < FriendList::maxFriends; ++i) {
        const QJsonObject entry = list[i].toObject();
        const auto code = tidy(entry.value("code").toString());
        if (!code) continue;
        if (entry.value("unknown") == QJsonValue(true)) unknownCodes_.insert(*code);
        if (entry.value("retired") == QJsonValue(true)) retiredCodes_.insert(*code);
        if (entry.value("unknown") == QJsonValue(true)) continue;
        if (const auto p = peer(entry)) friends_ << *p;
    }
    changed();
}

void Relay::presenceArrived(const QJsonObject& m) {
    const auto p = peer(m);
    if (!p || !friendList_.codes().contains(*p->code)) return;
    if (p->online) {
        unknownCodes_.remove(*p->code);
        retiredCodes_.remove(*p->code);
    }
    auto it = std::find_if(friends_.begin(), friends_.end(),
                           [&](const VisitNet::Peer& f) { return f.code == p->code; });
    if (it != friends_.end()) {
        if (p->online)
            *it = *p;
        else
            it->online = false;
    } else if (p->online) {
        friends_ << *p;
    }
    changed();
}

void Relay::receiveProgress(const QJsonObject& state) {
    if (supportsSyncReceipts_ && state.value("linked") == QJsonValue(true)) {
        sharesProgress_ = true;
        if (onState) onState(state);
        if (connected_ && !progressTimer_) {
            progressTimer_ = clock_.every(progressEvery, [self = QPointer<Relay>(this)] {
                if (self && self->onSync) self->onSync();
            });
        }
    } else {
        sharesProgress_ = false;
        progressTimer_.reset();
    }
}
