// Times reading the window list from the X server with 100 client windows of our own (or as many as
// the first argument says): a look when nothing changed, and a look after one window moved.
// Needs a display with a window manager (e.g. scripts/desktop-session build/.../window_list_bench).
// Targets: no request when nothing changed; under 0.3 ms after one window moved.
#include "desk/X11Desktop.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Figures {
    double micros = 0, requests = 0, roundTrips = 0;
};

// The list read `times` times, with `before` run (untimed) ahead of each read.
template <typename Fn> Figures measure(desk::X11Desktop& desktop, int times, Fn before) {
    Figures f;
    qint64 nanos = 0;
    const desk::X11Desktop::Stats start = desktop.stats();
    QElapsedTimer timer;
    for (int i = 0; i < times; ++i) {
        before(i);
        timer.start();
        desktop.windows();
        nanos += timer.nsecsElapsed();
    }
    const desk::X11Desktop::Stats end = desktop.stats();
    f.micros = double(nanos) / 1000.0 / times;
    f.requests = double(end.requests - start.requests) / times;
    f.roundTrips = double(end.roundTrips - start.roundTrips) / times;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("window_list_bench: no DISPLAY, nothing to measure\n");
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const int windowCount = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    auto desktop = desk::X11Desktop::connect();
    if (!desktop) {
        std::printf("window_list_bench: the X server does not answer\n");
        return 0;
    }

    std::vector<std::unique_ptr<QWindow>> windows;
    for (int i = 0; i < windowCount; ++i) {
        auto w = std::make_unique<QWindow>();
        w->setGeometry(40 + (i % 10) * 150, 40 + (i / 10 % 10) * 90, 200, 150);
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
    QDeadlineTimer deadline(30000);
    while (ours() < windowCount && !deadline.hasExpired()) {
        app.processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    const size_t listed = desktop->windows().value_or(std::vector<desk::WindowInfo>{}).size();

    const Figures still = measure(*desktop, 200, [](int) {});
    const Figures moved = measure(*desktop, 100, [&](int i) {
        // Moved by the window manager's hand, as a user drags it.
        QWindow& w = *windows[size_t(i) % windows.size()];
        QProcess::execute("xdotool",
                          {"windowmove", QString::number(w.winId()), QString::number(100 + 13 * (i % 50)),
                           QString::number(100 + 7 * (i % 30))});
        // The window manager moves its frame.
        for (int k = 0; k < 5; ++k) {
            app.processEvents();
            QThread::msleep(4);
        }
    });

    // The looks above must have seen the moves: the kept list agrees with one read whole.
    auto frames = [](desk::X11Desktop& d) {
        std::vector<std::pair<quint32, QRectF>> out;
        for (const auto& w : d.windows().value_or(std::vector<desk::WindowInfo>{}))
            out.emplace_back(w.number, w.frame);
        return out;
    };
    auto fresh = desk::X11Desktop::connect();
    const bool agrees = fresh && frames(*desktop) == frames(*fresh);

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 20; ++i)
        desktop->screens();
    const double screenMicros = double(timer.nsecsElapsed()) / 1000.0 / 20;

    std::printf("window list: %zu windows (%d ours)\n", listed, ours());
    std::printf("  nothing changed: %7.1f us per look, %.2f requests, %.2f round trips\n", still.micros,
                still.requests, still.roundTrips);
    std::printf("  one window moved: %6.1f us per look, %.2f requests, %.2f round trips\n", moved.micros,
                moved.requests, moved.roundTrips);
    std::printf("  kept list agrees with a fresh read: %s\n", agrees ? "yes" : "NO");
    std::printf("screens: %.1f us per read\n", screenMicros);
    return 0;
}
