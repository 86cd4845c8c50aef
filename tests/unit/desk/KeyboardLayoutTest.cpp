#include "desk/KeyboardLayout.h"

#include <gtest/gtest.h>

TEST(KeyboardLayout, ModelNamesTellIsoFromAnsi) {
    using desk::KeyboardKind;
    const std::pair<const char*, std::optional<KeyboardKind>> cases[] = {
        {"pc105", KeyboardKind::iso},
        {"pc102", KeyboardKind::iso},
        {"PC105", KeyboardKind::iso},
        {"applealu_iso", KeyboardKind::iso},
        {"pc104", KeyboardKind::ansi},
        {"pc101", KeyboardKind::ansi},
        {"applealu_ansi", KeyboardKind::ansi},
        {"thinkpad", std::nullopt},
        {"", std::nullopt},
        {"evdev", std::nullopt},
    };
    for (const auto& [model, kind] : cases)
        EXPECT_EQ(desk::KeyboardLayout::kindOfModel(QString::fromLatin1(model)), kind) << model;
}

TEST(KeyboardLayout, KeySymbolsTypeTheirCharacters) {
    const std::pair<quint32, QString> cases[] = {
        {0x60, "`"},                  // grave
        {0x5c, "\\"},                 // backslash
        {0xa7, QString(QChar(0xA7))}, // section, Latin-1
        {0xb2, QString(QChar(0xB2))}, // twosuperior
        {0xfe52, "^"},                // dead_circumflex
        {0xfe50, "`"},                // dead_grave
        {0x10004d8, QString(QChar(0x04D8))},
        {0xff0d, ""}, // Return
        {0, ""},
    };
    for (const auto& [sym, text] : cases)
        EXPECT_EQ(desk::X11KeyboardLayout::typed(sym), text) << std::hex << sym;
}
