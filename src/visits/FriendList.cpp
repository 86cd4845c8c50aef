#include "visits/FriendList.h"

#include "visits/RelayWire.h"

FriendList::FriendList(Defaults& store)
    : store_(store) {}

QStringList FriendList::list(const Setting<QJsonArray>& setting) const {
    QStringList out;
    for (const auto& v : setting.value(store_)) {
        if (v.isString()) out << v.toString();
    }
    return out;
}

void FriendList::store(const Setting<QJsonArray>& setting, const QStringList& values) {
    setting.set(QJsonArray::fromStringList(values), store_);
}

int FriendList::indexOf(const QString& typed) const {
    const auto code = typed.size() > maxTyped ? std::nullopt : RelayWire::typedCode(typed);
    if (!code) return -1;
    const QStringList friends = codes();
    for (qsizetype i = 0; i < friends.size(); ++i) {
        if (RelayWire::foldCode(friends[i]) == RelayWire::foldCode(*code)) return int(i);
    }
    return -1;
}

FriendList::Add FriendList::add(const QString& typed, const QString& ownCode) {
    if (typed.size() > maxTyped) return Add::invalid;
    // Look-alikes typed are read as the code's own characters; a code stored before that, or the
    // user's own, is the same code whichever of two look-alikes it holds.
    const auto code = RelayWire::typedCode(typed);
    if (!code) return Add::invalid;
    if (RelayWire::foldCode(*code) == RelayWire::foldCode(ownCode)) return Add::ownCode;
    QStringList friends = codes();
    if (indexOf(typed) >= 0) return Add::alreadyFriend;
    if (friends.size() >= maxFriends) return Add::listFull;
    friends << *code;
    QStringList removed = toRemove();
    removed.removeAll(*code);
    QStringList added = toAdd();
    added << *code;
    store_.set({Settings::friendCodes(QJsonArray::fromStringList(friends)),
                Settings::friendsToRemove(QJsonArray::fromStringList(removed)),
                Settings::friendsToAdd(QJsonArray::fromStringList(added))});
    return Add::added;
}

void FriendList::remove(const QString& code) {
    QStringList friends = codes();
    friends.removeAll(code);
    QStringList added = toAdd();
    added.removeAll(code);
    QStringList removed = toRemove();
    removed << code;
    store_.set({Settings::friendCodes(QJsonArray::fromStringList(friends)),
                Settings::friendsToAdd(QJsonArray::fromStringList(added)),
                Settings::friendsToRemove(QJsonArray::fromStringList(removed))});
}

bool FriendList::block(const QString& code) {
    QStringList codes = blocked();
    if (codes.contains(code)) return false;
    codes << code;
    store(Settings::blockedCodes, codes);
    return true;
}

bool FriendList::adopt(const QStringList& incoming, const QString& ownCode) {
    const QStringList removed = toRemove();
    QStringList result;
    for (const QString& typed : incoming) {
        // Another install's list is outside input too: only well-formed codes, each once, at most 60.
        const auto code = RelayWire::tidyCode(typed);
        if (!code || *code == ownCode || removed.contains(*code) || result.contains(*code)) continue;
        if (result.size() < maxFriends) result << *code;
    }
    for (const QString& code : toAdd()) {
        if (code != ownCode && !result.contains(code)) result << code;
    }
    if (result == codes()) return false;
    store(Settings::friendCodes, result);
    return true;
}

void FriendList::confirm(const QStringList& added, const QStringList& removed) {
    QStringList toAddNow = toAdd();
    QStringList toRemoveNow = toRemove();
    for (const QString& code : added)
        toAddNow.removeAll(code);
    for (const QString& code : removed)
        toRemoveNow.removeAll(code);
    store_.set({Settings::friendsToAdd(QJsonArray::fromStringList(toAddNow)),
                Settings::friendsToRemove(QJsonArray::fromStringList(toRemoveNow))});
}
