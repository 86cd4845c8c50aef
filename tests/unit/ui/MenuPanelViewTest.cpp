#include "ui/MenuPanelView.h"

#include "gfx/PixelDraw.h"
#include "services/Settings.h"
#include "ui/StatusLine.h"
#include "unit/scene/SceneFixture.h"
#include "unit/ui/ShowsText.h"
#include "world/Rival.h"

namespace {

// A started scene with a panel view on it; each pass is an offscreen render.
class MenuPanelViewTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        // A day ordinal divisible by 3 (no rare item), out of the festive season.
        scene->shop.today = [] { return QDate(2024, 5, 2); };
        Settings::christmas.set(false);
    }
    std::unique_ptr<MenuPanelView> open(MenuPanelView::Tab tab) {
        auto view = std::make_unique<MenuPanelView>();
        view->setScene(scene);
        view->tab = tab;
        view->dismiss = [this] { said << "dismiss"; };
        view->quit = [this] { said << "quit"; };
        view->showStats = [this] { said << "stats"; };
        view->visits.facts = [this] { return facts; };
        view->visits.openFriends = [this] { said << "friends"; };
        view->visits.openLink = [this] { said << "link"; };
        image = view->renderImage();
        return view;
    }
    // The index of the first target holding p, or -1.
    static int hitAt(const MenuPanelView& view, QPointF p) {
        for (size_t i = 0; i < view.hits().size(); ++i)
            if (ui::PixelView::contains(view.hits()[i].rect, p)) return int(i);
        return -1;
    }
    void click(MenuPanelView& view, QPointF p) {
        view.click(p);
        image = view.renderImage();
    }
    QRgb at(int x, int y) const { return image.pixel(x, y); }
    bool shows(const QString& text, double x, double y, double scale, const QColor& colour) const {
        return showsText(image, text, x, y, scale, colour);
    }

    QStringList said;
    VisitFacts facts;
    QImage image;
};

// The shop's cell i for n items and no wish line.
QRectF shopCell(int i, int n = 18) {
    const double cw = (364.0 - 20) / 5;
    const int rows = (n + 4) / 5;
    const double ch = std::min(84.0, (600 - 52 - 158 - 5.0 * (rows - 1)) / rows);
    return QRectF(14 + (i % 5) * (cw + 5), 158 + (i / 5) * (ch + 5), cw, ch);
}

} // namespace

TEST(MenuPanelLines, LevelAndVersion) {
    const std::pair<qint64, int> levels[] = {{0, 1},    {399, 1},  {400, 2}, {1199, 2},
                                             {1200, 3}, {2400, 4}, {-500, 1}};
    for (auto [earned, level] : levels)
        EXPECT_EQ(MenuPanelView::levelLine(earned, 75), QStringLiteral("LEVEL %1   75 PTS").arg(level))
            << earned;
    EXPECT_EQ(MenuPanelView::versionLine("1.4 (27)"), "V1.4 B27");
    EXPECT_EQ(MenuPanelView::versionLine("dev (0)"), "Vdev B0");
}

TEST_F(MenuPanelViewTest, StoredTabAndSlotFallBack) {
    const std::pair<qint64, MenuPanelView::Tab> tabs[] = {{7, MenuPanelView::Tab::him},
                                                          {-1, MenuPanelView::Tab::him},
                                                          {1, MenuPanelView::Tab::shop},
                                                          {3, MenuPanelView::Tab::wear}};
    for (auto [raw, tab] : tabs) {
        Settings::menuTab.set(raw);
        EXPECT_EQ(MenuPanelView::storedTab(), tab) << raw;
    }
    Settings::menuSlot.set("cape");
    EXPECT_EQ(MenuPanelView::storedSlot(), Wardrobe::Slot::hat);
    Settings::menuSlot.set("shoes");
    EXPECT_EQ(MenuPanelView().slot, Wardrobe::Slot::shoes);
}

