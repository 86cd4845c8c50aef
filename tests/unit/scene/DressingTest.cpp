#include "SceneFixture.h"

#include "services/Achievements.h"
#include "services/Settings.h"

#include <QAction>

namespace {

class Dressing : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        if (HasFatalFailure()) return;
        scene->dressing.stickers = &stickers;
        scene->shop.today = [] { return QDate(2026, 6, 1); };
    }
    void earn(std::initializer_list<const char*> ids) {
        for (const char* id : ids)
            stickers.unlock(QString::fromLatin1(id));
    }
    void earnTen() {
        int n = 0;
        for (const auto& s : Achievements::all)
            if (n++ < 10) stickers.unlock(s.id);
    }
    QStringList rows() {
        QStringList out;
        QObject owner;
        for (QAction* a : scene->wardrobeItems(&owner))
            out << a->text() + (a->isChecked() ? " [on]" : "");
        return out;
    }

    Defaults stickerStore{settingsDir.path() + "/stickers.json"};
    Achievements stickers{stickerStore};
};

} // namespace

TEST_F(Dressing, StickerRewardsShowOnlyOnceEarnedAndOnlyWhenWorn) {
    auto& rig = *scene->me->rig;
    Settings::wearCrown.set(true);
    Settings::wearShades.set(true);
    scene->applyWardrobe();
    EXPECT_FALSE(rig.crown || rig.shades);
    EXPECT_EQ(scene->me->headroom, 98);
    EXPECT_TRUE(rows().isEmpty());

    earn({"wpm80"});
    for (const auto& sticker : Achievements::all)
        if (stickers.earned().size() < 9 && sticker.id != "mouse1k") stickers.unlock(sticker.id);
    ASSERT_EQ(stickers.earned().size(), 9) << QStringList(stickers.earned().keys()).join(",").toStdString();
    scene->applyWardrobe();
    EXPECT_TRUE(rig.crown);
    EXPECT_FALSE(rig.shades); // nine are not enough
    EXPECT_EQ(scene->me->headroom, 116);
    EXPECT_EQ(scene->typing.scoreLabel->position, QPointF(0, 98));
    EXPECT_EQ(rows(), QStringList{"👑 Wear the crown [on]"});

    earnTen();
    earn({"mouse1k"});
    scene->applyWardrobe();
    EXPECT_TRUE(rig.shades);
    EXPECT_EQ(rows(),
              (QStringList{"👑 Wear the crown [on]", "🕶 Wear the shades [on]", "👟 Wear the red shoes"}));
}

TEST_F(Dressing, AStickerJustEarnedDressesHimAtOnce) {
    // The shared store, whose unlocks the reward handler hears.
    scene->dressing.stickers = nullptr;
    Settings::wearCrown.set(true);
    Settings::wearShoes.set(true);
    scene->applyWardrobe();
    auto& rig = *scene->me->rig;
    ASSERT_FALSE(rig.crown || rig.shoes);
    Achievements::shared().unlock("wpm80");
    EXPECT_TRUE(rig.crown);
    EXPECT_EQ(scene->me->headroom, 116);
    Achievements::shared().unlock("mouse1k");
    EXPECT_TRUE(rig.shoes);
    EXPECT_EQ(rig.colours().at(u'f'), 0xE5484Du);
}

TEST_F(Dressing, FlippingShoesFromTheMenuRepaintsAndTwiceRestores) {
    earn({"mouse1k"});
    auto& rig = *scene->me->rig;
    QObject owner;
    auto items = scene->wardrobeItems(&owner);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->data().toString(), "wearShoes");
    items[0]->trigger();
    EXPECT_TRUE(Settings::wearShoes.value());
    EXPECT_TRUE(rig.shoes);
    EXPECT_EQ(rig.colours().at(u'f'), 0xE5484Du);
    items[0]->trigger();
    EXPECT_FALSE(Settings::wearShoes.value());
    EXPECT_FALSE(rig.shoes);

    scene->toggleWear("points"); // only the three wear keys are flipped
    EXPECT_EQ(Settings::points.stored(), std::nullopt);
}

TEST_F(Dressing, BoughtClothesGoOnThroughTheWardrobe) {
    Wardrobe::setOwned({"tophat", "goldshoes"});
    Wardrobe::toggle(*Wardrobe::find("tophat"), scene->wardrobeHost());
    Wardrobe::toggle(*Wardrobe::find("goldshoes"), scene->wardrobeHost());
    auto& rig = *scene->me->rig;
    EXPECT_EQ(rig.wear.at("hat"), "w_tophat");
    EXPECT_EQ(rig.shoeColour, 0xFFD23Fu);
    EXPECT_FALSE(rig.hat->hidden);
    EXPECT_EQ(scene->me->headroom, 116);

    // The party hat taken off by a bought hat goes through the scene's own switch.
    scene->ownsHat = scene->hatOn = true;
    Wardrobe::toggle(*Wardrobe::find("tophat"), scene->wardrobeHost()); // off
    Wardrobe::toggle(*Wardrobe::find("tophat"), scene->wardrobeHost()); // on again
    EXPECT_FALSE(scene->hatOn);
    EXPECT_FALSE(Settings::hatOn.value());
}

TEST_F(Dressing, DecemberPutsTheSantaHatOnBoth) {
    scene->shop.today = [] { return QDate(2026, 12, 20); };
    scene->baz().summon();
    scene->applyWardrobe();
    EXPECT_TRUE(scene->me->rig->festive);
    EXPECT_TRUE(scene->baz().rival()->actor.rig->festive);
    EXPECT_FALSE(scene->baz().rival()->actor.rig->hat->hidden);
    EXPECT_EQ(scene->me->headroom, 116);
}

TEST_F(Dressing, BazTurnsOrangeWhenThePetIsBlue) {
    scene->baz().summon();
    auto& baz = *scene->baz().rival()->actor.rig;
    const struct {
        std::optional<qint64> colour;
        bool orange;
    } cases[] = {{0x6FB3F2, true},  // his own blue
                 {0x8C9AA6, false}, // blue-grey, saturation under 0.2
                 {0xF08A3C, false}, // the pet's own orange
                 {std::nullopt, false}};
    for (const auto& c : cases) {
        if (c.colour)
            Settings::bodyColour.set(*c.colour);
        else
            Defaults::shared().remove("bodyColour");
        scene->applyWardrobe();
        EXPECT_EQ(baz.tint.count(u'b') ? baz.tint.at(u'b') : 0u, c.orange ? 0xFFAB57u : 0u)
            << (c.colour ? *c.colour : -1);
    }
    Defaults::shared().set("bodyColour", "blue"); // not a number: Baz stays blue
    scene->applyWardrobe();
    EXPECT_TRUE(baz.tint.empty());
}
