#include "visits/Postcard.h"

#include "kit/JsonNumber.h"
#include "services/Defaults.h"
#include "services/Settings.h"

#include <QJsonArray>
#include <QTimeZone>

namespace {

// The stored dates count from the first moment of 2001, UTC.
const QDateTime& epoch2001() {
    static const QDateTime t(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return t;
}

std::optional<std::vector<Postcard>> readAlbum(const QJsonValue& stored) {
    if (!stored.isArray()) return std::nullopt;
    std::vector<Postcard> cards;
    for (const auto& entry : stored.toArray()) {
        const auto card = Postcard::fromJson(entry);
        if (!card) return std::nullopt;
        cards.push_back(*card);
    }
    return cards;
}

} // namespace

const QString Postcard::key = Settings::postcards.name();
const QString Postcard::setAsideKey = Settings::postcardsUnread.name();

QJsonObject Postcard::toJson() const {
    QJsonObject o{{QStringLiteral("from"), from},
                  {QStringLiteral("pet"), pet},
                  {QStringLiteral("note"), note},
                  {QStringLiteral("date"), double(epoch2001().msecsTo(date)) / 1000.0}};
    if (colour) o.insert(QStringLiteral("colour"), *colour);
    return o;
}

std::optional<Postcard> Postcard::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue from = o.value(QStringLiteral("from"));
    const QJsonValue pet = o.value(QStringLiteral("pet"));
    const QJsonValue note = o.value(QStringLiteral("note"));
    const QJsonValue date = o.value(QStringLiteral("date"));
    const QJsonValue colour = o.value(QStringLiteral("colour"));
    if (!from.isString() || !pet.isString() || !note.isString() || !date.isDouble()) return std::nullopt;
    const double seconds = date.toDouble();
    // Beyond a few thousand years either way a date means nothing; keep the arithmetic finite.
    if (!(seconds > -1e11 && seconds < 1e11)) return std::nullopt;
    Postcard card{from.toString(), pet.toString(), note.toString(),
                  epoch2001().addMSecs(qint64(seconds * 1000.0)), std::nullopt};
    if (!colour.isUndefined() && !colour.isNull()) {
        card.colour = kit::wholeNumber(colour);
        if (!card.colour) return std::nullopt;
    }
    return card;
}

std::vector<Postcard> Postcard::all(const Defaults& settings) {
    const auto stored = settings.value(key);
    if (!stored) return {};
    return readAlbum(*stored).value_or(std::vector<Postcard>());
}

std::vector<Postcard> Postcard::all() {
    return all(Defaults::shared());
}

void Postcard::keep(const Postcard& card, Defaults& settings) {
    const auto stored = settings.value(key);
    std::vector<Postcard> cards;
    if (stored) {
        if (auto read = readAlbum(*stored)) {
            cards = std::move(*read);
        } else {
            QJsonArray aside = settings.array(setAsideKey).value_or(QJsonArray());
            aside.append(*stored);
            settings.set(setAsideKey, aside);
        }
    }
    cards.push_back(card);
    if (cards.size() > size_t(maxKept)) cards.erase(cards.begin(), cards.end() - maxKept);
    QJsonArray album;
    for (const Postcard& c : cards)
        album.append(c.toJson());
    settings.set(key, album);
}

void Postcard::keep(const Postcard& card) {
    keep(card, Defaults::shared());
}
