#include "DesktopTools.h"
#include "desk/InputCounters.h"
#include "services/Stats.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using desktop::xdotool;

using Button = desk::InputCounters::Button;

// Lets anything still on its way arrive, so a count that went too far shows.
void settle() {
    QDeadlineTimer deadline(300);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

class InputX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run inside scripts/desktop-session";
        counters = desk::X11InputCounters::connect();
        ASSERT_NE(counters, nullptr);
        counters->onKey = [this](int code) { heard.push_back(code); };
        // Somewhere harmless for typing and clicks to land: a plain window has no menus. Clicks on the
        // root window would open the window manager's menus, which grab the pointer from later tests.
        field = std::make_unique<QWidget>();
        field->setFocusPolicy(Qt::StrongFocus);
        field->setGeometry(200, 200, 400, 300);
        field->show();
        field->activateWindow();
        desktop::waitFor([&] { return field->hasFocus(); }, 3000);
        settle();
        heard.clear();
    }

    std::unique_ptr<desk::X11InputCounters> counters;
    std::unique_ptr<QWidget> field;
    std::vector<int> heard;
};

TEST_F(InputX11, CountsEveryTypedKey) {
    EXPECT_TRUE(counters->running());
    const quint32 before = counters->keyCount();
    const QString text = QString("abcdefghij").repeated(10);
    ASSERT_TRUE(xdotool({"type", "--delay", "5", text}));
    EXPECT_TRUE(desktop::waitFor([&] { return quint32(counters->keyCount() - before) >= 100; }));
    settle();
    EXPECT_EQ(quint32(counters->keyCount() - before), 100u);
    ASSERT_EQ(heard.size(), 100u);
    EXPECT_EQ(heard[0], 0x00);  // a
    EXPECT_EQ(heard[1], 0x0B);  // b
    EXPECT_EQ(heard[9], 0x26);  // j
    EXPECT_EQ(heard[10], 0x00); // a again
}

TEST_F(InputX11, NamesModifiersAndDeleteOncePerPress) {
    const quint32 before = counters->keyCount();
    // Left-hand modifiers only: for a right-hand one xdotool also presses the left one as its modifier.
    ASSERT_TRUE(xdotool({"key", "Shift_L", "Control_L", "BackSpace", "space"}));
    EXPECT_TRUE(desktop::waitFor([&] { return heard.size() >= 4; }));
    settle();
    EXPECT_EQ(heard, (std::vector<int>{0x38, 0x3B, 51, 0x31}));
    EXPECT_EQ(quint32(counters->keyCount() - before), 4u);
}

TEST_F(InputX11, CountsLeftAndRightClicksOnly) {
    const quint32 left = counters->clickCount(Button::left);
    const quint32 right = counters->clickCount(Button::right);
    const QPoint middle = field->mapToGlobal(field->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", QString::number(middle.x()), QString::number(middle.y())}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(xdotool({"click", "2"}));
    ASSERT_TRUE(xdotool({"click", "--repeat", "2", "3"}));
    EXPECT_TRUE(desktop::waitFor([&] { return quint32(counters->clickCount(Button::right) - right) >= 2; }));
    settle();
    EXPECT_EQ(quint32(counters->clickCount(Button::left) - left), 1u);
    EXPECT_EQ(quint32(counters->clickCount(Button::right) - right), 2u);
    EXPECT_TRUE(heard.empty());
}

TEST_F(InputX11, StatsTapCountsKeysThroughTheSharedListener) {
    counters->onKey = nullptr;
    desk::InputCounters::install(std::move(counters));
    QTemporaryDir tmp;
    Stats stats(tmp.path());
    stats.consent = [] { return true; };
    stats.startListening();
    ASSERT_TRUE(stats.listening());
    ASSERT_TRUE(xdotool({"key", "BackSpace", "BackSpace", "x"}));
    EXPECT_TRUE(desktop::waitFor([&] { return stats.totals(Stats::Span::ever).keys.value("7") == 1; }));
    EXPECT_EQ(stats.totals(Stats::Span::today).keys.value("51"), 2);
    EXPECT_EQ(stats.recentDeletes(8), 2);
    EXPECT_EQ(stats.totals(Stats::Span::today).total, 0);
    desk::InputCounters::install(nullptr);
}

} // namespace
