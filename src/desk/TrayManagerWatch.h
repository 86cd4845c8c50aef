#pragma once

#include <functional>
#include <memory>

namespace desk {

// Hears an XEmbed system tray announce itself: the MANAGER message a tray sends to the root window when
// it takes a screen's _NET_SYSTEM_TRAY_S<n> selection. Quiet where there is no X11 connection.
class TrayManagerWatch {
public:
    TrayManagerWatch();
    ~TrayManagerWatch();
    TrayManagerWatch(const TrayManagerWatch&) = delete;
    TrayManagerWatch& operator=(const TrayManagerWatch&) = delete;

    std::function<void()> onManager;

private:
    struct X;
    std::unique_ptr<X> x_;
};

} // namespace desk
