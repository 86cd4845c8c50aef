#include "ui/StatsView.h"

#include "desk/InputCounters.h"
#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "services/Achievements.h"
#include "services/Defaults.h"
#include "services/Settings.h"
#include "ui/StatsKeyboard.h"

#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using desk::KeyboardKind;

// A statistics view over its own store, sticker board and settings, with a pretend key listener.
class StatsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        settingsBefore = Defaults::shared().path();
        Defaults::redirect(tmp.path() + "/defaults.json");
        input = new desk::PretendInputCounters(true);
        desk::InputCounters::install(std::unique_ptr<desk::InputCounters>(input));
        stats = std::make_unique<Stats>(tmp.path() + "/data", [this] { return clock; });
        achievements = std::make_unique<Achievements>(Defaults::shared());
        achievements->clock = [this] { return clock; };
    }
    void TearDown() override {
        stats.reset();
        desk::InputCounters::install(nullptr);
        Defaults::redirect(settingsBefore);
    }
    std::unique_ptr<ui::StatsView> open(KeyboardKind kind = KeyboardKind::ansi) {
        auto view = std::make_unique<ui::StatsView>(*stats, *achievements, kind);
        view->tick();
        image = view->renderImage();
        return view;
    }
    void allowCounting() {
        Settings::keyCounting.set(true);
        stats->startListening();
    }
    void press(int code, int times) {
        for (int i = 0; i < times; ++i)
            stats->handleKey(code);
    }
    QRectF keyRect(const ui::StatsView& view, int code) const {
        for (const auto& [c, r] : view.keyRects())
            if (c == code) return r;
        ADD_FAILURE() << "no key " << code;
        return {};
    }
    // A point of a key's face clear of its label and count.
    QRgb keyFace(const ui::StatsView& view, int code) const {
        const QRectF r = keyRect(view, code);
        return image.pixel(int(r.x()) + 4, int(r.y()) + 22);
    }
    // Whether any pixel of the band has exactly this colour.
    bool bandHas(const QRectF& band, const QColor& colour) const {
        for (int y = int(band.top()); y < int(band.bottom()); ++y)
            for (int x = int(band.left()); x < int(band.right()); ++x)
                if (image.pixel(x, y) == colour.rgb()) return true;
        return false;
    }

    QTemporaryDir tmp;
    QString settingsBefore;
    QDateTime clock{QDate(2024, 12, 10), QTime(12, 0)};
    desk::PretendInputCounters* input = nullptr;
    std::unique_ptr<Stats> stats;
    std::unique_ptr<Achievements> achievements;
    QImage image;
};

QRgb heatAt(double v) {
    return StatsKeyboard::heat(v).rgb();
}

QRgb veiled(const QColor& under) {
    // The notice's veil: the backdrop at 0.86 over what was drawn.
    const QColor b = PixelDraw::backdrop();
    const auto mix = [](double top, double bottom) {
        return int(std::lround((top * 0.86 + bottom * 0.14) * 255));
    };
    return qRgb(mix(b.redF(), under.redF()), mix(b.greenF(), under.greenF()), mix(b.blueF(), under.blueF()));
}

void expectNear(QRgb actual, QRgb expected) {
    EXPECT_NEAR(qRed(actual), qRed(expected), 2);
    EXPECT_NEAR(qGreen(actual), qGreen(expected), 2);
    EXPECT_NEAR(qBlue(actual), qBlue(expected), 2);
}

} // namespace

