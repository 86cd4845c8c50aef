#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// What the relay client and the relay server agree on: the socket's path and headers, the frame limit,
// the sync protocol and its limits, friend codes and how a frame of JSON is read and written.
// Core-only, so that the server can build it without anything of the scene.
namespace RelayWire {

inline constexpr char path[] = "/ws";
inline constexpr char idHeader[] = "X-Pemmet-Id";
inline constexpr char keyHeader[] = "X-Pemmet-Key";

// The reason of the close that tells an install another connection with its identity took its place.
inline constexpr char replacedReason[] = "replaced";

// Text frames longer than this (UTF-8 bytes) are skipped unread by both ends.
inline constexpr qsizetype maxFrameBytes = 32768;
// The sync protocol the server speaks: 2 acknowledges change sets by their op id.
inline constexpr int syncProtocol = 2;

// Change-set limits, checked by the client that builds one and again by the server that applies it.
inline constexpr qint64 maxPointsChange = 10'000'000;
inline constexpr qint64 maxEarnedChange = 10'000'000;
inline constexpr qint64 maxCounterChange = 1'000'000;
inline constexpr int maxCounterKeys = 20;
inline constexpr int maxStickers = 20;
inline constexpr int maxFriendsRemove = 24;
inline constexpr int maxFriends = 60;
// Shared totals stay within this magnitude; sums saturate there instead of overflowing.
inline constexpr qint64 maxTotal = 1'000'000'000'000'000;

// Names of the change-set and state entries that hold counters and friend codes added.
inline constexpr char countsKey[] = "counts";
inline constexpr char friendsAddKey[] = "friendsAdd";

// A counter key that may be shared: 1 to 24 ASCII letters or digits.
bool isCounterKey(const QString& key);
// A sticker id that may be shared: 1 to 40 ASCII letters, digits, "_" or "-".
bool isStickerId(const QString& id);
// An op or session id: 1 to 64 ASCII letters, digits or "-".
bool isToken(const QString& text);

// A friend code as typed, normalised ("otter 4k7q" -> "OTTER-4K7Q", "zib 1a2b3c4d" -> "ZIB-1A2B3C4D"),
// or nothing when it is neither form.
std::optional<QString> tidyCode(const QString& typed);
// A code the user typed, tidied, with the characters that look alike in the pixel font read as the
// code's own: digits in the word as letters ("8ADGER" is BADGER, also 0 O, 1 I, 2 Z, 5 S), and Z, S and
// B after it as 2, 5 and 8, which codes are made of since letters and digits that look alike stopped
// being mixed. A "ZIB-" code of hexadecimal digits is taken as it stands.
std::optional<QString> typedCode(const QString& typed);
// The form under which codes that differ only in look-alikes (Z 2, S 5, B 8) are one: codes made before
// they stopped being mixed are still found as typed either way.
QString foldCode(const QString& code);

// The JSON object in one text frame, or nothing for an oversized frame or anything but an object.
std::optional<QJsonObject> readFrame(const QString& text);
// One compact JSON object as frame text.
QString writeFrame(const QJsonObject& message);

// a + b clamped to -maxTotal .. maxTotal without overflowing.
qint64 saturatingAdd(qint64 a, qint64 b);
// The value as a whole number when it is one within -maxTotal .. maxTotal, else nothing.
std::optional<qint64> wholeNumber(const QJsonValue& value);

} // namespace RelayWire
