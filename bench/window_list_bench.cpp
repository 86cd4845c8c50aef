// Times reading the window list from the X server: 30 client windows of our own, 200 refreshes.
// Needs a display (e.g. scripts/desktop-session build/.../window_list_bench).
#include "desk/X11Desktop.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("window_list_bench: no DISPLAY, nothing to measure\n");
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    auto desktop = desk::X11Desktop::connect();
    if (!desktop) {
        std::printf("window_list_bench: the X server does not answer\n");
        return 0;
    }

    constexpr int windowCount = 30;
    std::vector<std::unique_ptr<QWindow>> windows;
    for (int i = 0; i < windowCount; ++i) {
        auto w = std::make_unique<QWindow>();
        w->setGeometry(40 + (i % 6) * 250, 40 + (i / 6) * 190, 200, 150);
        w->show();
        windows.push_back(std::move(w));
    }
    // Let the window manager take them all.
    auto ours = [&] {
        int count = 0;
        for (const auto& w : desktop->windows().value_or(std::vector<desk::WindowInfo>{}))
            if (w.pid == desktop->ownPid() && w.layer == desk::layer::normal) ++count;
        return count;
    };
    QDeadlineTimer deadline(10000);
    while (ours() < windowCount && !deadline.hasExpired()) {
        app.processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }

    constexpr int refreshes = 200;
    const desk::X11Desktop::Stats before = desktop->stats();
    size_t listed = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < refreshes; ++i)
        listed = desktop->windows().value_or(std::vector<desk::WindowInfo>{}).size();
    const double micros = double(timer.nsecsElapsed()) / 1000.0 / refreshes;
    const desk::X11Desktop::Stats after = desktop->stats();

    timer.restart();
    for (int i = 0; i < 20; ++i)
        desktop->screens();
    const double screenMicros = double(timer.nsecsElapsed()) / 1000.0 / 20;

    std::printf(
        "window list: %zu windows (%d ours), %.1f us per refresh, %.2f round trips and %.1f replies per "
        "refresh\n",
        listed, ours(), micros, double(after.roundTrips - before.roundTrips) / refreshes,
        double(after.replies - before.replies) / refreshes);
    std::printf("screens: %.1f us per read\n", screenMicros);
    return 0;
}
