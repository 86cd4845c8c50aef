#include "visits/TripStory.h"

#include "support/Gerald.h"

#include <gtest/gtest.h>

namespace {

VisitMessage home(QStringList events = {}) {
    VisitMessage m;
    m.kind = QStringLiteral("home");
    if (!events.isEmpty()) m.events = events;
    return m;
}

TEST(TripStoryTest, ReasonsTellTheirOwnStoryWithTheLabelInTheGap) {
    const QString l = QStringLiteral("Sam's Gerald");
    const struct {
        const char* reason;
        const char* situation;
        const char* fallback;
    } rows[] = {
        {"declined",
         "You went to visit Sam's Gerald but they would not let you in, so you have come straight home.",
         "They wouldn't let me in."},
        {"nobody",
         "You went to visit Sam's Gerald and knocked, but nobody answered the door. You have come home.",
         "Nobody answered."},
        {"closed-to-strangers",
         "You came home because Sam's Gerald only allows visits from people they've added.",
         "They need to add your friend code first."},
        {"busy", "You came home because Sam's Gerald is busy with another visit.",
         "They're busy with another visit."},
        {"too-many", "You tried to set out again too soon.", "I'll try again in a moment."},
        {"lost",
         "You were visiting Sam's Gerald when the way home vanished. You found your own way back, "
         "eventually.",
         "Got a bit lost coming back."},
        {"something new",
         "You were visiting Sam's Gerald when the way home vanished. You found your own way back, "
         "eventually.",
         "Got a bit lost coming back."},
    };
    for (const auto& row : rows) {
        const auto told = TripStory::forReason(QString::fromUtf8(row.reason), l);
        EXPECT_EQ(told.situation, QString::fromUtf8(row.situation)) << row.reason;
        EXPECT_EQ(told.fallback, QString::fromUtf8(row.fallback)) << row.reason;
    }
}

TEST(TripStoryTest, ReplyLinesComeInTableOrderWithTheirEffects) {
    VisitMessage m = home({"sentHome", "shot", "thrown", "pint", "fed", "fed"});
    m.took = QStringLiteral("biscuit");
    m.gift = QStringLiteral("coins");
    m.note = QStringLiteral("bye");
    const auto told = TripStory::linesOf(m);
    EXPECT_EQ(told.lines, (QStringList{"they fed you", "they gave you a pint and you are still drunk",
                                       "they threw you about", "they shot you", "they sent you home early",
                                       "you nicked a biscuit from them and got away with it",
                                       "they gave you a pocketful of coins to bring home",
                                       "they wrote a postcard for you to carry back"}));
    // fed -30 hunger +12 mood, pint +10, thrown -6, shot -20; once each however often they occur.
    EXPECT_EQ(told.effects, (TripStory::Effects{-30, 12 + 10 - 6 - 20, true, true}));
    EXPECT_EQ(told.took, QStringLiteral("biscuit"));
}

TEST(TripStoryTest, UnknownTookIsIgnoredAndAnEmptyReplyIsNothingMuch) {
    VisitMessage m = home();
    m.took = QStringLiteral("moon");
    auto told = TripStory::linesOf(m);
    EXPECT_EQ(told.lines, QStringList{"nothing much happened"});
    EXPECT_FALSE(told.took);
    EXPECT_EQ(told.effects, TripStory::Effects{});

    m.gift = QStringLiteral("unicorn"); // an unknown gift key is named as it stands
    EXPECT_EQ(TripStory::linesOf(m).lines, QStringList{"they gave you a unicorn to bring home"});
    m.gift.reset();
    m.note = QStringLiteral("hi"); // a note alone is something
    EXPECT_EQ(TripStory::linesOf(m).lines, QStringList{"they wrote a postcard for you to carry back"});
}

TEST(TripStoryTest, FirstPersonRewriteOfEveryLine) {
    EXPECT_EQ(TripStory::firstPerson("they fed you, they gave you a pint and you are still drunk"),
              "they fed me, they gave me a pint");
    EXPECT_EQ(TripStory::firstPerson("they threw you about, they shot you"),
              "they threw me about, they shot me");
    EXPECT_EQ(TripStory::firstPerson(
                  "they sent you home early, you nicked a biscuit from them and got away with it"),
              "they sent me home early, I nicked a biscuit");
    EXPECT_EQ(
        TripStory::firstPerson("they gave you a dinner to bring home, they wrote a postcard for you to carry "
                               "back"),
        "they gave me a dinner, they sent a postcard");
}

TEST(TripStoryTest, TheLabsFarewellMakesTheWholeStory) {
    VisitMessage m = home({"fed", "pint"});
    m.gift = QStringLiteral("biscuit");
    m.note = QStringLiteral("He was no trouble. Ate everything. Come again.");
    const auto told = TripStory::forReply(m, gerald());
    EXPECT_EQ(
        told.situation,
        "You have just come home through a door after visiting Gerald, the creature on Sam's computer. While "
        "you were there: they fed you; they gave you a pint and you are still drunk; they gave you a biscuit "
        "to bring home; they wrote a postcard for you to carry back.");
    EXPECT_EQ(told.fallback, "Home again. They fed me, they gave me a pint.");

    // One line alone; no destination and no owner.
    const auto lone = TripStory::forReply(home(), std::nullopt);
    EXPECT_EQ(lone.situation,
              "You have just come home through a door after visiting a friend, the creature on "
              "someone else's computer. While you were there: nothing much happened.");
    EXPECT_EQ(lone.fallback, "Home again. Nothing much happened.");
    EXPECT_EQ(TripStory::label(std::nullopt), "a friend");
}

} // namespace
