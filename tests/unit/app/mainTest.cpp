#include "support/RunPemmet.h"

#include <gtest/gtest.h>

TEST(Main, WithoutAnXServerOneLineAndStatusOne) {
    struct Case {
        QString display; // "" for unset
        QByteArray line;
    };
    const Case cases[] = {
        {"", "Pemmet needs an X11 session, and DISPLAY is not set.\n"},
        {":917", "Pemmet needs an X11 session: no X server answers on display \":917\".\n"},
    };
    for (const auto& c : cases) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.remove("WAYLAND_DISPLAY");
        env.remove("DISPLAY");
        if (!c.display.isEmpty()) env.insert("DISPLAY", c.display);
        const auto r = testprogram::runPemmet({}, env);
        EXPECT_EQ(r.code, 1) << c.display.toStdString();
        EXPECT_EQ(r.err, c.line);
    }
}
