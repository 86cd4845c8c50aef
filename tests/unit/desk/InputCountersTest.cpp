#include "desk/InputCounters.h"

#include <QSet>
#include <gtest/gtest.h>
#include <vector>

namespace {

using desk::InputCounters;

TEST(InputCountersTable, KnownKeysMapToTheirVirtualCodes) {
    struct Case {
        int evdev;
        int mac;
        const char* name;
    };
    const std::vector<Case> cases = {
        {30, 0x00, "A"},
        {31, 0x01, "S"},
        {44, 0x06, "Z"},
        {16, 0x0C, "Q"},
        {2, 0x12, "1"},
        {11, 0x1D, "0"},
        {57, 0x31, "space"},
        {28, 0x24, "return"},
        {15, 0x30, "tab"},
        {14, 51, "backspace"},
        {111, 0x75, "delete"},
        {1, 0x35, "escape"},
        {42, 0x38, "left shift"},
        {54, 0x3C, "right shift"},
        {29, 0x3B, "left control"},
        {97, 0x3E, "right ctrl"},
        {56, 0x3A, "left alt"},
        {125, 0x37, "left super"},
        {105, 0x7B, "left"},
        {103, 0x7E, "up"},
        {59, 0x7A, "F1"},
        {88, 0x6F, "F12"},
        {82, 0x52, "keypad 0"},
        {96, 0x4C, "keypad enter"},
        {52, 0x2F, "full stop"},
        {41, 0x32, "grave"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InputCounters::macKeyCodeForEvdev(c.evdev), c.mac);
        EXPECT_EQ(InputCounters::macKeyCodeForX(quint32(c.evdev + 8)), c.mac);
    }
}

TEST(InputCountersTable, LettersAndDigitsAreAllDistinct) {
    // The letter rows and the digit row of the main block.
    const std::vector<int> evdev = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 36, 37,
                                    38, 44, 45, 46, 47, 48, 49, 50, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11};
    QSet<int> codes;
    for (int e : evdev) {
        const int mac = InputCounters::macKeyCodeForEvdev(e);
        EXPECT_GE(mac, 0) << e;
        codes.insert(mac);
    }
    EXPECT_EQ(codes.size(), qsizetype(evdev.size()));
}

TEST(InputCountersTable, UnknownKeysHaveNoCode) {
    for (int evdev : {-1, 0, 84, 240, 247, 248, 464, 100000})
        EXPECT_EQ(InputCounters::macKeyCodeForEvdev(evdev), -1) << evdev;
    for (quint32 x : {0u, 7u, 255u, 256u, 0xFFFFFFFFu})
        EXPECT_EQ(InputCounters::macKeyCodeForX(x), -1) << x;
}

TEST(InputCountersPretend, CountersWrapAndOnlyARunningSourceNamesKeys) {
    desk::PretendInputCounters p(false);
    std::vector<int> heard;
    p.onKey = [&](int code) { heard.push_back(code); };
    EXPECT_FALSE(p.running());
    p.press(0);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(p.keyCount(), 1u);

    p.setRunning(true);
    p.setKeyCount(0xFFFFFFFFu);
    const quint32 before = p.keyCount();
    p.press(12);
    p.press(-1);
    EXPECT_EQ(p.keyCount(), 1u);
    EXPECT_EQ(quint32(p.keyCount() - before), 2u); // the difference survives the wrap
    EXPECT_EQ(heard, std::vector<int>{12});

    p.setClickCount(InputCounters::Button::right, 0xFFFFFFFFu);
    p.click(InputCounters::Button::right);
    p.click(InputCounters::Button::left);
    EXPECT_EQ(p.clickCount(InputCounters::Button::right), 0u);
    EXPECT_EQ(p.clickCount(InputCounters::Button::left), 1u);
}

TEST(InputCountersShared, InstallReplacesTheSharedSource) {
    auto* p = new desk::PretendInputCounters(true);
    InputCounters::install(std::unique_ptr<InputCounters>(p));
    EXPECT_EQ(&InputCounters::shared(), p);
    InputCounters::install(nullptr);
}

} // namespace
