#include "ui/ViewWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

QWidget* viewOf(int width, int height) {
    auto* view = new QWidget;
    view->resize(width, height);
    return view;
}

TEST(ViewWindow, TakesTheViewsSizeAndCentresOnlyTheFirstTime) {
    ui::ViewWindow window(QStringLiteral("Pemmet's stats"), true);
    EXPECT_EQ(window.setContent(viewOf(828, 692)), nullptr);
    EXPECT_EQ(window.size(), QSize(828, 692));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()); // not resizable
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pemmet's stats"));

    window.present();
    ASSERT_TRUE(window.isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Within the frame's margins (the platform may add a title bar around the view).
    EXPECT_LE(std::abs(window.geometry().center().x() - area.center().x()), 12);
    EXPECT_LE(std::abs(window.geometry().center().y() - area.center().y()), 12);

    // The user moves it, closes it, and it comes back where he left it.
    window.move(area.topLeft() + QPoint(20, 30));
    window.close();
    EXPECT_FALSE(window.isVisible());
    window.present();
    EXPECT_EQ(window.pos(), area.topLeft() + QPoint(20, 30));
}

TEST(ViewWindow, HandsBackTheReplacedViewAndReportsEveryClose) {
    ui::ViewWindow window(QStringLiteral("Send him visiting"));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    int closes = 0;
    window.onClosed = [&] { ++closes; };

    QWidget* first = viewOf(720, 440);
    window.setContent(first);
    window.present();
    QPointer<QWidget> second = viewOf(300, 200);
    QWidget* old = window.setContent(second);
    ASSERT_EQ(old, first);
    EXPECT_EQ(old->parentWidget(), nullptr);
    EXPECT_FALSE(old->isVisible());
    delete old;
    EXPECT_EQ(window.content(), second.data());
    EXPECT_EQ(window.size(), QSize(300, 200));
    EXPECT_TRUE(second->isVisible());

    window.close();
    window.present();
    window.close();
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(second); // closing hides; the window and its view are kept
}

} // namespace
