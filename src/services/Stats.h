#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The totals of one day or of all time.
struct DayStats {
    QMap<QString, qint64> keys; // presses per physical key, by virtual key code in decimal; tap only
    qint64 total = 0;           // keys typed as the scene counts them, repeats included
    double mouse = 0;           // mouse travel in metres
    qint64 clicks = 0;
    double bestWPM = 0;
    QMap<QString, double> apps; // seconds in front per application name

    // Sums every count into this record; the best speed is the larger of the two.
    void add(const DayStats& other);

    QJsonObject toJson() const;
    // Nothing unless every member is there with the right type.
    static std::optional<DayStats> fromJson(const QJsonValue& value);

    bool operator==(const DayStats& other) const = default;
};

// The usage statistics: per local day and for all time, keys (in total and per key), mouse travel,
// clicks, the best typing speed and the seconds each application spent in front. Kept in "stats.json"
// in the data directory. One process-wide store, main thread only.
//
// The per-key counts come from the input listener's tap, which reports key presses only: a modifier
// counts once per press and a held key once, with no release to pair up.
//
// A file that is empty, does not decode or is beyond maxFileBytes is moved aside to
// "stats.json.bad-<yyyyMMdd-HHmmss>", so the next save does not destroy it, and the copy the save before
// kept ("stats.json.previous") is taken up when it is good, else a fresh store starts; one that cannot
// be read at all, or cannot be moved aside, is left alone and never written over. Without a data
// directory (an empty one) nothing is kept.
class Stats {
public:
    enum class Span { today, week, ever };

    // Everything stored: the days by local date "yyyy-MM-dd", and all time, which is added to alongside
    // the day and never recomputed from the days.
    struct File {
        QMap<QString, DayStats> days;
        DayStats ever;
        bool operator==(const File& other) const = default;
    };

    static constexpr int maxDays = 400;
    // A larger file is set aside unread: 400 busy days take well under a tenth of this.
    static constexpr qint64 maxFileBytes = qint64{32} * 1024 * 1024;
    static constexpr int maxDeletes = 40;
    static constexpr int deleteKeyCode = 51;

    // The data directory (PEMMET_DATA_DIR when set); asking creates nothing.
    static QString dataDirectory();
    // The process-wide store over dataDirectory(), made on first use and kept until exit.
    static Stats& shared();

    // Makes `directory` when missing and reads "stats.json" from it. `clock` gives the current time; the
    // wall clock when empty.
    explicit Stats(const QString& directory, std::function<QDateTime()> clock = {});
    ~Stats();
    Stats(const Stats&) = delete;
    Stats& operator=(const Stats&) = delete;

    // Follows the user's consent: with it, hooks the per-key tap to the input listener (nothing while
    // the listener is not running, so a later call tries again); without it, unhooks the tap.
    void startListening();
    // Unhooks the per-key tap; the totals the scene pushes go on being counted.
    void stopListening();
    // True while the tap is hooked.
    bool listening() const { return tapped_; }
    // Whether the user allows counting which keys are pressed; asked at every hook and every press, so
    // withdrawing it stops the per-key counts at once. The "keyCounting" setting unless replaced.
    std::function<bool()> consent;

    DayStats totals(Span span) const;
    // Delete presses strictly younger than `seconds`.
    int recentDeletes(double seconds) const;
    // Drops all but the newest maxDays days and writes the file whole and atomically. Failures are quiet.
    void save();

    void addKeys(qint64 n);
    void addClicks(qint64 n);
    // Non-finite distances are dropped: the file could not hold them.
    void addMouse(double metres);
    void speed(double wordsPerMinute);
    void addApp(const QString& name, double seconds);

    // The key of the day `daysAgo` days before the day being counted ("yyyy-MM-dd").
    QString key(int daysAgo) const;
    // The day counts go to for a clock that shows `clockDay`: that day, or the newest day already kept
    // when the clock shows an earlier one (set back), so that a clock set back never counts into days
    // gone by; the memory keeps its day the same way.
    QDate countingDay(const QDate& clockDay) const;

    // One key press seen by the tap.
    void handleKey(int macKeyCode);

    static QByteArray encode(const File& file);
    static std::optional<File> decode(const QByteArray& bytes);

    std::function<QDateTime()> now;
    File file;
    const QString url; // the data directory plus "stats.json"; empty without one
    QDateTime lastSave;
    QList<QDateTime> deletes; // the latest Delete presses, oldest first

private:
    void load();
    DayStats& today();
    // The newest day kept; invalid when none is.
    QDate newestDay() const;

    QString directory_;
    // Today's key and the moments it holds for (ms since the epoch), so that a count in every frame does
    // no date work.
    QString todayKey_;
    qint64 todayFrom_ = 0, todayUntil_ = 0;
    bool tapped_ = false;
    // False when a file on disk could not be read nor moved aside: it must not be replaced unread.
    bool writable_ = true;
    // Lets the tap's callback outlive this store harmlessly.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
