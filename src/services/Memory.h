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
// Failures are quiet, with one log line: the record in memory carries on. A file that does not decode
// or is beyond maxFileBytes is moved aside to "memory.json.bad-<yyyyMMdd-HHmmss>" before a fresh record
// is written; one that cannot be read at all, or cannot be moved aside, is left alone and never written
// over.
class Memory {
public:
    // `directory` is the data directory (made when missing). `clock` gives the current time; the wall
    // clock when empty.
    // A larger file is set aside unread: a year of deeds and applications takes a few kilobytes.
    static constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

    explicit Memory(const QString& directory, std::function<QDateTime()> clock = {});
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    // Deed -> the words for it; deeds without a row are counted but never put into words.
    static const QMap<QString, QString>& phrases();

    // Writes the record whole and atomically; stamps lastSeen and lastSave.
    void save();
    // Counts a deed today and ever, then saves.
    void record(const QString& deed);
    // Starts a new day when the local date has changed since `data.day`, summing up the old one.
    void rollDay();
    // What he remembers, as sentences for the language model.
    QString recall() const;
    // Up to four of the most frequent deeds of `table` in words, joined by ", "; with `ever`, lifetime
    // counts larger than today's are added.
    QString deedList(const QMap<QString, qint64>& table, bool ever) const;

    std::function<QDateTime()> now;
    MemoryData data;
    bool newDay = false;    // a day change wrote a summary of the previous day
    double minutesAway = 0; // minutes between the last save and this start, never negative
    const QString url;      // the file "memory.json" in the data directory
    QDateTime lastSave;

private:
    void load();
    static QString duration(double seconds);

    QString directory_;
    // False when a file on disk could not be read nor moved aside: it must not be replaced unread.
    bool writable_ = true;
};
