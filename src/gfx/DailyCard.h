#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// The day and week summary cards: a 720 x 430 point picture of the day's (or the last seven days')
// typing, what he went through or where the time went, the stickers and his last line, written as a
// PNG file into the user's desktop folder.
namespace DailyCard {

constexpr int widthPoints = 720;
constexpr int heightPoints = 430;
constexpr int pixelsPerPoint = 2;

// 999 -> "999", 1500 -> "1.5K", 12345 -> "12K".
QString compact(qint64 n);
// Fills lines of at most `width` characters greedily at blanks, never breaking a word; the first three.
QStringList wrap(const QString& text, int width);

// The card's picture, from the statistics and stickers of the day (or week) of `today`.
QImage draw(const QString& deeds, const std::optional<QString>& quote, bool week, const QDateTime& today);
// "Pemmet 2024-05-01.png", "Pemmet week to 2024-05-01.png".
QString fileName(bool week, const QDate& today);
// The user's desktop folder (the XDG desktop directory).
QString desktopFolder();
// Draws the card and writes it into the desktop folder, replacing a card of the same name whole (a
// failed write leaves that one as it was). The file's path, or nothing when the folder is missing or
// the picture could not be encoded or written; then `failure`, when given, gets why in a few words
// for the user ("DISK FULL").
std::optional<QString> write(const QString& deeds, const std::optional<QString>& quote, bool week,
                             const QDateTime& today = QDateTime::currentDateTime(),
                             QString* failure = nullptr);

} // namespace DailyCard