// With counting allowed the keyboard shows the heat: the most pressed key red with a dark label, a key
// pressed once against 10,000 at a tenth, an unpressed key cold with a light label.
TEST_F(StatsViewTest, KeysAreColouredByTheirShareOfTheMostPressed) {
    allowCounting();
    press(0, 10000); // A
    press(1, 1);     // S
    stats->addKeys(10001);
    auto view = open();
    ASSERT_TRUE(stats->listening());
    EXPECT_FALSE(view->countingOffShown());
    EXPECT_FALSE(view->allowButton()->isVisible());

    EXPECT_EQ(keyFace(*view, 0), heatAt(1));
    EXPECT_EQ(keyFace(*view, 1), heatAt(0.1));
    EXPECT_EQ(keyFace(*view, 2), heatAt(0));
    const QRectF a = keyRect(*view, 0), d = keyRect(*view, 2);
    // Labels: ink on the hot key, cream on the cold one (label at top + 14 when unpressed).
    EXPECT_TRUE(bandHas(QRectF(a.x(), a.y() + 9, a.width(), 15), PixelDraw::ink()));
    EXPECT_FALSE(bandHas(QRectF(a.x() + 4, a.y() + 9, a.width() - 8, 15), PixelDraw::cream()));
    EXPECT_TRUE(bandHas(QRectF(d.x(), d.y() + 14, d.width(), 10), PixelDraw::cream()));

    EXPECT_EQ(view->keysLine(view->totals()), "A 10K  |  S 1");
    EXPECT_EQ(ui::StatsView::most(view->totals()), 10000);
    // The KEYS tile's value is drawn in cream at (36, 104), scale 4.
    EXPECT_TRUE(bandHas(QRectF(36, 104, 80, 20), PixelDraw::cream()));
}

// The key left of 1 shows a PC keyboard's cap, or the layout's own, and never another maker's: its
// cream cells are those of its cap drawn alone.
TEST_F(StatsViewTest, TheKeyLeftOfOneShowsItsCap) {
    allowCounting();
    const struct {
        KeyboardKind kind;
        desk::Keycaps caps;
        const char* shown;
    } cases[] = {
        {KeyboardKind::ansi, {}, "`"},
        {KeyboardKind::iso, {}, "`"},
        {KeyboardKind::iso, {"^", "<", "#"}, "^"},
    };
    for (const auto& c : cases) {
        auto view = std::make_unique<ui::StatsView>(*stats, *achievements, c.kind, c.caps);
        view->tick();
        image = view->renderImage();
        const QRectF key = keyRect(*view, 50);
        QImage alone(image.size(), QImage::Format_ARGB32);
        alone.fill(Qt::transparent);
        {
            QPainter painter(&alone);
            PixelFont::centred(painter, QString::fromUtf8(c.shown), key, key.top() + 14, 3,
                               PixelDraw::cream());
        }
        int lit = 0;
        for (int y = int(key.top()); y < int(key.bottom()); ++y)
            for (int x = int(key.left()); x < int(key.right()); ++x) {
                const bool cap = alone.pixel(x, y) == PixelDraw::cream().rgb();
                lit += cap;
                ASSERT_EQ(image.pixel(x, y) == PixelDraw::cream().rgb(), cap)
                    << c.shown << " at " << x << "," << y;
            }
        EXPECT_GT(lit, 0) << c.shown;
    }
}

TEST_F(StatsViewTest, OneKeyPressedOnceIsTheHottest) {
    allowCounting();
    press(49, 1);
    auto view = open();
    EXPECT_EQ(ui::StatsView::most(view->totals()), 1);
    EXPECT_EQ(keyFace(*view, 49), heatAt(1));
}

TEST_F(StatsViewTest, ListsCutNamesAndFallBackToNothingYet) {
    DayStats t;
    EXPECT_EQ(ui::StatsView::appsLine(t), "NOTHING YET");
    t.apps = {{"Terminal", 3600},
              {"An application with a long name", 59},
              {"Files", 600},
              {"Firefox", 1200},
              {"Calculator", 30}};
    EXPECT_EQ(ui::StatsView::appsLine(t),
              "Terminal 1H 0M  |  Firefox 20M  |  Files 10M  |  An application  0M");
    auto view = open();
    EXPECT_EQ(view->keysLine(t), "NOTHING YET");
    t.keys = {{"36", 9}, {"56", 8}, {"60", 7}, {"999", 6}, {"x", 5}, {"126", 4}, {"10", 3}, {"50", 2}};
    EXPECT_EQ(view->keysLine(t), "RET 9  |  SHIFT 8  |  SHIFT 7  |  ? 6  |  ? 5  |  UP 4  |  ? 3");
}

