#pragma once

#include <QString>
#include <QtGlobal>

// How the statistics window writes its numbers.
namespace StatsNumbers {

// 999, 1.5K, 10K, 1.5M: whole below a thousand, one decimal below ten thousand, whole thousands below
// a million, one decimal of millions from there.
QString compact(qint64 n);
// Whole minutes as "59M", from an hour on as "2H 10M".
QString duration(double seconds);
// Metres as "312 M", from a kilometre on as "1.25 KM".
QString distance(double metres);
// Words per minute to the nearest whole number, or "-" before any.
QString speed(double wordsPerMinute);
// The first `count` characters as the reader sees them.
QString firstCharacters(const QString& text, int count);

} // namespace StatsNumbers
