#include "desk/WindowRules.h"
#include "desk/WindowInfo.h"

#include <gtest/gtest.h>

namespace {

using desk::WindowKind;
using desk::WindowTraits;
namespace rules = desk::windowRules;
namespace layer = desk::layer;

struct LayerCase {
    const char* name;
    WindowTraits traits;
    std::optional<quint32> current;
    int layer;
    bool onScreen;
};

WindowTraits with(std::function<void(WindowTraits&)> change) {
    WindowTraits t;
    change(t);
    return t;
}

TEST(DeskWindowRules, Layers) {
    const std::vector<LayerCase> cases = {
        {"plain window", {}, 0u, layer::normal, true},
        {"dialog", with([](auto& t) { t.kind = WindowKind::Dialog; }), 0u, layer::normal, true},
        {"on this workspace", with([](auto& t) { t.desktop = 2; }), 2u, layer::normal, true},
        {"on every workspace", with([](auto& t) { t.desktop = rules::allDesktops; }), 2u, layer::normal,
         true},
        {"no current workspace known", with([](auto& t) { t.desktop = 5; }), std::nullopt, layer::normal,
         true},
        {"on another workspace", with([](auto& t) { t.desktop = 1; }), 2u, layer::hidden, false},
        {"minimised", with([](auto& t) { t.hidden = true; }), 0u, layer::hidden, false},
        {"unmapped", with([](auto& t) { t.viewable = false; }), 0u, layer::hidden, false},
        {"kept above", with([](auto& t) { t.above = true; }), 0u, layer::floating, true},
        {"full screen", with([](auto& t) { t.fullscreen = true; }), 0u, layer::overlay, true},
        {"dock", with([](auto& t) { t.kind = WindowKind::Dock; }), 0u, layer::dock, true},
        {"desktop", with([](auto& t) { t.kind = WindowKind::Desktop; }), 0u, layer::desktop, true},
        {"utility", with([](auto& t) { t.kind = WindowKind::Utility; }), 0u, layer::floating, true},
        {"menu", with([](auto& t) { t.kind = WindowKind::Menu; }), 0u, layer::overlay, true},
        {"notification", with([](auto& t) { t.kind = WindowKind::Notification; }), 0u, layer::overlay, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rules::layerOf(c.traits, c.current), c.layer) << c.name;
        EXPECT_EQ(rules::isOnScreen(c.traits, c.current), c.onScreen) << c.name;
    }
}

TEST(DeskWindowRules, OuterFrame) {
    const QRectF client(100, 200, 600, 400);
    EXPECT_EQ(rules::outerFrame(client, {}, {}), client);
    // Decoration around it: 1 left and right, 20 title bar, 5 bottom.
    EXPECT_EQ(rules::outerFrame(client, {1, 1, 20, 5}, {}), QRectF(99, 180, 602, 425));
    // A window drawing its own decoration with an invisible shadow of 10, 10, 8, 12.
    EXPECT_EQ(rules::outerFrame(client, {}, {10, 10, 8, 12}), QRectF(110, 208, 580, 380));
    // A shadow as wide as the window is nonsense.
    EXPECT_EQ(rules::outerFrame(client, {}, {300, 300, 0, 0}), client);
}

TEST(DeskWindowRules, Alpha) {
    EXPECT_DOUBLE_EQ(rules::alphaOf(std::nullopt), 1.0);
    EXPECT_DOUBLE_EQ(rules::alphaOf(0xFFFFFFFFu), 1.0);
    EXPECT_DOUBLE_EQ(rules::alphaOf(0u), 0.0);
    EXPECT_NEAR(rules::alphaOf(0x80000000u), 0.5, 1e-9);
}

} // namespace
