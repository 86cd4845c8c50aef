#pragma once

#include "desk/Desktop.h"

namespace desk {

// A desktop that says what it is told: for lab mode and tests.
class PretendDesktop : public Desktop {
public:
    PretendDesktop() = default;

    void setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }
    void setWindows(std::vector<WindowInfo> windows) {
        windows_ = std::move(windows);
        windowListMissing_ = false;
    }
    // Makes windows() answer nothing, as a window server that gives no list.
    void setWindowListMissing() {
        windows_.clear();
        windowListMissing_ = true;
    }
    void setPointer(QPointF p) { pointer_ = p; }
    void setPointerButtonDown(bool down) { buttonDown_ = down; }
    void setActiveWindow(quint32 number) { active_ = number; }
    void setFrontApplication(std::optional<FrontApp> app) { front_ = std::move(app); }
    void setScreenLocked(bool locked) { locked_ = locked; }
    void setOwnPid(qint64 pid) { ownPid_ = pid; }
    // The physical width the first display reports; 0 (the start) for none.
    void setMainMillimetres(double millimetres) { mainMillimetres_ = millimetres; }

    bool isReal() const override { return false; }
    std::vector<Screen> screens() override { return screens_; }
    std::optional<std::vector<WindowInfo>> windows() override {
        if (windowListMissing_) return std::nullopt;
        return windows_;
    }
    QPointF pointer() override { return pointer_; }
    bool pointerButtonDown() override { return buttonDown_; }
    void warpPointer(QPointF globalPoint) override { pointer_ = globalPoint; }
    quint32 activeWindow() override { return active_; }
    std::optional<FrontApp> frontApplication() override { return front_; }
    bool screenLocked() override { return locked_; }
    std::optional<Width> mainWidth() override;
    qint64 ownPid() const override;

private:
    std::vector<Screen> screens_;
    // A list and a flag rather than an optional list: GCC 12 at -O2 takes the copy of an optional that
    // was emptied for a read of an unset vector (-Wmaybe-uninitialized).
    std::vector<WindowInfo> windows_;
    bool windowListMissing_ = false;
    QPointF pointer_;
    bool buttonDown_ = false;
    quint32 active_ = 0;
    std::optional<FrontApp> front_;
    bool locked_ = false;
    std::optional<qint64> ownPid_;
    double mainMillimetres_ = 0;
};

} // namespace desk