// Without the user's consent nothing records keys; the notice covers the keyboard and the button shows
// until the user allows counting, which hooks the tap at once.
TEST_F(StatsViewTest, CountingOffCoversTheKeyboardUntilAllowed) {
    press(0, 5); // counted earlier, while it was allowed
    input->press(0);
    auto view = open();
    EXPECT_FALSE(stats->listening());
    EXPECT_EQ(stats->totals(Stats::Span::today).keys.value("0"), 5);
    EXPECT_TRUE(view->countingOffShown());
    EXPECT_FALSE(view->allowButton()->isHidden());
    EXPECT_EQ(view->allowButton()->geometry(), QRect(440, 20, 190, 30));
    expectNear(keyFace(*view, 0), veiled(StatsKeyboard::heat(1)));
    expectNear(image.pixel(5, 250), veiled(PixelDraw::backdrop()));
    EXPECT_EQ(image.pixel(5, 240), PixelDraw::backdrop().rgb()); // above the veil
    // The notice's title in cream across the middle at y 366, its lines in muted below.
    EXPECT_TRUE(bandHas(QRectF(200, 366, 428, 20), PixelDraw::cream()));
    EXPECT_TRUE(bandHas(QRectF(100, 412, 628, 10), PixelDraw::muted()));
    EXPECT_TRUE(bandHas(QRectF(100, 488, 628, 10), PixelDraw::muted()));
    EXPECT_EQ(ui::StatsView::countingOffLines().first(), "PER-KEY COUNTING IS OFF");

    view->allowButton()->click();
    EXPECT_EQ(Settings::keyCounting.stored(), true);
    EXPECT_TRUE(stats->listening());
    EXPECT_TRUE(view->allowButton()->isHidden());
    input->press(0);
    EXPECT_EQ(stats->totals(Stats::Span::today).keys.value("0"), 6);
    image = view->renderImage();
    EXPECT_FALSE(view->countingOffShown());
    EXPECT_EQ(keyFace(*view, 0), heatAt(1));

    // Withdrawn elsewhere (the settings window): the next beat unhooks the tap and shows the notice.
    Settings::keyCounting.set(false);
    view->tick();
    EXPECT_FALSE(stats->listening());
    EXPECT_FALSE(view->allowButton()->isHidden());
}

// The tab bar picks the span; the Stickers tab shows the board only, without the button.
TEST_F(StatsViewTest, TabsSwitchSpansAndTheStickerBoard) {
    allowCounting();
    press(0, 4);                                   // today
    stats->file.days[stats->key(3)].keys["1"] = 9; // three days ago
    stats->file.ever.keys["2"] = 16;               // long ago
    stats->file.ever.keys["1"] = 9;
    stats->file.ever.keys["0"] = 4;
    Settings::keyCounting.set(false);
    auto view = open();
    ASSERT_EQ(view->picker()->count(), 4);
    EXPECT_EQ(view->picker()->tabText(1), "Last 7 days");
    EXPECT_EQ(view->picker()->geometry(), QRect(24, 22, 400, 26));

    struct Case {
        int tab;
        qint64 a, s, d;
    };
    const Case cases[] = {{0, 4, 0, 0}, {1, 4, 9, 0}, {2, 4, 9, 16}};
    allowCounting();
    for (const Case& c : cases) {
        view->picker()->setCurrentIndex(c.tab);
        image = view->renderImage();
        SCOPED_TRACE(c.tab);
        const DayStats t = view->totals();
        EXPECT_EQ(t.keys.value("0"), c.a);
        EXPECT_EQ(t.keys.value("1"), c.s);
        EXPECT_EQ(t.keys.value("2"), c.d);
        const qint64 m = ui::StatsView::most(t);
        EXPECT_EQ(keyFace(*view, 0), heatAt(StatsKeyboard::level(c.a, m)));
        EXPECT_EQ(keyFace(*view, 1), heatAt(StatsKeyboard::level(c.s, m)));
        EXPECT_EQ(keyFace(*view, 2), heatAt(StatsKeyboard::level(c.d, m)));
    }

    Settings::keyCounting.set(false);
    view->tick();
    EXPECT_FALSE(view->allowButton()->isHidden());
    view->picker()->setCurrentIndex(ui::StatsView::stickers);
    image = view->renderImage();
    EXPECT_TRUE(view->allowButton()->isHidden());
    EXPECT_FALSE(view->countingOffShown());
    // No keyboard, no tiles: where the A key was is a sticker tile or the backdrop.
    EXPECT_NE(keyFace(*view, 0), heatAt(1));
    EXPECT_EQ(image.pixel(29, 86), QColor::fromRgbF(0.2f, 0.17f, 0.24f).rgb()); // the first sticker, unearned
}