TEST_F(MenuPanelViewTest, StatusLineFirstRuleWins) {
    auto& data = scene->memory->data;
    data.hunger = 90;
    data.boredom = 80;
    data.mood = 50;
    scene->rageUntil = scene->now + 5;
    scene->mode = ZibScene::Mode::sleep;
    VisitFacts visits;
    visits.guest = true;
    EXPECT_EQ(StatusLine::of(*scene, visits), "HAS A VISITOR ROUND");
    scene->mode = ZibScene::Mode::away;
    EXPECT_EQ(StatusLine::of(*scene, visits), "OUT VISITING A FRIEND");
    visits.destinationPet = "Pip";
    EXPECT_EQ(StatusLine::of(*scene, visits), "OUT VISITING Pip");
    scene->mode = ZibScene::Mode::idle;
    visits = {};
    EXPECT_EQ(StatusLine::of(*scene, visits), "ABSOLUTELY LIVID");
    scene->rageUntil = 0;
    EXPECT_EQ(StatusLine::of(*scene, visits), "STARVING");
    data.hunger = 85;
    EXPECT_EQ(StatusLine::of(*scene, visits), "BORED STIFF");
    data.boredom = 70;
    EXPECT_EQ(StatusLine::of(*scene, visits), "SUSPICIOUSLY CONTENT");
    data.mood = 25;
    EXPECT_EQ(StatusLine::of(*scene, visits), "GRUMPY, AS USUAL");
}

TEST_F(MenuPanelViewTest, NeedBarsFillByValue) {
    const QColor warning = QColor::fromRgbF(0.9f, 0.3f, 0.3f);
    MenuPanelView colours;
    struct Case {
        double hunger;
        int lastLitX; // the fill runs from x 170 for value x 0.92 points
        QColor colour;
    } cases[] = {
        {100, 261, warning}, {140, 261, warning}, {60, 224, PixelDraw::gold()}, {45, 210, colours.green}};
    for (const auto& c : cases) {
        scene->memory->data.hunger = c.hunger;
        auto view = open(MenuPanelView::Tab::him);
        EXPECT_EQ(at(c.lastLitX, 81), QColor(c.colour).rgb()) << c.hunger;
        EXPECT_EQ(at(c.lastLitX + 2, 81), QColor(PixelDraw::ink()).rgb()) << c.hunger;
    }
    scene->memory->data.hunger = -20;
    auto view = open(MenuPanelView::Tab::him);
    EXPECT_EQ(at(171, 81), QColor(PixelDraw::ink()).rgb());
}

TEST_F(MenuPanelViewTest, TabsSelectAndStore) {
    auto view = open(MenuPanelView::Tab::him);
    EXPECT_EQ(at(20, 124), PixelDraw::gold().rgb()); // the selected tab
    const double tw = (364.0 - 18) / 4;
    click(*view, {14 + 3 * (tw + 6) + 4, 120}); // VISIT, the fourth
    EXPECT_EQ(view->tab, MenuPanelView::Tab::visit);
    EXPECT_EQ(Settings::menuTab.value(), 2);
    EXPECT_EQ(at(20, 124), view->dark.rgb());
}

TEST_F(MenuPanelViewTest, FooterQuitClosesFirstAndUpdateOnlyWithAnUpdater) {
    auto view = open(MenuPanelView::Tab::him);
    EXPECT_EQ(hitAt(*view, {250, 570}), -1); // no UPDATE
    click(*view, {312, 556});
    EXPECT_EQ(said, (QStringList{"dismiss", "quit"}));
    view->checkForUpdates = [this] { said << "update"; };
    image = view->renderImage();
    click(*view, {210, 556});
    EXPECT_EQ(said.last(), "update");
}

TEST_F(MenuPanelViewTest, HimTilesCloseThePanelFirstAndSwitchesStayOpen) {
    auto view = open(MenuPanelView::Tab::him);
    click(*view, {134, 260}); // between the first two tiles
    EXPECT_TRUE(said.isEmpty());
    click(*view, {14, 230}); // the STATS tile's top-left corner
    EXPECT_EQ(said, (QStringList{"dismiss", "stats"}));

    said.clear();
    // The first switch mutes his talk only, and says so.
    const QRectF mute(14, 436, 116, 32);
    const auto label = [&](const QString& text, const QColor& colour) {
        return showsText(image, text, centredTextX(text, mute, 1.5), mute.center().y() - 3.75, 1.5, colour);
    };
    EXPECT_EQ(at(20, 445), view->dark.rgb());
    EXPECT_TRUE(label("MUTE TALK", PixelDraw::cream()));
    click(*view, mute.center());
    EXPECT_TRUE(scene->speech.muted);
    EXPECT_EQ(Settings::muted.stored(), std::optional<bool>(true));
    EXPECT_EQ(at(20, 445), view->green.rgb());
    EXPECT_TRUE(label("TALK MUTED", PixelDraw::ink()));
    click(*view, {190, 452}); // STAY PUT
    EXPECT_TRUE(scene->extras.stay);
    bool hidden = false;
    view->isHiding = [&] { return hidden; };
    view->onHide = [&] { hidden = !hidden; };
    image = view->renderImage();
    click(*view, {300, 452});
    EXPECT_TRUE(hidden);
    EXPECT_EQ(at(268, 445), view->green.rgb());
    EXPECT_TRUE(said.isEmpty()); // switches leave the panel open
}

