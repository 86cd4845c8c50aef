#include "ui/WelcomeWindow.h"

#include "services/Settings.h"
#include "unit/scene/SceneFixture.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>

namespace {

class WelcomeWindowTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        startWithNothingAround();
        window.relaunch = [this] { ++relaunches; };
    }
    void TearDown() override {
        window.close();
        window.relaunch = nullptr;
        SceneFixture::TearDown();
    }
    WelcomeWindow& window = WelcomeWindow::shared();
    int relaunches = 0;
};

} // namespace

TEST_F(WelcomeWindowTest, DueUntilSeenOrWhileAPageWaits) {
    EXPECT_TRUE(WelcomeWindow::due());
    Settings::welcomed.set(false);
    EXPECT_TRUE(WelcomeWindow::due());
    Settings::welcomed.set(true);
    EXPECT_FALSE(WelcomeWindow::due());
    Settings::resumeWelcome.set(3);
    EXPECT_TRUE(WelcomeWindow::due());
}

TEST_F(WelcomeWindowTest, EachOpeningIsFreshAndClosingMarksItSeen) {
    window.show(scene);
    ASSERT_TRUE(window.isOpen());
    EXPECT_EQ(window.window()->windowTitle(), "Welcome");
    EXPECT_EQ(window.window()->size(), QSize(760, 500));
    QPointer<WelcomeView> first = window.view();
    EXPECT_EQ(first->redrawInterval(), 1000);
    EXPECT_TRUE(first->redrawTimerActive());
    first->go(2);
    first->petField().setText(" Pip ");
    first->renderImage();     // the targets of page 2
    first->click({120, 310}); // the colour dialog
    ASSERT_TRUE(WelcomeView::shared().isVisible());

    window.window()->close(); // the close button
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(Settings::welcomed.stored(), true);
    EXPECT_EQ(Settings::petName.value(), "Pip") << "the names are saved at closing";
    EXPECT_FALSE(WelcomeView::shared().isVisible());
    EXPECT_FALSE(first->redrawTimerActive());

    window.show(scene);
    EXPECT_NE(window.view(), first.data());
    EXPECT_EQ(window.view()->step(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the old view is let go";
}

TEST_F(WelcomeWindowTest, ReopenComesBackOnThePageAndDoneCloses) {
    int greetings = 0;
    scene->visitHooks.welcomed = [&] { ++greetings; };
    window.show(scene);
    window.view()->go(3);
    window.view()->reopen();
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(Settings::resumeWelcome.stored(), 3);

    window.show(scene); // the next start
    EXPECT_EQ(window.view()->step(), 3);
    EXPECT_FALSE(Settings::resumeWelcome.stored().has_value()) << "taken once";
    window.view()->go(6);
    window.view()->renderImage();
    window.view()->click({674, 459}); // DONE
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(greetings, 1);
    EXPECT_EQ(Settings::welcomed.stored(), true);
}
