#pragma once

#include "services/Settings.h"

#include <QStringList>

// The friend codes kept in the settings: the user's friends (Settings::friendCodes, in the order added), the
// codes added and removed here and not yet confirmed by the shared progress ("friendsToAdd",
// "friendsToRemove"), and the blocked codes ("blockedCodes"). Absent keys read as empty lists. Main
// thread only.
class FriendList {
public:
    enum class Add { added, savedOffline, invalid, ownCode, alreadyFriend, listFull };

    static constexpr int maxFriends = 60;
    // Typed text longer than this is no code, whatever it holds (UTF-16 units).
    static constexpr int maxTyped = 64;

    explicit FriendList(Defaults& store);

    QStringList codes() const { return list(Settings::friendCodes); }
    QStringList toAdd() const { return list(Settings::friendsToAdd); }
    QStringList toRemove() const { return list(Settings::friendsToRemove); }
    QStringList blocked() const { return list(Settings::blockedCodes); }

    // Adds a typed code (invalid beyond maxTyped). Answers `added` when it was stored (the caller tells
    // `savedOffline` apart).
    Add add(const QString& typed, const QString& ownCode);
    // Where the friend a typed code names stands in codes(), or -1.
    int indexOf(const QString& typed) const;
    void remove(const QString& code);
    // Remembers a blocked code once; true when it was new.
    bool block(const QString& code);
    // Takes another linked install's list, keeping what was removed or added here; true when the
    // stored list changed.
    bool adopt(const QStringList& codes, const QString& ownCode);
    // The shared progress confirmed these additions and removals.
    void confirm(const QStringList& added, const QStringList& removed);

private:
    QStringList list(const Setting<QJsonArray>& setting) const;
    void store(const Setting<QJsonArray>& setting, const QStringList& values);

    Defaults& store_;
};
