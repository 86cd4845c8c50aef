#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Defaults;

// One sticker of the board: earned once, worth `reward` points when first unlocked.
struct Sticker {
    QString id;
    QString title;
    QString hint;
    int reward = 0;
};

// The stickers earned so far (id to the local "yyyy-MM-dd" of the first unlock) and the named event
// counters. Both live in the settings store, under "stickers" (an object of strings) and "counts" (an
// object of integers), each written whole after every change to it. Loaded once, on construction.
//
// Days are plain local date strings: "n days ago" is the date of the moment n x 86400 s before now, and
// dates are only ever compared as strings. Main thread only.
class Achievements {
public:
    // The 36 stickers in board order: the order of the board and of every list returned here.
    static const std::array<Sticker, 36> all;
    // The counter that the homecoming bumps after every trip.
    static constexpr char tripsKey[] = "trips";

    // The process-wide store, loaded from Defaults::shared() on first use.
    static Achievements& shared();
    // Makes the process-wide store afresh from Defaults::shared(), for tests that redirect the settings.
    static void reloadShared();
    // The row of `all` with this id, or nothing.
    static const Sticker* find(const QString& id);

    // Reads "stickers" and "counts" from `store`; a missing or malformed value starts that part empty.
    explicit Achievements(Defaults& store);
    Achievements();
    Achievements(const Achievements&) = delete;
    Achievements& operator=(const Achievements&) = delete;

    // Earns the sticker today and announces it through onUnlock; an id already earned or not on the
    // board does nothing. Announced stickers count as rewarded; without a handler the reward waits.
    void unlock(const QString& id);
    // Earned stickers whose reward has not been paid yet, in board order.
    std::vector<Sticker> unrewarded() const;
    // Records that the sticker's reward has been paid, so it is never paid again.
    void markRewarded(const QString& id);
    // Adds `by` to the counter (absent counts as 0), saves and answers the new value.
    qint64 bump(const QString& key, qint64 by);
    // Earns, today and without announcing them, the board's stickers among `ids` that are not yet
    // earned (stickers earned on another machine, which paid their rewards). True when at least one
    // was new.
    bool adopt(const QStringList& ids);
    // Replaces every counter at once and saves; for merging counts from other machines.
    void setCounts(const QMap<QString, qint64>& counts);

    // Stickers earned today and in the last `days` days (1 is today, 7 today and the six before).
    std::vector<Sticker> earnedToday() const;
    std::vector<Sticker> earnedInLast(int days) const;

    const QMap<QString, QString>& earned() const { return earned_; }
    const QMap<QString, qint64>& counts() const { return counts_; }
    qint64 count(const QString& key) const { return counts_.value(key, 0); }

    // Set by the scene: pays the reward and celebrates. Called once per newly unlocked sticker.
    std::function<void(const Sticker&)> onUnlock;
    // The current moment; replaced by tests.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

private:
    QString dayKey(qint64 secondsAgo = 0) const;
    std::vector<Sticker> earnedFrom(const QString& firstDay, bool onlyThatDay) const;
    void saveEarned();
    void saveCounts();
    void saveRewarded();
    void write(const QString& key, std::optional<QJsonValue>& malformed, const QJsonValue& value);

    Defaults& store_;
    QMap<QString, QString> earned_;
    QMap<QString, qint64> counts_;
    QSet<QString> rewarded_;
    // A stored value of the wrong shape, kept aside under "<key>.bad" before the first write replaces it.
    std::optional<QJsonValue> badEarned_;
    std::optional<QJsonValue> badCounts_;
};
