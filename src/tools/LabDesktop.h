#pragma once

#include "desk/Desktop.h"

// The desktop of a lab run: one display of Lab::size with its floor Lab::floor points above the bottom
// edge, the lab's windows (Lab::stageWindows, else two pretend ones) and the lab's pointer. It reads
// and writes the Lab values live, so a harness steers the scene by setting them.
class LabDesktop : public desk::Desktop {
public:
    bool isReal() const override { return false; }
    bool isLab() const override { return true; }
    bool isHeadless() const override;
    std::vector<desk::Screen> screens() override;
    std::optional<std::vector<desk::WindowInfo>> windows() override;
    QPointF pointer() override;
    void warpPointer(QPointF globalPoint) override;
    quint32 activeWindow() override { return 0; }
    std::optional<desk::FrontApp> frontApplication() override { return std::nullopt; }
    bool screenLocked() override { return false; }
};
