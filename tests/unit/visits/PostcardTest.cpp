#include "visits/Postcard.h"

#include "services/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

class PostcardTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Defaults settings{dir.path() + "/defaults.json"};

    static Postcard card(int n) {
        return Postcard{QStringLiteral("Sam"), QStringLiteral("Gerald"), QStringLiteral("card %1").arg(n),
                        QDateTime(QDate(2026, 12, 16), QTime(15, 0), QTimeZone::utc()).addSecs(n),
                        std::nullopt};
    }
};

TEST_F(PostcardTest, StoresDatesAsSecondsSince2001AndColourOnlyWhenPresent) {
    Postcard c = card(0);
    c.date = QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), QTimeZone::utc());
    Postcard::keep(c, settings);
    const QJsonObject stored = settings.array("postcards")->at(0).toObject();
    EXPECT_EQ(stored.value("date").toDouble(), 86401.5);
    EXPECT_FALSE(stored.contains("colour"));
    EXPECT_EQ(stored.value("from").toString(), "Sam");

    c.colour = 0x6FD08A;
    Postcard::keep(c, settings);
    const auto all = Postcard::all(settings);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].date, c.date);
    EXPECT_EQ(all[1], c);
}

TEST_F(PostcardTest, KeepsTheNewest40InOrder) {
    for (int i = 0; i < 41; ++i)
        Postcard::keep(card(i), settings);
    const auto all = Postcard::all(settings);
    ASSERT_EQ(all.size(), 40u);
    EXPECT_EQ(all.front().note, "card 1");
    EXPECT_EQ(all.back().note, "card 40");
    EXPECT_EQ(Postcard::all(Defaults(settings.path())).size(), 40u); // and so does the file
}

TEST_F(PostcardTest, ABrokenAlbumReadsEmptyAndIsSetAsideBeforeANewOne) {
    const QJsonArray broken{QJsonObject{{"from", "Sam"}, {"pet", "Gerald"}, {"note", "hi"}}}; // no date
    for (const QJsonValue& bad :
         {QJsonValue(broken), QJsonValue("cards"),
          QJsonValue(QJsonArray{QJsonObject{
              {"from", "Sam"}, {"pet", "G"}, {"note", "hi"}, {"date", 1.0}, {"colour", "green"}}})}) {
        settings.set("postcards", bad);
        EXPECT_TRUE(Postcard::all(settings).empty());
    }
    settings.set("postcards", broken);
    Postcard::keep(card(1), settings);
    ASSERT_EQ(Postcard::all(settings).size(), 1u);
    EXPECT_EQ(settings.array("postcardsUnread"), QJsonArray{broken});
}

} // namespace
