#include "gfx/DailyCard.h"

#include "gfx/PixelDraw.h"
#include "services/Achievements.h"
#include "services/Defaults.h"
#include "services/SafeSave.h"
#include "services/Stats.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <tuple>

#include <gtest/gtest.h>

namespace {

// A home folder of its own, so the user's desktop is never touched, with empty statistics and stickers.
class DailyCardTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            saved.emplace_back(name, qgetenv(name));
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
        previousDefaults = Defaults::shared().path();
        Defaults::redirect(home.filePath("defaults.json"));
        Achievements::reloadShared();
        auto& stats = Stats::shared();
        savedStats = stats.file;
        savedClock = stats.now;
        stats.file = {};
        stats.now = [this] { return today; };
        Achievements::shared().clock = [this] { return today; };
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        Stats::shared().file = savedStats;
        Stats::shared().now = savedClock;
        Defaults::redirect(previousDefaults);
        Achievements::reloadShared();
    }
    QString desktop() const { return home.path() + "/Desktop"; }

    QTemporaryDir home;
    std::vector<std::pair<const char*, QByteArray>> saved;
    QString previousDefaults;
    Stats::File savedStats;
    std::function<QDateTime()> savedClock;
    QDateTime today{QDate(2024, 5, 1), QTime(15, 0)};
};

// Whether any pixel of the card's rows y0..y1 (points) has the colour.
bool rowsHold(const QImage& card, int y0, int y1, const QColor& colour) {
    const int k = DailyCard::pixelsPerPoint;
    for (int y = y0 * k; y < y1 * k; ++y)
        for (int x = 0; x < card.width(); ++x)
            if (card.pixel(x, y) == colour.rgb()) return true;
    return false;
}

TEST(DailyCardText, CompactCounts) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"},        {999, "999"},   {1000, "1.0K"}, {1500, "1.5K"},
        {9999, "10.0K"}, {10000, "10K"}, {12345, "12K"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(DailyCard::compact(n), text) << n;
}

