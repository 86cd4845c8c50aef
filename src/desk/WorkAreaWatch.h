#pragma once

#include <functional>
#include <memory>

namespace desk {

// Tells when the window manager works out again the space the panels reserve: it rewrites the root
// window's work area whenever a panel's strut comes, goes or changes. The work area is one rectangle
// for the whole X screen, so it often keeps its value while a single monitor's floor changes (a panel
// added on a monitor whose neighbour already has one of the same height), and then Qt's screens report
// nothing. Quiet when the application does not run on X11.
class WorkAreaWatch {
public:
    WorkAreaWatch();
    ~WorkAreaWatch();
    WorkAreaWatch(const WorkAreaWatch&) = delete;
    WorkAreaWatch& operator=(const WorkAreaWatch&) = delete;

    bool isWatching() const { return x_ != nullptr; }

    // Called from the event loop each time the work area is written, changed or not.
    std::function<void()> onChange;

private:
    struct X;
    std::unique_ptr<X> x_;
};

} // namespace desk
