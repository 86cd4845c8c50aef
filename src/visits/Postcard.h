#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

class Defaults;

// A kept visit note: the guest's note on the host's side, the reply note on the traveller's. The album
// is a JSON array of cards under "postcards" in the settings, oldest first, at most 40.
struct Postcard {
    // The sender's owner name, or a fixed sender such as "The developer".
    QString from;
    QString pet;
    QString note;
    QDateTime date;
    // The sender's pet colour 0xRRGGBB.
    std::optional<qint64> colour;

    bool operator==(const Postcard&) const = default;

    static constexpr int maxKept = 40;
    static const QString key;
    // Where an album that could not be read is kept before a new one replaces it.
    static const QString setAsideKey;

    // The stored album, oldest first; empty when there is none or any card in it is broken.
    static std::vector<Postcard> all(const Defaults& settings);
    static std::vector<Postcard> all();
    // Appends one card, keeps the newest 40 and stores the album. An album that could not be read is
    // first set aside, not overwritten unseen.
    static void keep(const Postcard& card, Defaults& settings);
    static void keep(const Postcard& card);

    // The stored form. `date` is seconds since 2001-01-01 00:00:00 UTC; `colour` only when present.
    QJsonObject toJson() const;
    static std::optional<Postcard> fromJson(const QJsonValue& value);
};
