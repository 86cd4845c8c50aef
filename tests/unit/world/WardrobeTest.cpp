#include "world/Wardrobe.h"

#include "gfx/PixelRig.h"
#include "gfx/SpriteBook.h"
#include "services/Settings.h"
#include "support/TestFiles.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The scene's side of the wardrobe, written down: its party hat and the stickers earned.
struct FakeHost {
    bool ownsHat = false;
    bool hatOn = false;
    int hatToggles = 0;
    int redresses = 0;
    QMap<QString, QString> earned;

    Wardrobe::Host host() {
        return {[this] { return ownsHat; }, [this] { return hatOn; },
                [this] {
                    ++hatToggles;
                    hatOn = !hatOn;
                },
                [this] { ++redresses; }, [this] { return earned; }};
    }
};

const Wardrobe::Item& item(const char* id) {
    const auto* found = Wardrobe::find(QString::fromLatin1(id));
    EXPECT_NE(found, nullptr) << id;
    return *found;
}

class WardrobeTest : public ::testing::Test {
protected:
    testfiles::ScopedDefaults defaults;
    FakeHost fake;
};

} // namespace

TEST_F(WardrobeTest, CatalogueHasEveryItemInItsSlotWithItsPictureOnTheSheet) {
    const auto& items = Wardrobe::items();
    ASSERT_EQ(items.size(), 49u);
    std::map<Wardrobe::Slot, int> perSlot;
    for (const auto& i : items) {
        ++perSlot[i.slot];
        if (i.sprite) EXPECT_TRUE(SpriteBook::shared().has(*i.sprite)) << i.id.toStdString();
        EXPECT_EQ(i.slot == Wardrobe::Slot::shoes, i.colour.has_value()) << i.id.toStdString();
    }
    EXPECT_EQ(perSlot[Wardrobe::Slot::hat], 21);
    EXPECT_EQ(perSlot[Wardrobe::Slot::eyes], 7);
    EXPECT_EQ(perSlot[Wardrobe::Slot::neck], 6);
    EXPECT_EQ(perSlot[Wardrobe::Slot::back], 5);
    EXPECT_EQ(perSlot[Wardrobe::Slot::outfit], 5);
    EXPECT_EQ(perSlot[Wardrobe::Slot::shoes], 5);
    EXPECT_EQ(items.front().id, "party");
    EXPECT_EQ(items[7].name, "A DUCK");
    EXPECT_EQ(items[20].cost, 3000);
    EXPECT_EQ(items.back().id, "goldshoes");
    EXPECT_EQ(*items.back().colour, 0xFFD23Fu);
    EXPECT_EQ(Wardrobe::slotNamed("outfit"), Wardrobe::Slot::outfit);
    EXPECT_FALSE(Wardrobe::slotNamed("feet"));
}

TEST_F(WardrobeTest, CrownAndBowTakeTurnsOnTheHatSlot) {
    fake.earned = {{"wpm80", "2026-12-01"}};
    Settings::wearCrown.set(true);
    EXPECT_TRUE(Wardrobe::isOn(item("crown"), fake.host()));

    Wardrobe::toggle(item("bow"), fake.host());
    EXPECT_FALSE(Settings::wearCrown.value());
    EXPECT_EQ(Wardrobe::worn().value("hat"), "bow");
    EXPECT_FALSE(Wardrobe::isOn(item("crown"), fake.host()));

    Wardrobe::toggle(item("crown"), fake.host());
    EXPECT_FALSE(Wardrobe::worn().contains("hat"));
    EXPECT_TRUE(Settings::wearCrown.value());
    EXPECT_EQ(fake.redresses, 2);

    // Toggling what is on only empties the slot.
    Wardrobe::toggle(item("crown"), fake.host());
    EXPECT_FALSE(Settings::wearCrown.value());
    EXPECT_TRUE(Wardrobe::worn().isEmpty());
}

TEST_F(WardrobeTest, PartyHatComesOffForAnyOtherHatAndClearsTheSlotWhenPutBack) {
    fake.ownsHat = fake.hatOn = true;
    Wardrobe::toggle(item("cap"), fake.host());
    EXPECT_EQ(fake.hatToggles, 1);
    EXPECT_FALSE(fake.hatOn);

    Settings::wearCrown.set(true);
    Wardrobe::toggle(item("party"), fake.host());
    EXPECT_EQ(fake.hatToggles, 2);
    EXPECT_TRUE(fake.hatOn);
    EXPECT_FALSE(Wardrobe::worn().contains("hat"));
    EXPECT_FALSE(Settings::wearCrown.value());
    EXPECT_TRUE(Wardrobe::isOn(item("party"), fake.host()));
}

