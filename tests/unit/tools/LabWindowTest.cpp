#include "tools/LabWindow.h"

#include "scene/ZibScene.h"
#include "services/Achievements.h"
#include "services/Defaults.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "tools/Lab.h"
#include "ui/MenuPanelView.h"

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The lab window over a user's settings file of its own, so the test can see that file untouched.
class LabWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Random::shared().seed(7);
        before = Defaults::shared().path();
        Defaults::redirect(userFile);
        Settings::menuTab.set(0);
        QFile file(userFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        userBytes = file.readAll();
        lab = std::make_unique<LabWindow>(QStringLiteral("1.2.3 (4)"));
        Achievements::reloadShared();
    }
    void TearDown() override {
        lab.reset();
        Lab::end();
        Lab::pointer = {-4000, -4000};
        Achievements::reloadShared();
        QFile file(userFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), userBytes) << "the user's settings are untouched";
        Defaults::redirect(before);
    }
    // A mouse event on the scene view at a view point (y down).
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, lab->view()->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(lab->view(), &event);
    }

    QTemporaryDir user;
    const QString userFile = user.path() + "/defaults.json";
    QString before;
    QByteArray userBytes;
    std::unique_ptr<LabWindow> lab;
};

} // namespace

// His menu opens beside the lab in a window of its own, on the lab's scene and the lab's store: buying
// there pays from the lab pet's points, and the panel stays open after it.
TEST_F(LabWindowTest, HisMenuActsOnTheLabSceneAndItsStore) {
    lab->present();
    QWidget* window = lab->menuWindow();
    MenuPanelView* panel = lab->menuView();
    ASSERT_TRUE(window && panel);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("His menu"));
    EXPECT_EQ(window->size(), QSize(392, 600));
    EXPECT_EQ(panel->scene().get(), lab->scene());
    EXPECT_EQ(panel->version, QStringLiteral("1.2.3 (4)"));
    EXPECT_EQ(panel->redrawInterval(), 500);
    const QScreen* screen = lab->screen();
    EXPECT_EQ(window->pos(), LabWindow::menuPlace(lab->frameGeometry(), screen->availableGeometry()));
    EXPECT_NE(Defaults::shared().path(), userFile) << "the lab has its own store";

    ZibScene& scene = *lab->scene();
    scene.typing.points = 1000;
    scene.needs.wish.reset(); // the shop's grid starts right under the tabs
    panel->renderImage();
    const double tabWidth = (364.0 - 18) / 4;
    panel->click({14 + (tabWidth + 6) + 4, 120}); // SHOP, the second tab
    ASSERT_EQ(panel->tab, MenuPanelView::Tab::shop);
    EXPECT_EQ(Settings::menuTab.value(), 1) << "kept in the lab's store";
    panel->renderImage();
    const double cellWidth = (364.0 - 20) / 5;
    panel->click({14 + (cellWidth + 5) + cellWidth / 2, 158 + 20}); // DINNER, 200
    EXPECT_EQ(scene.typing.points, 800);
    EXPECT_TRUE(scene.things->first(QStringLiteral("dinner")));
    EXPECT_TRUE(window->isVisible()) << "nothing closes the menu";
    // The visit facts come from the lab scene's own visit code.
    ASSERT_TRUE(panel->visits.facts);
    EXPECT_FALSE(panel->visits.facts().guest);
}

// Closing the menu and pressing "Open his menu" brings back the same window; closing the lab closes it.
TEST_F(LabWindowTest, HisMenuComesBackTheSameWindow) {
    lab->present();
    QWidget* first = lab->menuWindow();
    ASSERT_TRUE(first);
    first->close();
    EXPECT_FALSE(first->isVisible());
    lab->openMenu();
    EXPECT_EQ(lab->menuWindow(), first);
    EXPECT_TRUE(first->isVisible());
    lab->close();
    EXPECT_FALSE(first->isVisible());
}

TEST(LabWindowPlace, BesideTheLabAndShortOfTheEdge) {
    struct Case {
        QRect lab;
        std::optional<QRect> workArea;
        QPoint expected;
    };
    const QRect lab(100, 50, 1530, 720); // right edge 1629
    for (const Case& c : {
             Case{lab, QRect(0, 0, 3840, 2160), {1642, 50}},            // room beside it
             Case{lab, QRect(0, 0, 1920, 1080), {1920 - 392 - 10, 50}}, // pushed in from the edge
             Case{lab, std::nullopt, {1642, 50}},                       // no screen: the edge at 4000
             Case{lab.translated(2500, 0), std::nullopt, {4000 - 392 - 10, 50}},
         })
        EXPECT_EQ(LabWindow::menuPlace(c.lab, c.workArea), c.expected) << c.lab.x();
}

// The scene view's mouse is the lab pointer, in scene points (y up); leaving the view is no pointer.
TEST_F(LabWindowTest, TheViewFeedsTheLabPointer) {
    send(QEvent::MouseMove, {100, 20}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Lab::pointer, QPointF(100, 700));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(lab->view(), &leave);
    EXPECT_EQ(Lab::pointer, QPointF(-4000, -4000));

    // A press on him picks him up where the pointer is, a drag carries him, the release lets go.
    ZibScene& scene = *lab->scene();
    for (int i = 0; i < 90; ++i)
        scene.frame(1000 + i / 30.0); // he falls in and lands
    const QPointF him = scene.me->pos + QPointF(0, 10);
    const QPointF onHim(him.x(), 720 - him.y());
    send(QEvent::MouseButtonPress, onHim, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(Lab::pointer, him);
    EXPECT_EQ(scene.mode, ZibScene::Mode::grabbed);
    send(QEvent::MouseMove, onHim + QPointF(60, -40), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Lab::pointer, him + QPointF(60, 40));
    send(QEvent::MouseButtonRelease, onHim + QPointF(60, -40), Qt::LeftButton, Qt::NoButton);
    EXPECT_NE(scene.mode, ZibScene::Mode::grabbed);

    // A view without a scene leaves the pointer alone.
    LabView empty(nullptr);
    for (const auto type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&empty, &event);
        EXPECT_EQ(Lab::pointer, him + QPointF(60, 40)) << int(type);
    }
}

// One button per scenario, titled with its line, in order, then "Open his menu"; a button sets its
// scenario off in the lab scene, and an index outside the list does nothing.
TEST_F(LabWindowTest, ButtonsSetOffTheirScenarios) {
    const QList<QPushButton*> buttons = lab->findChildren<QPushButton*>();
    const auto& list = Lab::scenarios();
    ASSERT_EQ(buttons.size(), qsizetype(list.size() + 1));
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(buttons[qsizetype(i)]->text(), QString::fromLatin1(list[i].what)) << i;
    EXPECT_EQ(buttons.back()->text(), QStringLiteral("Open his menu"));
    EXPECT_TRUE(buttons.back()->isEnabled());

    ZibScene& scene = *lab->scene();
    lab->trigger(-1);
    lab->trigger(int(list.size()));
    EXPECT_FALSE(scene.baz.rival);
    buttons[3]->click(); // "Baz turns up"
    EXPECT_TRUE(scene.baz.rival);
    EXPECT_FALSE(lab->menuWindow()) << "his menu opens with the window, not before";
    buttons.back()->click();
    ASSERT_TRUE(lab->menuWindow());
    EXPECT_TRUE(lab->menuWindow()->isVisible());
}
