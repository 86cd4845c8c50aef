// Watches the running X display's damage for SECONDS and prints, a second, what was drawn on the root
// window (a compositor's redraws of the screen) and, when WINDOW (an X window id, decimal or 0x hex)
// is given, on that window (what a compositor is told to redraw for it):
//   root <reports/s> <rectangles/s> <pixels/s> [window <reports/s> <rectangles/s> <pixels/s>]
// Usage: damage_watch SECONDS [WINDOW]
#include "desk/DamageWatch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const unsigned long window = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 0;
    desk::DamageWatch root;
    std::unique_ptr<desk::DamageWatch> own;
    if (window) own = std::make_unique<desk::DamageWatch>(quint32(window));
    if (!root.watching() || (own && !own->watching())) return 1;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    // Read often enough that the server never has to queue much for us.
    while (std::chrono::steady_clock::now() < end) {
        root.counts();
        if (own) own->counts();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto print = [s](const char* name, const desk::DamageWatch::Counts& c) {
        std::printf("%s %.1f %.1f %.0f", name, double(c.reports) / s, double(c.rectangles) / s,
                    double(c.pixels) / s);
    };
    print("root", root.counts());
    if (own) {
        std::printf(" ");
        print("window", own->counts());
    }
    std::printf("\n");
    return 0;
}