TEST_F(WardrobeTest, StickerItemsAreOwnedByTheirStickers) {
    for (int i = 0; i < 9; ++i)
        fake.earned.insert(QStringLiteral("s%1").arg(i), "2026-12-01");
    EXPECT_FALSE(Wardrobe::has(item("shades"), fake.host()));
    fake.earned.insert("mouse1k", "2026-12-01");
    EXPECT_TRUE(Wardrobe::has(item("shades"), fake.host()));
    EXPECT_TRUE(Wardrobe::has(item("redshoes"), fake.host()));
    EXPECT_FALSE(Wardrobe::has(item("crown"), fake.host()));
    EXPECT_FALSE(Wardrobe::has(item("party"), fake.host()));
    fake.ownsHat = true;
    EXPECT_TRUE(Wardrobe::has(item("party"), fake.host()));
    EXPECT_EQ(Wardrobe::howToEarn(item("crown")), "TYPE 80 WPM");
    EXPECT_EQ(Wardrobe::howToEarn(item("shades")), "10 STICKERS");
    EXPECT_EQ(Wardrobe::howToEarn(item("redshoes")), "MOUSE 1 KM");
    EXPECT_FALSE(Wardrobe::howToEarn(item("party")));
}

TEST_F(WardrobeTest, OwnedListIsStoredSortedAndReadsPastJunk) {
    Wardrobe::setOwned({"tie", "bow", "3d"});
    EXPECT_EQ(Settings::wardrobeOwned.value(), QJsonArray({"3d", "bow", "tie"}));
    EXPECT_FALSE(Wardrobe::has(item("cap"), fake.host()));
    EXPECT_TRUE(Wardrobe::has(item("tie"), fake.host()));

    Settings::wardrobeOwned.set(QJsonArray{"cap", 7, QJsonObject{}, "nonsense"});
    EXPECT_EQ(Wardrobe::owned(), (QSet<QString>{"cap", "nonsense"}));
}

TEST_F(WardrobeTest, DressPutsOnlyOwnedItemsInTheirOwnSlotOnTheRig) {
    PixelRig rig(PixelLook::main());
    Wardrobe::setOwned({"blueshoes", "cape", "tux", "specs"});
    Settings::wardrobeWorn.set(QJsonObject{{"shoes", "blueshoes"},
                                           {"back", "cape"},
                                           {"outfit", "specs"},  // wrong slot
                                           {"neck", "tie"},      // not owned
                                           {"hat", "moonboots"}, // not in the catalogue
                                           {"eyes", 42}});       // not a name
    Wardrobe::dress(rig);
    EXPECT_EQ(rig.shoeColour, 0x5AA9F5u);
    EXPECT_EQ(rig.wear, (std::map<QString, QString>{{"back", "w_cape"}}));
    EXPECT_FALSE(rig.backNode->hidden);
    EXPECT_TRUE(rig.outfitNode->hidden);
    // What dress() skipped stays stored.
    EXPECT_EQ(Wardrobe::worn().value("hat"), "moonboots");
    EXPECT_EQ(Wardrobe::worn().value("outfit"), "specs");

    Settings::wardrobeWorn.set(QJsonObject{});
    Wardrobe::dress(rig);
    EXPECT_FALSE(rig.shoeColour);
    EXPECT_TRUE(rig.wear.empty());
    EXPECT_TRUE(rig.backNode->hidden);
}

TEST_F(WardrobeTest, PreviewPlacesHatsByTheirHeight) {
    // The first opaque row of the picture, in image pixels.
    auto top = [](const Wardrobe::Item& i) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        Wardrobe::preview(painter, i, {60, 60}, 2);
        painter.end();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) return y;
        return -1;
    };
    // "hat" is 11 high: its top sits (8 - 11) x 2 above the drawing; "w_bow" 7 high: 1 x 2 below.
    EXPECT_EQ(top(item("party")), 60 - 6);
    EXPECT_EQ(top(item("bow")), 62);
}
