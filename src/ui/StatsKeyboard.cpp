#include "ui/StatsKeyboard.h"

#include "gfx/PixelFont.h"

#include <algorithm>
#include <cmath>

namespace StatsKeyboard {

namespace {

// The layout's cap when it is one character the pixel font draws, else the PC keyboard's.
QString cap(const QString& typed, const QString& pc) {
    const QString upper = typed.toUpper();
    return upper.size() == 1 && PixelFont::glyphs().count(upper[0]) ? upper : pc;
}

} // namespace

Rows rows(desk::KeyboardKind kind, const desk::Keycaps& caps) {
    const bool iso = kind == desk::KeyboardKind::iso;
    const QString backslash = cap(caps.backslash, QStringLiteral("\\"));
    const auto ones = [](std::initializer_list<std::pair<int, const char*>> keys) {
        std::vector<Key> out;
        for (const auto& [code, label] : keys)
            out.push_back({code, QString::fromUtf8(label), 1});
        return out;
    };
    const auto append = [](std::vector<Key>& row, const std::vector<Key>& more) {
        row.insert(row.end(), more.begin(), more.end());
    };
    Rows r(6);

    r[0].push_back({53, QStringLiteral("ESC"), 1.5});
    const int functionCodes[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    for (int i = 0; i < 12; ++i)
        r[0].push_back({functionCodes[i], QStringLiteral("F%1").arg(i + 1), 13.0 / 12.0});

    // The tap records the key left of 1 as 50 on every board, and the extra key of ISO boards (left of
    // Z) as 10: each is drawn where it sits.
    r[1].push_back({50, cap(caps.leftOfOne, QStringLiteral("`")), 1});
    append(r[1], ones({{18, "1"},
                       {19, "2"},
                       {20, "3"},
                       {21, "4"},
                       {23, "5"},
                       {22, "6"},
                       {26, "7"},
                       {28, "8"},
                       {25, "9"},
                       {29, "0"},
                       {27, "-"},
                       {24, "="}}));
    r[1].push_back({51, QStringLiteral("BKSP"), 1.5});

    r[2].push_back({48, QStringLiteral("TAB"), 1.5});
    append(r[2], ones({{12, "Q"},
                       {13, "W"},
                       {14, "E"},
                       {15, "R"},
                       {17, "T"},
                       {16, "Y"},
                       {32, "U"},
                       {34, "I"},
                       {31, "O"},
                       {35, "P"},
                       {33, "["},
                       {30, "]"}}));
    r[2].push_back(iso ? Key{36, QStringLiteral("RET"), 1} : Key{42, backslash, 1});

    r[3].push_back({57, QStringLiteral("CAPS"), 1.75});
    append(r[3], ones({{0, "A"},
                       {1, "S"},
                       {2, "D"},
                       {3, "F"},
                       {5, "G"},
                       {4, "H"},
                       {38, "J"},
                       {40, "K"},
                       {37, "L"},
                       {41, ";"},
                       {39, "'"}}));
    if (iso) {
        r[3].push_back({42, backslash, 1});
        r[3].push_back({36, QStringLiteral("RT"), 0.75});
    } else {
        r[3].push_back({36, QStringLiteral("RET"), 1.75});
    }

    if (iso) {
        r[4].push_back({56, QStringLiteral("SHFT"), 1.25});
        r[4].push_back({10, cap(caps.leftOfZ, QStringLiteral("\\")), 1});
    } else {
        r[4].push_back({56, QStringLiteral("SHIFT"), 2.25});
    }
    append(r[4], ones({{6, "Z"},
                       {7, "X"},
                       {8, "C"},
                       {9, "V"},
                       {11, "B"},
                       {45, "N"},
                       {46, "M"},
                       {43, ","},
                       {47, "."},
                       {44, "/"}}));
    r[4].push_back({60, QStringLiteral("SHIFT"), 2.25});

    append(r[5], ones({{63, "FN"}, {59, "CTL"}, {58, "ALT"}}));
    r[5].push_back({55, QStringLiteral("SUPER"), 1.25});
    r[5].push_back({49, QStringLiteral("SPACE"), 5});
    r[5].push_back({54, QStringLiteral("SUPER"), 1.25});
    append(r[5], ones({{61, "ALT"}, {123, "<"}, {arrowPairCode, ""}, {124, ">"}}));
    return r;
}

QMap<int, QString> names(const Rows& rows) {
    QMap<int, QString> n{{126, QStringLiteral("UP")},
                         {125, QStringLiteral("DOWN")},
                         {123, QStringLiteral("LEFT")},
                         {124, QStringLiteral("RIGHT")}};
    for (const auto& row : rows)
        for (const Key& key : row)
            if (key.code >= 0 && !n.contains(key.code)) n.insert(key.code, key.label);
    n.insert(36, QStringLiteral("RET"));
    n.insert(56, QStringLiteral("SHIFT"));
    n.insert(60, QStringLiteral("SHIFT"));
    return n;
}

double level(qint64 count, qint64 most) {
    if (count <= 0) return 0;
    return std::max(0.1, std::sqrt(double(count) / double(std::max<qint64>(most, 1))));
}

QColor heat(double x) {
    static const double stops[4][3] = {
        {0.36, 0.33, 0.43}, {0.35, 0.66, 0.96}, {0.96, 0.71, 0.23}, {0.9, 0.28, 0.3}};
    const double t = x <= 0 ? 0 : std::min(x, 1.0) * 3;
    const int i = std::min(int(t), 2);
    const double f = t - i;
    const auto mix = [&](int c) { return stops[i][c] + (stops[i + 1][c] - stops[i][c]) * f; };
    return QColor::fromRgbF(float(mix(0)), float(mix(1)), float(mix(2)));
}

int keyWidth(double units) {
    return int(std::lround(51 * units + 3 * (units - 1)));
}

} // namespace StatsKeyboard
