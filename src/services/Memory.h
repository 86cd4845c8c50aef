#pragma once

#include "services/MemoryData.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <functional>

// The creature's memory of the user and of the day, kept across launches in "memory.json". It catches
// up on the time he was switched off, starts a new day at local midnight with a one-sentence summary
// of the day before, and puts what it holds into plain sentences. Main thread only; files are read and
// written synchronously.
//
// Failures are quiet, with one log line: the record in memory carries on. A file that is empty, does
// not decode or is beyond maxFileBytes is moved aside to "memory.json.bad-<yyyyMMdd-HHmmss>", and the
// copy the save before kept ("memory.json.previous") is taken up when it is good, else a fresh record
// is written; one that cannot be read at all, or cannot be moved aside, is left alone and never written
// over. Without a data directory (an empty one) nothing is kept.
class Memory {
public:
    // `directory` is the data directory (made when missing). `clock` gives the current time; the wall
    // clock when empty.
    // A larger file is set aside unread: a year of deeds and applications takes a few kilobytes.
    static constexpr qint64 maxFileBytes = qint64{4} * 1024 * 1024;

    explicit Memory(const QString& directory, std::function<QDateTime()> clock = {});
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    // Deed -> the words for it; deeds without a row are counted but never put into words.
    static const QMap<QString, QString>& phrases();

    // Writes the record whole and atomically; stamps lastSeen and lastSave.
    void save();
    // Counts a deed today and ever, then saves.
    void record(const QString& deed);
    // Starts a new day when the local date has passed `data.day`, summing up the old one. A date before
    // it (the clock set back) keeps the stored day until the clock passes it; a jump forward rolls once.
    void rollDay();
    // How far his life has come: now, or the latest moment he has already seen (a save, the start of
    // the stored day) while the clock shows an earlier time. A clock set back does not undo it.
    QDateTime livedUntil() const;
    // What he remembers, as sentences for the language model.
    QString recall() const;
    // Up to four of the most frequent deeds of `table` in words, joined by ", "; with `ever`, lifetime
    // counts larger than today's are added.
    QString deedList(const QMap<QString, qint64>& table, bool ever) const;

    std::function<QDateTime()> now;
    MemoryData data;
    bool newDay = false;    // a day change wrote a summary of the previous day
    double minutesAway = 0; // minutes between the last save and this start, never negative
    const QString url;      // the file "memory.json" in the data directory; empty without one
    QDateTime lastSave;

private:
    void load();
    static QString duration(double seconds);
    void reached(const QDateTime& moment);

    QString directory_;
    // False when a file on disk could not be read nor moved aside: it must not be replaced unread.
    bool writable_ = true;
    // The latest moment seen: kept in memory only, from the file's last save and stored day on.
    QDateTime furthest_;
};
