#include "visits/FakeFriend.h"

#include <gtest/gtest.h>

namespace {

// The hosting and knocking lines over a real network are in tests/lan; here the strangers' branch,
// which only the relay reaches.
TEST(FakeFriend, AStrangerGetsTheLastCannedCardInsteadOfTheNote) {
    const VisitMessage friendly = FakeFriend::homeRecord(false).cleaned();
    const VisitMessage stranger = FakeFriend::homeRecord(true).cleaned();
    EXPECT_EQ(
        FakeFriend::reportLine(friendly),
        R"(home: accepted=- events=["fed", "pint"] note=He was no trouble. Ate everything. Come again. )"
        R"(preset=- gift=biscuit from=Pemmet)");
    EXPECT_EQ(FakeFriend::reportLine(stranger),
              R"(home: accepted=- events=["fed", "pint"] note=- preset=7 gift=biscuit from=Pemmet)");
}

} // namespace
