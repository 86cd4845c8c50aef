// The limits by address, on the server's clock as given: the figures behind "the whole code space takes
// more than a year from one address".
#include "relay/AddressLimits.h"
#include "relay/FriendCodes.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(AddressLimits, AGuesserGetsSixtyUnknownCodesAtOnceThenSixAMinute) {
    AddressLimits limits;
    // Sixty codes that belong to nobody asked every second for an hour, from one address.
    int answered = 0;
    for (qint64 ms = 0; ms < 3'600'000; ms += 1000) {
        if (!limits.mayLookUp("203.0.113.5", ms)) continue;
        limits.lookedUp("203.0.113.5", 60, ms);
        answered += 60;
    }
    // The burst, an hour's worth, and the one request of sixty that went into debt.
    EXPECT_EQ(answered, 60 + 360);
    EXPECT_TRUE(limits.mayLookUp("198.51.100.1", 0)) << "another address pays nothing of it";

    // The whole space of codes: a word of 54, a digit of 8 and three characters of the alphabet.
    const double space = 54.0 * 8 * std::pow(double(sizeof FriendCodes::alphabet - 1), 3);
    EXPECT_EQ(space, 10'536'048);
    const double years = space / AddressLimits::unknownCodesPerHour / 24 / 365;
    EXPECT_GT(years, 3.3);

    // A quiet hour later the address is forgotten and has its burst again.
    limits.forgetIdle(3'600'000 + 1000 + 3'600'000 * 2);
    EXPECT_EQ(limits.addresses(), 0);
}

TEST(AddressLimits, AnOfficeOfFiftyNewInstallsThenOneEverySeventyTwoSeconds) {
    AddressLimits limits;
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(limits.admitNew("198.51.100.7", 0)) << i;
    EXPECT_FALSE(limits.admitNew("198.51.100.7", 0));
    EXPECT_FALSE(limits.admitNew("198.51.100.7", 71'000));
    EXPECT_TRUE(limits.admitNew("198.51.100.7", 72'500));
    EXPECT_FALSE(limits.admitNew("198.51.100.7", 72'500));
    EXPECT_TRUE(limits.admitNew("198.51.100.8", 72'500));
}
