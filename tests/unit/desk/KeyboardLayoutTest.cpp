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
