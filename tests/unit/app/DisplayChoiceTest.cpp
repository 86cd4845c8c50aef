#include "app/DisplayChoice.h"

#include <gtest/gtest.h>

using DisplayChoice::Session;

// The pet runs on X11 whenever an X server answers, even where Qt would pick Wayland (in a Wayland
// session, or told so in QT_QPA_PLATFORM): there the overlay would be an invisible window. Pictures never
// wait for a display. Another platform chosen on purpose is kept by both.
TEST(DisplayChoice, X11WheneverItAnswersOffscreenForPicturesPurposefulChoicesKept) {
    struct Case {
        Session session;
        QByteArray screen;   // the platform for the pet; "-" when he cannot start
        QByteArray pictures; // the platform for a picture
    };
    const Case cases[] = {
        {{"", ":0", "", true}, "xcb", "xcb"},
        {{"", ":0", "wayland-0", true}, "xcb", "xcb"},
        {{"wayland", ":0", "wayland-0", true}, "xcb", "xcb"},
        {{"wayland;xcb", ":0", "wayland-0", true}, "xcb", "xcb"},
        {{"xcb", ":0", "", true}, "xcb", "xcb"},
        {{"", "", "wayland-0", false}, "-", "offscreen"},
        {{"wayland", "", "wayland-0", false}, "-", "offscreen"},
        {{"xcb", ":917", "", false}, "-", "offscreen"},
        {{"", "", "", false}, "-", "offscreen"},
        {{"offscreen", "", "", false}, "", ""},
        {{"vnc:size=800x600", ":0", "", true}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("QT_QPA_PLATFORM=" + c.session.platform.toStdString() +
                     " DISPLAY=" + c.session.display.toStdString() +
                     " WAYLAND_DISPLAY=" + c.session.waylandDisplay.toStdString());
        const auto screen = DisplayChoice::forScreen(c.session, "Pemmet");
        EXPECT_EQ(screen.refusal.isEmpty() ? screen.platform : QByteArray("-"), c.screen);
        EXPECT_EQ(DisplayChoice::forPictures(c.session), c.pictures);
    }
}

// The user's choice is back in the environment once the application object is made, for the programs
// started later; nothing is touched when there is no platform to set.
TEST(DisplayChoice, OverrideLastsUntilRestored) {
    const QByteArray was = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "wayland");
    {
        DisplayChoice::PlatformOverride chosen("xcb");
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb");
        chosen.restore();
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "wayland");
    }
    qunsetenv("QT_QPA_PLATFORM");
    {
        DisplayChoice::PlatformOverride chosen("offscreen");
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "offscreen");
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    {
        DisplayChoice::PlatformOverride nothing("");
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    }
    qputenv("QT_QPA_PLATFORM", was);
}