TEST_F(MenuPanelViewTest, ShopOffersOnlyWhatHeCanPay) {
    // No rare item today: 12 things, the hat and 4 chaos items.
    ASSERT_EQ(ZibScene::dayOrdinal(QDate(2024, 5, 2)) % 3, 0);
    scene->typing.points = 60;
    auto view = open(MenuPanelView::Tab::shop);
    ASSERT_EQ(view->hits().size(), 4u + 1u + 2u);           // the tabs, QUIT, the biscuit and WIND UP
    EXPECT_EQ(hitAt(*view, shopCell(1, 17).center()), -1);  // dinner, 200
    EXPECT_EQ(hitAt(*view, shopCell(12, 17).center()), -1); // the hat, 800
    EXPECT_NE(hitAt(*view, shopCell(13, 17).center()), -1); // wind up, 30
    click(*view, shopCell(0, 17).center());
    EXPECT_EQ(scene->typing.points, 10);
    EXPECT_TRUE(scene->things->first("biscuit"));
    EXPECT_TRUE(said.isEmpty());                           // buying keeps the panel open
    EXPECT_EQ(hitAt(*view, shopCell(0, 17).center()), -1); // 10 points: nothing left to buy
}

TEST_F(MenuPanelViewTest, ShopOwnedBedAndRareAndFestiveItems) {
    scene->typing.points = 100000;
    scene->things->spawn("bed", {600, 100});
    struct Day {
        QDate date;
        bool christmas;
        int items;
        const char* at12; // the key bought from cell 12
    } days[] = {
        {QDate(2024, 5, 2), false, 17, nullptr},       // ordinal divisible by 3: cell 12 is the hat
        {QDate(2024, 5, 3), false, 18, "goldbiscuit"}, // odd ordinal
        {QDate(2024, 5, 4), true, 19, "duck"},         // even ordinal, and the tree after it
    };
    for (const auto& d : days) {
        scene->shop.today = [d] { return d.date; };
        Settings::christmas.set(d.christmas);
        auto view = open(MenuPanelView::Tab::shop);
        EXPECT_EQ(hitAt(*view, shopCell(5, d.items).center()), -1) << "the bed is owned";
        EXPECT_EQ(int(view->hits().size()), 5 + d.items - 1);
        click(*view, shopCell(12, d.items).center());
        if (d.at12)
            EXPECT_TRUE(scene->things->first(d.at12)) << d.at12;
        else
            EXPECT_TRUE(scene->ownsHat);
        if (d.christmas) {
            click(*view, shopCell(13, d.items).center());
            EXPECT_TRUE(scene->things->first("tree"));
        }
    }
}

TEST_F(MenuPanelViewTest, ShopWishMovesTheGridDown) {
    scene->typing.points = 100;
    scene->needs.wish = Lines::Wish{"ball", "a ball"};
    auto view = open(MenuPanelView::Tab::shop);
    const QRectF biscuit = shopCell(0, 17).translated(0, 14);
    EXPECT_NE(hitAt(*view, biscuit.topLeft()), -1);
    EXPECT_EQ(hitAt(*view, {biscuit.left(), 158 + 2}), -1);
}

