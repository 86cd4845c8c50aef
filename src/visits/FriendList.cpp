#include "visits/FriendList.h"

#include "visits/RelayWire.h"

FriendList::FriendList(Defaults& store)
    : store_(store) {}

QStringList FriendList::list(const QString& key) const {
    QStringList out;
    for (const QJsonValue& v : store_.array(key).value_or(QJsonArray())) {
        if (v.isString()) out << v.toString();
    }
    return out;
}

void FriendList::store(const QString& key, const QStringList& values) {
    store_.set(key, QJsonArray::fromStringList(values));
}

FriendList::Add FriendList::add(const QString& typed, const QString& ownCode) {
    const auto code = RelayWire::tidyCode(typed);
    if (!code) return Add::invalid;
    if (*code == ownCode) return Add::ownCode;
    QStringList friends = codes();
    if (friends.contains(*code)) return Add::alreadyFriend;
    if (friends.size() >= maxFriends) return Add::listFull;
    friends << *code;
    QStringList removed = toRemove();
    removed.removeAll(*code);
    QStringList added = toAdd();
    added << *code;
    store_.set({{"friendCodes", QJsonArray::fromStringList(friends)},
                {"friendsToRemove", QJsonArray::fromStringList(removed)},
                {"friendsToAdd", QJsonArray::fromStringList(added)}});
    return Add::added;
}

void FriendList::remove(const QString& code) {
    QStringList friends = codes();
    friends.removeAll(code);
    QStringList added = toAdd();
    added.removeAll(code);
    QStringList removed = toRemove();
    removed << code;
    store_.set({{"friendCodes", QJsonArray::fromStringList(friends)},
                {"friendsToAdd", QJsonArray::fromStringList(added)},
                {"friendsToRemove", QJsonArray::fromStringList(removed)}});
}

bool FriendList::block(const QString& code) {
    QStringList codes = blocked();
    if (codes.contains(code)) return false;
    codes << code;
    store("blockedCodes", codes);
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
    store("friendCodes", result);
    return true;
}

void FriendList::confirm(const QStringList& added, const QStringList& removed) {
    QStringList toAddNow = toAdd();
    QStringList toRemoveNow = toRemove();
    for (const QString& code : added)
        toAddNow.removeAll(code);
    for (const QString& code : removed)
        toRemoveNow.removeAll(code);
    store_.set({{"friendsToAdd", QJsonArray::fromStringList(toAddNow)},
                {"friendsToRemove", QJsonArray::fromStringList(toRemoveNow)}});
}
