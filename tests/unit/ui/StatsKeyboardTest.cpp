#include "ui/StatsKeyboard.h"
#include "ui/StatsNumbers.h"

#include <gtest/gtest.h>

namespace {

using desk::KeyboardKind;

// Colour channels as 0..255 integers, for comparing to within rounding.
void expectColour(const QColor& c, double r, double g, double b) {
    EXPECT_NEAR(c.redF(), r, 0.005);
    EXPECT_NEAR(c.greenF(), g, 0.005);
    EXPECT_NEAR(c.blueF(), b, 0.005);
}

} // namespace

TEST(StatsKeyboard, HeatIsTheSquareRootOfTheShareAndNeverBelowATenth) {
    struct Case {
        qint64 count, most;
        double level;
    };
    const Case cases[] = {
        {0, 10000, 0},      // never pressed
        {1, 10000, 0.1},    // sqrt(0.0001) = 0.01, raised to 0.1
        {100, 10000, 0.1},  // exactly a tenth
        {2500, 10000, 0.5}, // sqrt(0.25)
        {10000, 10000, 1},  // the most pressed key
        {1, 1, 1},          // one key pressed once
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StatsKeyboard::level(c.count, c.most), c.level) << c.count << " of " << c.most;

    expectColour(StatsKeyboard::heat(0), 0.36, 0.33, 0.43);
    expectColour(StatsKeyboard::heat(1.0 / 3), 0.35, 0.66, 0.96);
    expectColour(StatsKeyboard::heat(0.5), 0.655, 0.685, 0.595); // halfway from blue to amber
    expectColour(StatsKeyboard::heat(2.0 / 3), 0.96, 0.71, 0.23);
    expectColour(StatsKeyboard::heat(1), 0.9, 0.28, 0.3);
    expectColour(StatsKeyboard::heat(7), 0.9, 0.28, 0.3);
    expectColour(StatsKeyboard::heat(-1), 0.36, 0.33, 0.43);
}

TEST(StatsKeyboard, RowsFitTheBoardAndPlaceTheIsoKeys) {
    for (KeyboardKind kind : {KeyboardKind::ansi, KeyboardKind::iso}) {
        const auto rows = StatsKeyboard::rows(kind);
        ASSERT_EQ(rows.size(), 6u);
        for (const auto& row : rows) {
            double units = 0;
            for (const auto& key : row)
                units += key.units;
            EXPECT_NEAR(units, 14.5, 1e-9)
                << (kind == KeyboardKind::iso ? "ISO " : "ANSI ") << row[0].label.toStdString();
        }
    }
    const auto codes = [](const std::vector<StatsKeyboard::Key>& row) {
        std::vector<int> out;
        for (const auto& key : row)
            out.push_back(key.code);
        return out;
    };
    const auto ansi = StatsKeyboard::rows(KeyboardKind::ansi);
    const auto iso = StatsKeyboard::rows(KeyboardKind::iso);
    // The key left of 1 is recorded as 50 on both; ISO adds the key left of Z (10) beside a short Shift,
    // and moves Return up and the backslash down.
    EXPECT_EQ(ansi[1][0].code, 50);
    EXPECT_EQ(ansi[1][0].label, "`");
    EXPECT_EQ(iso[1][0].code, 50);
    EXPECT_EQ(iso[1][0].label, "`") << "a PC keyboard's cap";
    EXPECT_EQ(codes(ansi[4]).front(), 56);
    EXPECT_EQ(ansi[4][0].units, 2.25);
    const std::vector<int> isoShiftRow = codes(iso[4]), isoHomeRow = codes(iso[3]);
    EXPECT_EQ(std::vector<int>(isoShiftRow.begin(), isoShiftRow.begin() + 3), (std::vector<int>{56, 10, 6}));
    EXPECT_EQ(codes(ansi[2]).back(), 42);
    EXPECT_EQ(codes(iso[2]).back(), 36);
    EXPECT_EQ(std::vector<int>(isoHomeRow.end() - 2, isoHomeRow.end()), (std::vector<int>{42, 36}));
    for (const auto& row : ansi)
        for (const auto& key : row)
            EXPECT_NE(key.code, 10);

    const auto names = StatsKeyboard::names(iso);
    EXPECT_EQ(names.value(50), "`");
    EXPECT_EQ(names.value(10), "\\");
    EXPECT_EQ(names.value(36), "RET"); // not "RT", the short ISO cap
    EXPECT_EQ(names.value(56), "SHIFT");
    EXPECT_EQ(names.value(126), "UP");
    EXPECT_EQ(names.value(123), "LEFT");
    EXPECT_EQ(names.value(55), "SUPER");
    EXPECT_EQ(names.value(51), "BKSP");
    EXPECT_FALSE(names.contains(StatsKeyboard::arrowPairCode));

    EXPECT_EQ(StatsKeyboard::keyWidth(1), 51);
    EXPECT_EQ(StatsKeyboard::keyWidth(1.25), 65); // 64.5, halves away from zero
    EXPECT_EQ(StatsKeyboard::keyWidth(5), 267);
}