TEST_F(MenuPanelViewTest, WearPagesAndBuying) {
    Settings::menuSlot.set("hat");
    scene->typing.points = 100000;
    auto view = open(MenuPanelView::Tab::wear);
    const double cw5 = (364.0 - 20) / 5;
    const QPointF more(14 + 4 * (cw5 + 5) + 10, 158 + 28 + 194 + 10);
    ASSERT_NE(hitAt(*view, more), -1) << "21 hats: two pages";
    click(*view, more);
    EXPECT_EQ(view->wearPage, 1);
    click(*view, more);
    EXPECT_EQ(view->wearPage, 0) << "past the last page: the first again";

    // The first hat bought with points: paid, owned and put on at once.
    std::vector<const Wardrobe::Item*> hats;
    for (const auto& item : Wardrobe::items())
        if (item.slot == Wardrobe::Slot::hat) hats.push_back(&item);
    size_t k = 0;
    while (hats[k]->legacy || Wardrobe::howToEarn(*hats[k]))
        ++k;
    ASSERT_LT(k, 14u);
    const QPointF tile(14 + (k % 5) * (cw5 + 5) + 10, 158 + 28 + (k / 5) * 97 + 10);
    click(*view, tile);
    EXPECT_EQ(scene->typing.points, 100000 - hats[k]->cost);
    EXPECT_TRUE(Wardrobe::owned().contains(hats[k]->id));
    EXPECT_TRUE(Wardrobe::isOn(*hats[k], scene->wardrobeHost()));
    EXPECT_EQ(at(int(tile.x()), int(tile.y()) + 20), QColor::fromRgbF(0.2f, 0.38f, 0.26f).rgb());

    // A chip shows its slot from the first page and is remembered.
    view->wearPage = 1;
    click(*view, {14 + 1 * ((364.0 - 20) / 6 + 4) + 5, 158});
    EXPECT_EQ(view->slot, Wardrobe::Slot::eyes);
    EXPECT_EQ(view->wearPage, 0);
    EXPECT_EQ(Settings::menuSlot.value(), "eyes");
}

// Each shoe tile shows his feet in that pair's colour, inside the tile's picture.
TEST_F(MenuPanelViewTest, ShoeTilesShowTheShoes) {
    Settings::menuSlot.set("shoes");
    scene->typing.points = 100000;
    auto view = open(MenuPanelView::Tab::wear);
    const double cw5 = (364.0 - 20) / 5;
    int k = 0, shown = 0;
    for (const auto& item : Wardrobe::items()) {
        if (item.slot != Wardrobe::Slot::shoes) continue;
        const QRectF tile(14 + (k % 5) * (cw5 + 5), 158 + 28 + (k / 5) * 97, cw5, 92);
        ++k;
        if (Wardrobe::howToEarn(item)) continue; // covered until earned
        ASSERT_TRUE(item.colour) << item.id.toStdString();
        // The left shoe's middle row, 12 + 22 x 2 points below the tile's top, inside the picture's clip.
        EXPECT_EQ(at(int(tile.center().x() - 10), int(tile.top()) + 57), QColor(QRgb(*item.colour)).rgb())
            << item.id.toStdString();
        ++shown;
    }
    EXPECT_GE(shown, 4);
}

TEST_F(MenuPanelViewTest, WearItemsHeCannotHaveTakeNoClick) {
    Settings::menuSlot.set("hat");
    scene->typing.points = 0;
    auto view = open(MenuPanelView::Tab::wear);
    EXPECT_EQ(view->hits().size(), 4u + 1u + 6u + 1u) << "tabs, quit, chips and MORE only";
}

TEST_F(MenuPanelViewTest, VisitRowsStopShortOfTheFooter) {
    Settings::onlineVisits.set(true);
    scene->mode = ZibScene::Mode::away;
    for (int i = 0; i < 7; ++i)
        facts.friends.push_back({QString::number(i), QStringLiteral("Pal %1").arg(i), true});
    facts.nearby.push_back({"3", "Near 3", true});
    auto view = open(MenuPanelView::Tab::visit);
    // HE'S OUT, five peers, then the stranger, friends and link rows: the link row lies under QUIT.
    click(*view, {340, 570});
    EXPECT_EQ(said, (QStringList{"dismiss", "quit"}));
    EXPECT_FALSE(said.contains("link"));
    for (size_t i = 0; i + 1 < view->hits().size(); ++i) // all but QUIT, the last
        EXPECT_LE(view->hits()[i].rect.bottom(), 552.0) << i;
}

