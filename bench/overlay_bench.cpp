// Shows a full-screen overlay on the running X display with a small square walking across it, then
// standing still, then standing in falling snow (flakes as the festive season drops them: one every
// 0.14 s, 3 or 6 px, stepping ten times a second), and prints the process CPU time each phase used per
// second of wall time, the X server's (when DESKTOP_SESSION_SERVER_PID names it) and what the overlay
// sent it a second. Usage: overlay_bench [walking seconds, default 20] [standing seconds, default 10]
// [snowing seconds, default 0]
#include "desk/OverlayWindow.h"
#include "kit/Node.h"
#include "kit/SpriteNode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds of the X server so far (0 when unknown).
double serverSeconds() {
    const QByteArray pid = qgetenv("DESKTOP_SESSION_SERVER_PID");
    QFile stat("/proc/" + pid + "/stat");
    if (pid.isEmpty() || !stat.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    return fields.size() > 15 ? (fields[13].toDouble() + fields[14].toDouble()) / double(sysconf(_SC_CLK_TCK))
                              : 0;
}

// Runs the event loop for `seconds` and prints the CPU used per wall second.
void measure(const char* phase, double seconds, const int& frames, const desk::OverlayWindow& overlay) {
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds(), server0 = serverSeconds();
    const desk::OverlayWindow::Presented sent0 = overlay.presented();
    const int frames0 = frames;
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const double used = cpuSeconds() - cpu0;
    const desk::OverlayWindow::Presented sent = overlay.presented();
    std::printf("%-9s %5.1f s  %4d frames (%.1f/s)  CPU %.2f ms per second = %.2f%% of one core"
                "  X server %.2f%%  sent a second: %.0f requests, %.0f rectangles, %.0f pixels\n",
                phase, elapsed, frames - frames0, (frames - frames0) / elapsed, 1000 * used / elapsed,
                100 * used / elapsed, 100 * (serverSeconds() - server0) / elapsed,
                double(sent.requests - sent0.requests) / elapsed,
                double(sent.rectangles - sent0.rectangles) / elapsed,
                double(sent.pixels - sent0.pixels) / elapsed);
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
    const double snowing = argc > 3 ? std::atof(argv[3]) : 0;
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
    bool moving = true, snow = false;
    struct Flake {
        kit::SpriteNode::Ptr node;
        QPointF from, by;
        double born, falling;
    };
    std::vector<Flake> flakes;
    QRandomGenerator random(23);
    double lastFlake = 0;
    overlay.onFrame = [&](double t) {
        ++frames;
        if (snow && t - lastFlake > 0.14) {
            lastFlake = t;
            const bool big = random.bounded(4) == 0;
            auto node = kit::SpriteNode::make(Qt::white, QSizeF(big ? 6 : 3, big ? 6 : 3));
            node->alpha = big ? 0.9 : 0.65;
            node->ambient = true;
            const QPointF from(random.bounded(view.width()), view.height() + 6);
            root->addChild(node);
            flakes.push_back({node, from, QPointF(random.bounded(120.0) - 60, -view.height()), t,
                              view.height() / (70 + random.bounded(50.0))});
        }
        for (auto it = flakes.begin(); it != flakes.end();) {
            const double age = std::floor((t - it->born) * 10) / 10; // steps of a tenth of a second
            if (age > it->falling) {
                it->node->removeFromParent();
                it = flakes.erase(it);
                continue;
            }
            it->node->position = it->from + it->by * (age / it->falling);
            ++it;
        }
        // 60 points per second, back and forth along the bottom.
        if (moving)
            square->position.setX(
                100 + std::fabs(std::fmod(t * 60, 2 * (view.width() - 200)) - (view.width() - 200)));
    };
    overlay.show();

    std::printf("overlay on %s %dx%d, %s\n", qPrintable(screen->name()), screen->geometry().width(),
                screen->geometry().height(),
                overlay.shaped() ? "no compositor (shaped window)" : "compositor running");
    measure("settling", 1, frames, overlay);
    if (walking > 0) measure("walking", walking, frames, overlay);
    moving = false;
    if (standing > 0) measure("standing", standing, frames, overlay);
    snow = true;
    if (snowing > 0) {
        measure("snow", 10, frames, overlay); // the first flakes reach the bottom
        measure("snowing", snowing, frames, overlay);
    }
    return 0;
}
