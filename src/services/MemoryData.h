#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

// The creature's daily memory as stored in "memory.json": one JSON object whose keys are the field
// names. Dates are stored as seconds since 2001-01-01 00:00:00 UTC, so files written by earlier builds
// keep their meaning.
struct MemoryData {
    QDateTime firstMet; // never changed after the first meeting
    QDateTime lastSeen; // time of the last save
    QString day;        // local "yyyy-MM-dd" the daily counters belong to
    qint64 keysToday = 0;
    QMap<QString, double> appSeconds; // seconds each application was in front today
    QMap<QString, qint64> doneToday;  // deed -> count today
    QMap<QString, qint64> doneEver;   // deed -> count since the first meeting
    std::optional<QString> yesterday; // summary of the previous day
    double hunger = 30;               // 0 ... 100
    double boredom = 30;              // 0 ... 100
    double mood = 0;                  // -100 ... 100
    std::optional<double> bestWPM;
    std::optional<double> bestWPMToday;
    std::optional<double> typingSeconds;
    std::optional<qint64> wordKeys;
    std::optional<double> mouseMetresToday;
    std::optional<double> mouseMetresEver;
    std::optional<qint64> clicksToday;

    // A record for a first meeting at `now`.
    static MemoryData fresh(const QDateTime& now);

    // Keeps the needs inside their ranges: hunger and boredom 0 ... 100, mood -100 ... 100.
    void clampNeeds();

    // Optional fields that hold nothing are left out.
    QJsonObject toJson() const;
    QByteArray encode() const; // compact JSON

    // Nothing when a required key is missing or any required value has the wrong type. An optional key
    // that is null or of the wrong type reads as absent. Unknown keys are ignored.
    static std::optional<MemoryData> fromJson(const QJsonObject& object);
    static std::optional<MemoryData> decode(const QByteArray& bytes);

    // The stored date form.
    static double toReferenceSeconds(const QDateTime& date);
    static std::optional<QDateTime> fromReferenceSeconds(double seconds);
};
