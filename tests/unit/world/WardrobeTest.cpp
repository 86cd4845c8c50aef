#include "world/Wardrobe.h"

#include "gfx/PixelDraw.h"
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

TEST_F(WardrobeTest, TheCatalogueRowByRow) {
    using S = Wardrobe::Slot;
    struct Row {
        const char* id;
        S slot;
        const char* name;
        int cost;
        const char* sprite; // null: none
        quint32 colour;     // 0: none
        const char* legacy; // null: none
    };
    // clang-format off
    const Row rows[] = {
        {"party", S::hat, "PARTY HAT", 800, "hat", 0, "party"},
        {"crown", S::hat, "CROWN", 0, "crown", 0, "wearCrown"},
        {"bow", S::hat, "BOW", 300, "w_bow", 0, nullptr},
        {"flower", S::hat, "FLOWER", 300, "w_flower", 0, nullptr},
        {"beanie", S::hat, "BEANIE", 400, "w_beanie", 0, nullptr},
        {"cap", S::hat, "CAP", 400, "w_cap", 0, nullptr},
        {"bucket", S::hat, "BUCKET", 500, "w_bucket", 0, nullptr},
        {"duck", S::hat, "A DUCK", 600, "duck", 0, nullptr},
        {"cone", S::hat, "CONE", 600, "w_cone", 0, nullptr},
        {"fez", S::hat, "FEZ", 700, "w_fez", 0, nullptr},
        {"chef", S::hat, "CHEF", 800, "w_chef", 0, nullptr},
        {"propeller", S::hat, "PROPELLER", 900, "w_propeller", 0, nullptr},
        {"mushroom", S::hat, "MUSHROOM", 900, "w_mushroom", 0, nullptr},
        {"cowboy", S::hat, "COWBOY", 1000, "w_cowboy", 0, nullptr},
        {"pirate", S::hat, "PIRATE", 1000, "w_pirate", 0, nullptr},
        {"grad", S::hat, "GRADUATE", 1200, "w_grad", 0, nullptr},
        {"headphones", S::hat, "HEADPHONES", 1200, "w_headphones", 0, nullptr},
        {"sombrero", S::hat, "SOMBRERO", 1400, "w_sombrero", 0, nullptr},
        {"tophat", S::hat, "TOP HAT", 1500, "w_tophat", 0, nullptr},
        {"wizard", S::hat, "WIZARD", 2000, "w_wizard", 0, nullptr},
        {"halo", S::hat, "HALO", 3000, "w_halo", 0, nullptr},
        {"shades", S::eyes, "SHADES", 0, "shades", 0, "wearShades"},
        {"specs", S::eyes, "SPECS", 400, "w_specs", 0, nullptr},
        {"patch", S::eyes, "EYE PATCH", 500, "w_patch", 0, nullptr},
        {"3d", S::eyes, "3D GLASSES", 600, "w_3d", 0, nullptr},
        {"hearts", S::eyes, "HEARTS", 700, "w_hearts", 0, nullptr},
        {"goggles", S::eyes, "GOGGLES", 800, "w_goggles", 0, nullptr},
        {"monocle", S::eyes, "MONOCLE", 1500, "w_monocle", 0, nullptr},
        {"bowtie", S::neck, "BOW TIE", 400, "w_bowtie", 0, nullptr},
        {"tie", S::neck, "TIE", 400, "w_tie", 0, nullptr},
        {"scarf", S::neck, "SCARF", 500, "w_scarf", 0, nullptr},
        {"tash", S::neck, "MOUSTACHE", 700, "w_tash", 0, nullptr},
        {"medal", S::neck, "MEDAL", 1000, "w_medal", 0, nullptr},
        {"beard", S::neck, "BEARD", 1200, "w_beard", 0, nullptr},
        {"cape", S::back, "CAPE", 1000, "w_cape", 0, nullptr},
        {"fairy", S::back, "FAIRY WINGS", 1200, "w_fairy", 0, nullptr},
        {"bat", S::back, "BAT WINGS", 1500, "w_bat", 0, nullptr},
        {"jetpack", S::back, "JETPACK", 2000, "w_jetpack", 0, nullptr},
        {"angel", S::back, "ANGEL WINGS", 2500, "w_angel", 0, nullptr},
        {"bee", S::outfit, "BEE", 800, "w_bee", 0, nullptr},
        {"hero", S::outfit, "HERO", 1000, "w_hero", 0, nullptr},
        {"tux", S::outfit, "TUXEDO", 1500, "w_tux", 0, nullptr},
        {"box", S::outfit, "A BOX", 1500, "w_box", 0, nullptr},
        {"ghost", S::outfit, "GHOST", 2000, "w_ghost", 0, nullptr},
        {"redshoes", S::shoes, "RED", 0, nullptr, 0xE5484D, "wearShoes"},
        {"blueshoes", S::shoes, "BLUE", 300, nullptr, 0x5AA9F5, nullptr},
        {"greenshoes", S::shoes, "WELLIES", 300, nullptr, 0x3B8F4C, nullptr},
        {"pinkshoes", S::shoes, "PINK", 300, nullptr, 0xFF8FA3, nullptr},
        {"goldshoes", S::shoes, "GOLD", 1500, nullptr, 0xFFD23F, nullptr},
    };
    // clang-format on
    const auto& items = Wardrobe::items();
    ASSERT_EQ(items.size(), std::size(rows));
    for (size_t i = 0; i < items.size(); ++i) {
        const Row& want = rows[i];
        const Wardrobe::Item& got = items[i];
        SCOPED_TRACE(want.id);
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.slot, want.slot);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.cost, want.cost);
        EXPECT_EQ(got.sprite, want.sprite ? std::optional<QString>(want.sprite) : std::nullopt);
        EXPECT_EQ(got.colour, want.colour ? std::optional<quint32>(want.colour) : std::nullopt);
        EXPECT_EQ(got.legacy, want.legacy ? std::optional<QString>(want.legacy) : std::nullopt);
        if (got.sprite) {
            EXPECT_TRUE(SpriteBook::shared().has(*got.sprite)) << "drawn on the sheet";
        }
        EXPECT_EQ(Wardrobe::find(want.id), &got);
    }
    EXPECT_EQ(Wardrobe::find("nothing"), nullptr);
    for (const char* name : {"hat", "eyes", "neck", "back", "outfit", "shoes"}) {
        const auto slot = Wardrobe::slotNamed(name);
        ASSERT_TRUE(slot) << name;
        EXPECT_EQ(Wardrobe::slotName(*slot), name);
    }
    EXPECT_FALSE(Wardrobe::slotNamed("feet"));
    EXPECT_FALSE(Wardrobe::slotNamed("Hat"));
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
    // Any hat item stored as worn outranks the party hat, though he still has it on.
    Settings::wardrobeWorn.set(QJsonObject{{"hat", "cap"}});
    EXPECT_FALSE(Wardrobe::isOn(item("party"), fake.host()));
    EXPECT_TRUE(fake.hatOn);
}

