#include "desk/OverlayWindow.h"

#include <gtest/gtest.h>

namespace {

using desk::OverlayWindow;

// A resting tick that comes a little late calls onFrame for whole resting steps and leaves the rest of
// the gap for the next tick, but only while its owner has foretold its next change and that change is
// not in the time left behind; else the gap is split evenly up to the tick, as before.
TEST(OverlayWindowCatchUp, WholeStepsOnlyWhenTheTimeLeftBehindHidesNoForeseenChange) {
    const double step = 0.05, last = 100;
    struct Case {
        const char* what;
        double gap;      // seconds since the last onFrame call
        double foreseen; // seconds after the last call; 0: no word
        int steps;
        double end; // seconds after the last call
    };
    const Case cases[] = {
        {"a tick a hair late, the change drawn", 0.1007, 0.098, 2, 0.1},
        {"a quiet look, the change still ahead", 0.2532, 0.394, 5, 0.25},
        {"a tick on time", 0.1, 0.098, 2, 0.1},
        {"the change in the time left behind", 0.1007, 0.1003, 3, 0.1007},
        {"the change at the end of the whole steps", 0.1007, 0.1, 3, 0.1007},
        {"the change just now", 0.1007, 0.1007, 3, 0.1007},
        {"no word from its owner", 0.1007, 0, 3, 0.1007},
        {"too far behind", 0.144, 0.143, 3, 0.144},
        {"under a whole step", 0.03, 0.5, 1, 0.03},
        {"early, under two steps", 0.0995, 0.098, 2, 0.0995},
        {"a long gap, at most 2 x 30 steps", 10.002, 20, 60, 10.002},
    };
    for (const auto& c : cases) {
        const auto got =
            OverlayWindow::catchUp(last, last + c.gap, step, c.foreseen > 0 ? last + c.foreseen : 0);
        EXPECT_EQ(got.steps, c.steps) << c.what;
        EXPECT_NEAR(got.end, last + c.end, 1e-9) << c.what;
        EXPECT_LE(last + c.gap - got.end, OverlayWindow::behindAtMost) << c.what;
    }
}

} // namespace
