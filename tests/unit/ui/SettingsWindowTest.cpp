#include "ui/SettingsWindow.h"

#include "unit/scene/SceneFixture.h"

namespace {

class SettingsWindowTest : public SceneFixture {};

// One window for the whole run: made on the first showing, kept when closed, brought back as it was,
// with its page redrawn every 1.5 s only while it is shown.
TEST_F(SettingsWindowTest, OneWindowKeptWithItsRedrawWhileShown) {
    make();
    SettingsWindow& settings = SettingsWindow::shared();
    int prepared = 0;
    settings.prepare = [&](SettingsPage& page) {
        ++prepared;
        page.version = QStringLiteral("2.0 (7)");
    };
    settings.show(scene);
    ui::ViewWindow* window = settings.window();
    ASSERT_NE(window, nullptr);
    SettingsPage* page = settings.page();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pemmet's settings"));
    EXPECT_EQ(window->content(), page);
    EXPECT_EQ(window->size(), QSize(900, 836));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(page->scene(), scene);
    EXPECT_EQ(page->version, "2.0 (7)");
    EXPECT_EQ(page->redrawInterval(), 1500);
    EXPECT_TRUE(page->redrawTimerActive());

    window->close();
    EXPECT_FALSE(page->redrawTimerActive());
    settings.show(scene);
    settings.show(scene);
    EXPECT_EQ(settings.window(), window);
    EXPECT_EQ(settings.page(), page);
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(page->redrawTimerActive());
    window->close();
    settings.prepare = nullptr;
}

} // namespace
