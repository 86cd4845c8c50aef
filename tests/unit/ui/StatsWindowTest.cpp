#include "ui/StatsWindow.h"

#include "desk/InputCounters.h"
#include "desk/KeyboardLayout.h"
#include "services/Achievements.h"
#include "services/Defaults.h"
#include "services/Settings.h"
#include "services/Stats.h"
#include "ui/StatsView.h"
#include "ui/ViewWindow.h"

#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The window is made once, on this desktop's keyboard layout, and kept with its tab; showing it starts
// the key tap when the user allows counting, and its beat runs only while it is open.
TEST(StatsWindow, OneKeptWindowOnThisKeyboardThatBeatsWhileOpen) {
    QTemporaryDir tmp;
    const QString settingsBefore = Defaults::shared().path();
    Defaults::redirect(tmp.path() + "/defaults.json");
    desk::KeyboardLayout::install(std::make_unique<desk::PretendKeyboardLayout>(desk::KeyboardKind::iso));
    auto* input = new desk::PretendInputCounters(true);
    desk::InputCounters::install(std::unique_ptr<desk::InputCounters>(input));
    {
        Stats stats(tmp.path() + "/data");
        Achievements achievements(Defaults::shared());
        ui::StatsWindow controller(stats, achievements);
        Settings::keyCounting.set(true);
        EXPECT_EQ(ui::StatsWindow::beatMs, 1500);

        controller.show();
        ASSERT_TRUE(controller.window());
        EXPECT_TRUE(stats.listening());
        EXPECT_EQ(controller.window()->windowTitle(), "Pemmet's stats");
        EXPECT_EQ(controller.window()->size(), QSize(828, 692));
        EXPECT_TRUE(controller.window()->isVisible());
        EXPECT_TRUE(controller.beating());
        ui::StatsView* view = controller.view();
        bool iso = false;
        for (const auto& [code, rect] : view->keyRects())
            iso = iso || code == 10;
        EXPECT_TRUE(iso) << "the ISO board of the pretend keyboard";
        EXPECT_TRUE(view->allowButton()->isHidden());

        view->picker()->setCurrentIndex(ui::StatsView::ever);
        controller.window()->close();
        EXPECT_FALSE(controller.window()->isVisible());
        EXPECT_FALSE(controller.beating());

        // Consent withdrawn while it was closed: showing it again unhooks the tap and offers the button.
        Settings::keyCounting.set(false);
        controller.show();
        EXPECT_EQ(controller.view(), view);
        EXPECT_EQ(view->tab(), ui::StatsView::ever);
        EXPECT_TRUE(controller.beating());
        EXPECT_FALSE(stats.listening());
        EXPECT_FALSE(view->allowButton()->isHidden());
        EXPECT_TRUE(view->countingOffShown());
    }
    desk::InputCounters::install(nullptr);
    desk::KeyboardLayout::install(nullptr);
    Defaults::redirect(settingsBefore);
}