// The caps that differ between layouts come from the layout when the pixel font draws them, else they
// are a PC keyboard's.
TEST(StatsKeyboard, LayoutCapsShowWhereTheFontDrawsThem) {
    struct Case {
        const char* layout;
        KeyboardKind kind;
        desk::Keycaps caps;
        QString leftOfOne, leftOfZ, backslash;
    };
    const Case cases[] = {
        {"unknown ANSI", KeyboardKind::ansi, {}, "`", "", "\\"},
        {"unknown ISO", KeyboardKind::iso, {}, "`", "\\", "\\"},
        {"British", KeyboardKind::iso, {"`", "\\", "#"}, "`", "\\", "\\"}, // no glyph for #
        {"German", KeyboardKind::iso, {"^", "<", "#"}, "^", "<", "\\"},
        {"French", KeyboardKind::iso, {QString(QChar(0xB2)), "<", "*"}, "`", "<", "\\"},
        {"lower case", KeyboardKind::iso, {"q", "z", "x"}, "Q", "Z", "X"},
        {"two characters", KeyboardKind::ansi, {"ab", "", "/"}, "`", "", "/"},
    };
    for (const Case& c : cases) {
        const auto rows = StatsKeyboard::rows(c.kind, c.caps);
        QMap<int, QString> labels;
        for (const auto& row : rows)
            for (const auto& key : row)
                if (key.code == 50 || key.code == 10 || key.code == 42) labels[key.code] = key.label;
        EXPECT_EQ(labels.value(50), c.leftOfOne) << c.layout;
        EXPECT_EQ(labels.value(10), c.leftOfZ) << c.layout;
        EXPECT_EQ(labels.value(42), c.backslash) << c.layout;
    }
}

TEST(StatsNumbers, CompactDurationsAndTiles) {
    const std::pair<qint64, const char*> counts[] = {{0, "0"},         {999, "999"},   {1000, "1.0K"},
                                                     {9999, "10.0K"},  {10000, "10K"}, {999999, "999K"},
                                                     {1500000, "1.5M"}};
    for (const auto& [n, text] : counts)
        EXPECT_EQ(StatsNumbers::compact(n), text) << n;
    const std::pair<double, const char*> durations[] = {{0, "0M"},     {59, "0M"},      {60, "1M"},
                                                        {3599, "59M"}, {3600, "1H 0M"}, {7800, "2H 10M"}};
    for (const auto& [s, text] : durations)
        EXPECT_EQ(StatsNumbers::duration(s), text) << s;
    EXPECT_EQ(StatsNumbers::distance(312.4), "312 M");
    EXPECT_EQ(StatsNumbers::distance(999.4), "999 M");
    EXPECT_EQ(StatsNumbers::distance(1250), "1.25 KM");
    EXPECT_EQ(StatsNumbers::speed(0), "-");
    EXPECT_EQ(StatsNumbers::speed(95.5), "96");
    EXPECT_EQ(StatsNumbers::firstCharacters("Visual Studio Code - Insiders", 15), "Visual Studio C");
    EXPECT_EQ(StatsNumbers::firstCharacters("Terminal", 15), "Terminal");
    // A letter with its combining accent is one character.
    EXPECT_EQ(StatsNumbers::firstCharacters(QString::fromUtf8("Cafe\u0301 Noir"), 4),
              QString::fromUtf8("Cafe\u0301"));
}
