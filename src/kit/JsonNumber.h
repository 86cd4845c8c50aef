#pragma once

#include <QJsonValue>
#include <optional>

// Reading whole numbers out of JSON that came from a file or a peer. Header-only and QtCore-only, so the
// relay's wire code (which links no kit library) shares it.
namespace kit {

// The value when it is a JSON number with a whole value that fits in a qint64 (5, 5.0, 1e3, -2^63);
// nothing for fractions, numbers beyond 64 bits and every other type.
inline std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    // toInteger() falls back to its default for fractions and out-of-range numbers: two different
    // defaults agreeing means the number really is a whole qint64.
    const qint64 a = value.toInteger(0);
    if (a != value.toInteger(1)) return std::nullopt;
    return a;
}

} // namespace kit
