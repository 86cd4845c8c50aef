#pragma once

#include "services/Settings.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <functional>
#include <optional>

// Shared progress between linked installs: builds the change set of what changed here since the
// shared totals last arrived, keeps it in "syncPending" until the relay acknowledges it, and merges
// the shared state when it comes. The local values are reached through `Local`, set by the owner.
// Main thread only.
class SharedProgress {
public:
    // The install's own values and what to do when the shared state changes them.
    struct Local {
        std::function<qint64()> points = [] { return qint64(0); };
        std::function<void(qint64)> setPoints = [](qint64) {};
        std::function<qint64()> earned = [] { return qint64(0); };
        std::function<void(qint64)> setEarned = [](qint64) {};
        std::function<QMap<QString, qint64>()> counts = [] { return QMap<QString, qint64>(); };
        std::function<void(const QMap<QString, qint64>&)> setCounts = [](const QMap<QString, qint64>&) {};
        std::function<QStringList()> stickers = [] { return QStringList(); };
        // Earns the given stickers without a celebration; true when any was new.
        std::function<bool(const QStringList&)> adoptStickers = [](const QStringList&) { return false; };
        std::function<bool()> ownsHat = [] { return false; };
        // He owns the hat now and puts it on.
        std::function<void()> giveHat = [] {};
        std::function<QStringList()> friendCodes = [] { return QStringList(); };
        std::function<QStringList()> friendsToAdd = [] { return QStringList(); };
        std::function<QStringList()> friendsToRemove = [] { return QStringList(); };
        // The acknowledged additions and removals of friend codes leave the waiting lists.
        std::function<void(const QStringList&, const QStringList&)> confirmFriends =
            [](const QStringList&, const QStringList&) {};
        std::function<void(const QStringList&)> adoptFriends = [](const QStringList&) {};
    };

    SharedProgress(Defaults& store, Local local);

    // The change set to send now and its op id: the pending one again, else a new one (stored as
    // pending first), else nothing. Only call it while the relay can take it.
    std::optional<std::pair<QJsonObject, QString>> push();
    // Merges a shared state; an older revision of the same code is ignored.
    void apply(const QJsonObject& state);

    // Code and revision of the last state applied.
    std::optional<QString> code;
    qint64 revision = 0;

private:
    qint64 intOf(const Setting<qint64>& setting) const { return setting.value(store_); }
    QMap<QString, qint64> countsBase() const;

    Defaults& store_;
    Local local_;
};