// 36 tiles in three columns and twelve rows, earned ones on the panel face with their title in gold.
TEST_F(StatsViewTest, StickerBoardIsThreeByTwelve) {
    achievements->unlock("firstBite"); // 0: row 0, column 0
    achievements->unlock("glutton");   // 1
    achievements->unlock("alive");     // 35: row 11, column 2
    auto view = open();
    view->picker()->setCurrentIndex(ui::StatsView::stickers);
    image = view->renderImage();

    EXPECT_EQ(ui::StatsView::stickerRect(0), QRectF(24, 66, 256, 46));
    EXPECT_EQ(ui::StatsView::stickerRect(4), QRectF(286, 117, 256, 46));
    EXPECT_EQ(ui::StatsView::stickerRect(35), QRectF(548, 627, 256, 46));
    const QColor unearned = QColor::fromRgbF(0.2f, 0.17f, 0.24f);
    for (int i = 0; i < 36; ++i) {
        const QRectF r = ui::StatsView::stickerRect(i);
        const bool earned = i == 0 || i == 1 || i == 35;
        SCOPED_TRACE(i);
        EXPECT_EQ(image.pixel(int(r.x()) + 5, int(r.y()) + 20),
                  (earned ? PixelDraw::panel() : unearned).rgb());
        EXPECT_EQ(bandHas(QRectF(r.x() + 10, r.y() + 9, 120, 10), PixelDraw::gold()), earned);
    }
    // Nothing below the twelfth row but the backdrop.
    EXPECT_EQ(image.pixel(400, 680), PixelDraw::backdrop().rgb());
    // The header "3 OF 36 EARNED" in cream from (450, 28) at scale 3.
    EXPECT_TRUE(bandHas(QRectF(450, 28, 60, 15), PixelDraw::cream()));
}

// The ISO board has the key left of Z, which the ANSI board has not.
TEST_F(StatsViewTest, IsoBoardShowsTheExtraKey) {
    allowCounting();
    press(10, 3); // the key left of Z
    press(6, 3);  // Z
    for (KeyboardKind kind : {KeyboardKind::ansi, KeyboardKind::iso}) {
        SCOPED_TRACE(kind == KeyboardKind::iso ? "ISO" : "ANSI");
        auto view = open(kind);
        const QRectF z = keyRect(*view, 6);
        EXPECT_EQ(keyFace(*view, 6), heatAt(1));
        // Left of Z: the extra key on ISO, the wide Shift on ANSI.
        const QPoint left(int(z.x()) - 10, int(z.y()) + 22);
        EXPECT_EQ(image.pixel(left), kind == KeyboardKind::iso ? heatAt(1) : heatAt(0));
        bool hasExtra = false;
        for (const auto& [code, r] : view->keyRects())
            hasExtra = hasExtra || code == 10;
        EXPECT_EQ(hasExtra, kind == KeyboardKind::iso);
        // Both boards are 14.5 units wide up to Z: Shift (119) or the short Shift (65) and the extra key.
        EXPECT_EQ(z.x(), 146);
    }
}
