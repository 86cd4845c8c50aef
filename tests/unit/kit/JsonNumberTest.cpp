#include "kit/JsonNumber.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The number as it arrives: parsed from the text of a JSON array of one element.
QJsonValue parsed(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

TEST(KitJsonNumber, AcceptsWholeNumbersThatFitInSixtyFourBits) {
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    constexpr qint64 least = std::numeric_limits<qint64>::min();
    const struct {
        QJsonValue value;
        qint64 expected;
    } cases[] = {
        {parsed("0"), 0},
        {parsed("-0"), 0},
        {parsed("42"), 42},
        {parsed("-7"), -7},
        {parsed("5.0"), 5},
        {parsed("1e3"), 1000},
        {parsed("9007199254740993"),
         9007199254740993}, // above 2^53: kept exact, not rounded through a double
        {parsed("-9223372036854775808"), least},
        {QJsonValue(most), most},
        {QJsonValue(least), least},
        {QJsonValue(-4.0), -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact).toStdString());
        const auto got = kit::wholeNumber(c.value);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected);
    }
}

TEST(KitJsonNumber, RefusesFractionsHugeNumbersAndOtherTypes) {
    const QJsonValue cases[] = {
        parsed("3.5"),
        parsed("-0.25"),
        parsed("1e300"),
        parsed("-1e300"),
        parsed("9223372036854775808"), // 2^63: one past the largest qint64
        parsed("\"5\""),
        parsed("true"),
        parsed("null"),
        parsed("[5]"),
        parsed("{\"n\": 5}"),
        QJsonValue(QJsonValue::Undefined),
    };
    for (const QJsonValue& value : cases) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_FALSE(kit::wholeNumber(value).has_value());
    }
}
