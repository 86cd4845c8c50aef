#include "tools/LabWindow.h"

#include "scene/ZibScene.h"
#include "services/Achievements.h"
#include "services/Defaults.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "support/SpritePixels.h"
#include "tools/Lab.h"
#include "ui/MenuPanelView.h"
#include "ui/SettingsWindow.h"
#include "ui/StatsWindow.h"
#include "ui/ViewWindow.h"
#include "world/Critter.h"
#include "world/Rival.h"
#include "world/ThingWorld.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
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
    EXPECT_FALSE(scene.baz().rival());
    buttons[3]->click(); // "Baz turns up"
    EXPECT_TRUE(scene.baz().rival());
    EXPECT_FALSE(lab->menuWindow()) << "his menu opens with the window, not before";
    buttons.back()->click();
    ASSERT_TRUE(lab->menuWindow());
    EXPECT_TRUE(lab->menuWindow()->isVisible());
}

namespace {

// The lab window as it shows on screen, cut to its scene view (the view's y runs down from its top).
QImage sceneOf(LabWindow& lab) {
    return lab.grab().toImage().copy(lab.columnWidth(), 0, 1280, 720).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// The live view shows the lab's scene: the pretend windows titled along their top edges, him, and what
// the scenario buttons set off.
TEST_F(LabWindowTest, TheViewShowsTheSceneAndWhatTheButtonsSetOff) {
    ZibScene& scene = *lab->scene();
    double clock = 1000;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i)
            scene.frame(clock += 1.0 / 30);
    };
    frames(90); // he falls in and lands
    QImage view = sceneOf(*lab);
    const QColor bar = QColor::fromRgbF(0.82f, 0.82f, 0.82f);
    for (const Surface& w : Lab::defaultWindows()) {
        // The title bar: 24 points under the ledge; the body's 190 points go on below it.
        const int top = int(720 - w.y);
        EXPECT_EQ(view.pixel(int(w.minX) + 6, top + 6), bar.rgb()) << w.owner.toStdString() << "'s title bar";
        EXPECT_NE(view.pixel(int(w.minX) + 6, top + 180), bar.rgb())
            << w.owner.toStdString() << ": bar at the foot";
        int ink = 0; // the title, dark grey on the bar
        for (int y = top + 2; y < top + 23; ++y)
            for (int x = int(w.minX); x < int(w.maxX); ++x)
                ink += view.pixelColor(x, y).lightness() < 150;
        EXPECT_GT(ink, 15) << w.owner.toStdString() << "'s title";
    }
    EXPECT_TRUE(spritepixels::drawn(view, *scene.me->rig->body)) << "his body";

    lab->trigger(10); // "One of everything": nine things fall in
    lab->trigger(3);  // "Baz turns up"
    frames(120);
    view = sceneOf(*lab);
    int things = 0;
    for (const auto& thing : scene.things->all)
        if (spritepixels::owed(*thing->node, view.size())) {
            EXPECT_TRUE(spritepixels::drawn(view, *thing->node)) << thing->kind.name.toStdString();
            ++things;
        }
    EXPECT_GE(things, 5) << "the things in view";
    ASSERT_TRUE(scene.baz().rival());
    if (spritepixels::owed(*scene.baz().rival()->actor.rig->body, view.size())) {
        EXPECT_TRUE(spritepixels::drawn(view, *scene.baz().rival()->actor.rig->body)) << "Baz";
    }
}

// The column beside the scene shows every button's line and the note whole, above the window's foot.
TEST_F(LabWindowTest, TheColumnShowsEveryLineWhole) {
    lab->show();
    QCoreApplication::processEvents();
    for (QPushButton* button : lab->findChildren<QPushButton*>()) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        EXPECT_GE(button->height(), button->fontMetrics().height()) << button->text().toStdString();
        EXPECT_LE(button->geometry().right(), lab->columnWidth()) << button->text().toStdString();
    }
    QLabel* note = nullptr;
    for (QLabel* label : lab->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("This is the real Pemmet"))) note = label;
    ASSERT_TRUE(note);
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the note's lines";
    EXPECT_LE(note->mapTo(lab.get(), QPoint(0, note->height())).y(), 720) << "the note ends above the foot";
    EXPECT_EQ(lab->view()->geometry(), QRect(lab->columnWidth(), 0, 1280, 720));
    EXPECT_EQ(lab->size(), QSize(lab->columnWidth() + 1280, 720));
}

// STATS and SETTINGS in his menu open their windows.
TEST_F(LabWindowTest, HisMenuOpensTheStatsAndSettingsWindows) {
    lab->present();
    MenuPanelView* panel = lab->menuView();
    ASSERT_TRUE(panel && panel->showStats && panel->showSettings);
    panel->showStats();
    ASSERT_TRUE(ui::StatsWindow::shared().window());
    EXPECT_TRUE(ui::StatsWindow::shared().window()->isVisible());
    panel->showSettings();
    ASSERT_TRUE(SettingsWindow::shared().window());
    EXPECT_TRUE(SettingsWindow::shared().window()->isVisible());
    ui::StatsWindow::shared().window()->close();
    SettingsWindow::shared().window()->close();
}