TEST_F(MenuPanelViewTest, VisitListNearbyFirstAtMostFiveAndGreyedWhileBusy) {
    Settings::onlineVisits.set(true);
    facts.nearby = {{"a", "Near A", true}, {"b", "Near B", true}};
    facts.friends = {{"b", "Friend B", true}, {"c", "Friend C", false}};
    facts.guest = true;
    int sent = 0;
    auto view = open(MenuPanelView::Tab::visit);
    view->visits.sendVisiting = [&](const VisitPeerRow& peer) {
        ++sent;
        EXPECT_EQ(peer.id, "a");
    };
    image = view->renderImage();
    // Rows: Near A, Near B, Friend C, then the stranger row: B is listed once.
    EXPECT_EQ(at(365, 158 + 48 * 3 + 20), QColor(view->dark).rgb()) << "GO is greyed while a guest is here";
    EXPECT_EQ(at(365, 158 + 20), QColor(view->dark).rgb()) << "SEND HIM is greyed while a guest is here";
    click(*view, {365, 158 + 20});
    EXPECT_EQ(sent, 1) << "a greyed button still acts";
    EXPECT_EQ(said.first(), "dismiss");
    facts.guest = false;
    image = view->renderImage();
    EXPECT_EQ(at(365, 158 + 20), QColor(PixelDraw::gold()).rgb());
    EXPECT_EQ(at(365, 158 + 48 * 2 + 20), QColor(view->dark).rgb()) << "an offline friend cannot be visited";
}

TEST_F(MenuPanelViewTest, VisitWithInternetOffAndBaz) {
    auto view = open(MenuPanelView::Tab::visit);
    // Nobody: two lines of text (42 points), then FRIENDS FURTHER AWAY, POSTCARDS and BAZ.
    click(*view, {365, 158 + 42 + 20});
    EXPECT_EQ(said, (QStringList{"dismiss", "friends"}));
    said.clear();
    click(*view, {365, 158 + 42 + 96 + 20});
    EXPECT_TRUE(scene->baz().rival()) << "INVITE brings Baz";
    EXPECT_TRUE(said.isEmpty());
    scene->baz().rival()->mode = Rival::Mode::idle;
    click(*view, {365, 158 + 42 + 96 + 20});
    EXPECT_EQ(scene->baz().rival()->mode, Rival::Mode::leaving);
    EXPECT_EQ(scene->baz().rival()->target, scene->baz().rival()->exitX);
}

TEST_F(MenuPanelViewTest, VisitSaysWhenNoRelayServerIsSetOrHeIsOnlineElsewhere) {
    Settings::onlineVisits.set(true);
    int usedHere = 0;
    auto view = open(MenuPanelView::Tab::visit);
    view->visits.useRelayHere = [&] { ++usedHere; };
    // Nobody to visit: two lines (42 points), then the online rows from y 200.
    const double rows = 158 + 42;
    auto subtitle = [&](const QString& text, double rowTop) {
        return shows(text, 14 + 12, rowTop + 24, 1.5, PixelDraw::muted());
    };

    facts.relay = VisitFacts::Relay::noServer;
    facts.ownCode = QStringLiteral("OTTER-4K7Q");
    image = view->renderImage();
    EXPECT_TRUE(subtitle("NO RELAY SERVER SET", rows)) << "the stranger row";
    EXPECT_TRUE(subtitle("NO RELAY SERVER SET", rows + 48)) << "the friends row, instead of a code";

    facts.relay = VisitFacts::Relay::connecting;
    facts.ownCode.reset();
    image = view->renderImage();
    EXPECT_TRUE(subtitle("CONNECTING", rows));
    EXPECT_TRUE(subtitle("YOUR CODE: CONNECTING", rows + 48));

    // Another computer took his identity: a row says so first, and USE HERE connects again.
    facts.relay = VisitFacts::Relay::inUseElsewhere;
    facts.ownCode = QStringLiteral("OTTER-4K7Q");
    image = view->renderImage();
    EXPECT_TRUE(shows("ON ANOTHER COMPUTER", 14 + 12, rows + 9, 1.5, PixelDraw::cream()));
    EXPECT_TRUE(subtitle("HE WENT ONLINE THERE", rows));
    EXPECT_TRUE(subtitle("IN USE ELSEWHERE", rows + 48));
    EXPECT_TRUE(subtitle("YOUR CODE: OTTER-4K7Q", rows + 96));
    click(*view, {365, rows + 20});
    EXPECT_EQ(usedHere, 1);
    EXPECT_FALSE(said.contains("dismiss")) << "the panel stays open";
}
