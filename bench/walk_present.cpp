// What the X server gets of a walking pet, the same frames in every run: the scene of sky_bench's walk
// and snowwalk (seeded, on the lab's pretend 1920x1080 desktop, stepped 1/30 s a tick whatever the
// clock says) shown on a real full-screen overlay on the running X display at 30 frames a second.
// After the scene has settled and a second of frames has been shown it prints "measuring", shows TICKS
// more frames, then prints what the overlay sent and exits. bench/walk-xserver runs it with the X server
// under callgrind, counting the server's instructions of exactly these frames.
// Usage: walk_present [walk | snowwalk] [TICKS, default 600]
#include "SeededScene.h"
#include "desk/OverlayWindow.h"

#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("walk_present: DISPLAY is not set; nothing to measure\n");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const bool snow = !(argc > 1 && std::strcmp(argv[1], "walk") == 0);
    const int ticks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 600;
    const QSize pixels = benchScreen;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen->geometry().size() != pixels) {
        std::fprintf(stderr, "walk_present: needs a 1920x1080 screen\n");
        return 2;
    }
    auto scene = startSeededScene(snow, true); // as sky_bench's walk and snowwalk
    const double step = 1.0 / desk::OverlayWindow::framesPerSecond;
    double now = 1000;
    const double settle = snow ? 20 : 4; // the snow down to the floor
    for (int i = 0; i < int(settle / step); ++i) {
        now += step;
        scene->frame(now);
    }

    desk::OverlayWindow overlay(screen);
    overlay.setContent(scene.get(), QRectF(QPointF(0, 0), QSizeF(pixels)));
    overlay.setClickThrough(true);
    overlay.canRest = [] { return false; };
    int shown = 0;
    const int warmUp = desk::OverlayWindow::framesPerSecond;
    desk::OverlayWindow::Presented before;
    overlay.onFrame = [&](double) {
        now += step;
        scene->frame(now);
        if (++shown == warmUp) {
            before = overlay.presented();
            std::printf("measuring\n");
            std::fflush(stdout);
        } else if (shown == warmUp + ticks + 1) {
            const desk::OverlayWindow::Presented sent = overlay.presented();
            const double n = ticks;
            std::printf(
                "%s, %d ticks: %.2f frames, %.2f image requests, %.2f rectangles, %.0f pixels a tick\n",
                snow ? "snowwalk" : "walk", ticks, (sent.frames - before.frames) / n,
                (sent.requests - before.requests) / n, (sent.rectangles - before.rectangles) / n,
                (sent.pixels - before.pixels) / n);
            std::fflush(stdout);
            QApplication::quit();
        }
    };
    overlay.show();
    const int status = QApplication::exec();
    overlay.setContent(nullptr, {});
    scene.reset();
    Lab::end();
    return status;
}
