// Shows a full-screen overlay on the running X display with a small square walking across it, then
// standing still, and prints the process CPU time each phase used per second of wall time.
// Usage: overlay_bench [walking seconds, default 20] [standing seconds, default 10]
#include "desk/OverlayWindow.h"
#include "kit/Node.h"
#include "kit/SpriteNode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for `seconds` and prints the CPU used per wall second.
void measure(const char* phase, double seconds, const int& frames) {
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    const int frames0 = frames;
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double used = cpuSeconds() - cpu0;
    std::printf("%-9s %5.1f s  %4d frames (%.1f/s)  CPU %.2f ms per second = %.2f%% of one core\n", phase,
                elapsed, frames - frames0, (frames - frames0) / elapsed, 1000 * used / elapsed,
                100 * used / elapsed);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("overlay_bench: DISPLAY is not set; nothing to measure\n");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    const double walking = argc > 1 ? std::atof(argv[1]) : 20;
    const double standing = argc > 2 ? std::atof(argv[2]) : 10;
    QApplication app(argc, argv);

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRectF view(QPointF(0, 0), QSizeF(screen->geometry().size()));
    auto root = kit::Node::make();
    auto square = kit::SpriteNode::make(QColor(255, 120, 0), QSizeF(48, 48));
    square->position = QPointF(100, 80);
    root->addChild(square);

    desk::OverlayWindow overlay(screen);
    overlay.setContent(root.get(), view);
    overlay.setClickThrough(true);
    int frames = 0;
    bool moving = true;
    overlay.onFrame = [&](double t) {
        ++frames;
        // 60 points per second, back and forth along the bottom.
        if (moving)
            square->position.setX(
                100 + std::fabs(std::fmod(t * 60, 2 * (view.width() - 200)) - (view.width() - 200)));
    };
    overlay.show();

    std::printf("overlay on %s %dx%d, %s\n", qPrintable(screen->name()), screen->geometry().width(),
                screen->geometry().height(),
                overlay.shaped() ? "no compositor (shaped window)" : "compositor running");
    measure("settling", 1, frames);
    if (walking > 0) measure("walking", walking, frames);
    moving = false;
    if (standing > 0) measure("standing", standing, frames);
    return 0;
}