TEST(DailyCardText, WrapFillsGreedilyNeverBreaksAWordAndKeepsThreeLines) {
    EXPECT_EQ(DailyCard::wrap("  aa  bb cc ", 5), (QStringList{"aa bb", "cc"}));
    EXPECT_EQ(DailyCard::wrap("abcdefgh ij", 5), (QStringList{"abcdefgh", "ij"}));
    EXPECT_EQ(DailyCard::wrap("a b c d e f g", 1), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(DailyCard::wrap("   ", 80).isEmpty());
}

TEST_F(DailyCardTest, TheCardShowsFiveTilesAndAtMostThreeLinesASection) {
    const QString deeds = QString("bombed you twice, ").repeated(20); // about five lines at 80
    ASSERT_GT(deeds.size(), 4 * 80);
    const QImage card = DailyCard::draw(deeds, QString("That's the third piano today."), false, today);
    ASSERT_EQ(card.size(), QSize(720 * DailyCard::pixelsPerPoint, 430 * DailyCard::pixelsPerPoint));
    const int k = DailyCard::pixelsPerPoint;
    const QColor shade = QColor::fromRgbF(0.2, 0.16, 0.23);
    for (int i = 0; i < 5; ++i) {
        const int x = 36 + 130 * i;
        EXPECT_EQ(card.pixel((x + 115) * k, 140 * k), PixelDraw::panel().rgb()) << "tile " << i;
        EXPECT_EQ(card.pixel((x + 126) * k, 140 * k), shade.rgb()) << "between tiles " << i;
    }
    EXPECT_EQ(card.pixel(3 * k, 3 * k), PixelDraw::backdrop().rgb());
    // Deeds: title at 186, lines at 204, 220 and 236; a fourth would be at 252; stickers' title at 264.
    EXPECT_TRUE(rowsHold(card, 236, 246, PixelDraw::cream()));
    EXPECT_FALSE(rowsHold(card, 250, 263, PixelDraw::cream()));
    EXPECT_TRUE(rowsHold(card, 264, 274, PixelDraw::muted()));
    // Stickers "NONE" at 282, the quote's title at 310 and its line at 328.
    EXPECT_TRUE(rowsHold(card, 328, 338, PixelDraw::cream()));

    const QImage quiet = DailyCard::draw("", std::nullopt, false, today);
    // "NOTHING. A QUIET DAY." at 204, stickers' title at 232, "NONE" at 250, nothing after 260.
    EXPECT_TRUE(rowsHold(quiet, 204, 214, PixelDraw::cream()));
    EXPECT_TRUE(rowsHold(quiet, 232, 242, PixelDraw::muted()));
    EXPECT_TRUE(rowsHold(quiet, 250, 260, PixelDraw::cream()));
    EXPECT_FALSE(rowsHold(quiet, 262, 420, PixelDraw::cream()));
    EXPECT_FALSE(rowsHold(quiet, 262, 420, PixelDraw::muted()));
    // An empty quote is no quote.
    EXPECT_EQ(DailyCard::draw("", QString(""), false, today), quiet);
}

TEST_F(DailyCardTest, WrittenToTheDesktopFolderByDateAndKindOnlyWhenTheFolderExists) {
    EXPECT_EQ(DailyCard::write("fed you", std::nullopt, false, today), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(desktop())) << "the folder is not made";

    ASSERT_TRUE(QDir().mkpath(desktop()));
    QFile other(desktop() + "/notes.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("mine");
    other.close();

    const auto day = DailyCard::write("fed you", std::nullopt, false, today);
    ASSERT_TRUE(day);
    EXPECT_EQ(*day, desktop() + "/Pemmet 2024-05-01.png");
    EXPECT_EQ(QImage(*day).size(), QSize(1440, 860));
    const auto week = DailyCard::write("", std::nullopt, true, today);
    ASSERT_TRUE(week);
    EXPECT_EQ(*week, desktop() + "/Pemmet week to 2024-05-01.png");

    // The same day again replaces the card; nothing else in the folder is touched.
    QFile::resize(*day, 3);
    ASSERT_TRUE(DailyCard::write("kicked you", std::nullopt, false, today));
    EXPECT_FALSE(QImage(*day).isNull());
    EXPECT_EQ(QDir(desktop()).entryList(QDir::Files).size(), 3);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "mine");
}

// A full disk (or any failed step) while the day's card is written again: the earlier card stays whole,
// and the caller hears why.
TEST_F(DailyCardTest, AFailedWriteKeepsTheEarlierCardAndSaysWhy) {
    ASSERT_TRUE(QDir().mkpath(desktop()));
    QString failure;
    const auto first = DailyCard::write("fed you", std::nullopt, false, today, &failure);
    ASSERT_TRUE(first);
    EXPECT_TRUE(failure.isEmpty());
    const QByteArray before = [&] {
        QFile f(*first);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const auto& [step, error, words] : {std::tuple{SafeSave::Step::write, ENOSPC, "DISK FULL"},
                                             std::tuple{SafeSave::Step::sync, EIO, "DISK ERROR"},
                                             std::tuple{SafeSave::Step::rename, EACCES, "NOT ALLOWED"}}) {
        SafeSave::fault = [step = step, error = error](SafeSave::Step at) { return at == step ? error : 0; };
        EXPECT_EQ(DailyCard::write("kicked you", std::nullopt, false, today, &failure), std::nullopt);
        SafeSave::fault = nullptr;
        EXPECT_EQ(failure, words);
        QFile f(*first);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        EXPECT_EQ(QDir(desktop()).entryList(QDir::Files), QStringList{"Pemmet 2024-05-01.png"})
            << "no temporary left";
    }
}

TEST_F(DailyCardTest, TheDesktopIsTheOneTheUserDirsName) {
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.config"));
    QFile dirs(home.path() + "/.config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    dirs.close();
    ASSERT_TRUE(QDir().mkpath(home.path() + "/Bureau"));
    const auto day = DailyCard::write("", std::nullopt, false, today);
    ASSERT_TRUE(day);
    EXPECT_EQ(*day, home.path() + "/Bureau/Pemmet 2024-05-01.png");
}

TEST_F(DailyCardTest, ALinkInTheCardsPlaceIsNotWrittenThrough) {
    ASSERT_TRUE(QDir().mkpath(desktop()));
    const QString target = home.filePath("precious.txt");
    QFile precious(target);
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("keep");
    precious.close();
    ASSERT_TRUE(QFile::link(target, desktop() + "/Pemmet 2024-05-01.png"));
    EXPECT_EQ(DailyCard::write("", std::nullopt, false, today), std::nullopt);
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), "keep");
}

} // namespace
