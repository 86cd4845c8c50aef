#include "desk/Strut.h"

#include <gtest/gtest.h>

namespace {

using desk::Strut;

Strut bottomPanel(quint32 height, quint32 startX, quint32 endX) {
    return *Strut::fromPartial(std::vector<quint32>{0, 0, 0, height, 0, 0, 0, 0, 0, 0, startX, endX});
}

struct WorkAreaCase {
    const char* name;
    QRect screen;
    QSize root;
    std::vector<Strut> struts;
    QRect expected;
};

TEST(DeskStrut, WorkAreaOfEachDisplay) {
    const QSize single(1920, 1080), sideBySide(3200, 1080);
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1280, 1024);
    const std::vector<WorkAreaCase> cases = {
        {"no panels", left, single, {}, left},
        {"bottom panel", left, single, {bottomPanel(30, 0, 1919)}, QRect(0, 0, 1920, 1050)},
        // The right display is shorter: its panel's strut counts from the bottom of the whole root.
        {"panel on the shorter display",
         right,
         sideBySide,
         {bottomPanel(56 + 30, 1920, 3199)},
         QRect(1920, 0, 1280, 994)},
        {"that panel leaves the other display alone",
         left,
         sideBySide,
         {bottomPanel(56 + 30, 1920, 3199)},
         left},
        {"a panel's last column is inclusive",
         left,
         sideBySide,
         {bottomPanel(30, 1919, 3199)},
         QRect(0, 0, 1920, 1050)},
        {"a panel starting right of the display", left, sideBySide, {bottomPanel(30, 1920, 3199)}, left},
        {"a band below the display does nothing", right, sideBySide, {bottomPanel(30, 1920, 3199)}, right},
        {"the lower of two panels wins",
         left,
         single,
         {bottomPanel(30, 0, 1919), bottomPanel(48, 0, 500)},
         QRect(0, 0, 1920, 1032)},
        {"a band swallowing the display is ignored", left, single, {bottomPanel(2000, 0, 1919)}, left},
        {"old style strut spans the whole edge",
         left,
         single,
         {*Strut::fromFull(std::vector<quint32>{10, 20, 25, 30}, single)},
         QRect(10, 25, 1920 - 30, 1080 - 55)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desk::workAreaOf(c.screen, c.root, c.struts), c.expected) << c.name;
}

TEST(DeskStrut, WrongCountsAreRefused) {
    EXPECT_FALSE(Strut::fromPartial(std::vector<quint32>(11, 1)));
    EXPECT_FALSE(Strut::fromPartial(std::vector<quint32>(13, 1)));
    EXPECT_FALSE(Strut::fromFull(std::vector<quint32>(3, 1), QSize(10, 10)));
    EXPECT_FALSE(Strut::fromFull({}, QSize(10, 10)));
}

} // namespace