TEST_F(WardrobeTest, StickerItemsAreOwnedByTheirStickers) {
    for (int i = 0; i < 9; ++i)
        fake.earned.insert(QStringLiteral("s%1").arg(i), "2026-12-01");
    EXPECT_FALSE(Wardrobe::has(item("shades"), fake.host()));
    fake.earned.insert("mouse1k", "2026-12-01");
    EXPECT_TRUE(Wardrobe::has(item("shades"), fake.host()));
    EXPECT_TRUE(Wardrobe::has(item("redshoes"), fake.host()));
    EXPECT_FALSE(Wardrobe::has(item("crown"), fake.host()));
    fake.earned.insert("wpm80", "2026-12-02");
    EXPECT_TRUE(Wardrobe::has(item("crown"), fake.host()));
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

// A preview drawn on a clear picture, and the same picture with the bare pet only.
struct Preview {
    static constexpr double scale = 2;
    QPointF at{60, 60};
    QImage dressed{200, 200, QImage::Format_ARGB32_Premultiplied};
    QImage bare{200, 200, QImage::Format_ARGB32_Premultiplied};

    explicit Preview(const Wardrobe::Item& item) {
        dressed.fill(Qt::transparent);
        bare.fill(Qt::transparent);
        QPainter p(&dressed);
        Wardrobe::preview(p, item, at, scale);
        p.end();
        QPainter q(&bare);
        Colours colours = PixelDraw::bodyColours();
        if (item.colour) colours[u'f'] = *item.colour;
        PixelDraw::pemmet(q, at, scale, true, colours);
        q.end();
    }
    // How many opaque pixels of the sheet's sprite do not show where the preview puts a sprite of its
    // size: its left edge 12 - w/2 pixels right of `at`, its top 3 pixels down for a 24-pixel-high
    // sprite, else 8 - h.
    int misplaced(const QString& sprite) const {
        const QImage image = SpriteBook::shared().image(sprite);
        const int w = image.width(), h = image.height();
        const QPointF corner(at.x() + (12 - w / 2.0) * scale, at.y() + (h == 24 ? 3 : 8 - h) * scale);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb want = image.pixel(x, y);
                if (qAlpha(want) < 255) continue;
                const QPoint at(int(corner.x() + (x + 0.5) * scale), int(corner.y() + (y + 0.5) * scale));
                if (dressed.pixel(at) != want) ++wrong;
            }
        return wrong;
    }
};

TEST_F(WardrobeTest, PreviewsDrawEachItemInItsPlaceOverOrBehindThePet) {
    // Hats of several sizes and full-height items sit where the layout puts them.
    for (const char* id : {"bow", "tophat", "wizard", "specs", "tie"}) {
        SCOPED_TRACE(id);
        const Preview preview(item(id));
        EXPECT_EQ(preview.misplaced(*item(id).sprite), 0);
    }
    // An outfit is drawn over the pet, then his happy face over the outfit.
    const Preview tux(item("tux"));
    EXPECT_EQ(tux.misplaced("eyes_happy"), 0);
    EXPECT_EQ(tux.misplaced("mouth_smile"), 0);
    EXPECT_NE(tux.dressed, tux.bare);
    // A back item is drawn first: wherever the pet is, the pet shows.
    const Preview cape(item("cape"));
    int petCovered = 0, capeShows = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const QRgb pet = cape.bare.pixel(x, y);
            if (qAlpha(pet) == 255 && cape.dressed.pixel(x, y) != pet) ++petCovered;
            if (qAlpha(pet) == 0 && qAlpha(cape.dressed.pixel(x, y)) > 0) ++capeShows;
        }
    EXPECT_EQ(petCovered, 0);
    EXPECT_GT(capeShows, 0);
    // Shoes only colour his feet.
    const Preview gold(item("goldshoes"));
    bool goldFeet = false;
    for (int y = 0; y < 200 && !goldFeet; ++y)
        for (int x = 0; x < 200 && !goldFeet; ++x)
            goldFeet = QColor(gold.dressed.pixel(x, y)).rgb() == QColor(0xFFD23F).rgb();
    EXPECT_TRUE(goldFeet);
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
