#pragma once

#include "ui/SettingsPage.h"
#include "ui/ViewWindow.h"

#include <QPointer>
#include <functional>
#include <memory>

class ZibScene;

// The one settings window, made on its first showing and kept for the whole run; closing only hides
// it. While it is shown the page is redrawn every 1.5 s, so changes made elsewhere show up.
class SettingsWindow {
public:
    static SettingsWindow& shared();

    static constexpr int redrawMs = 1500;

    // Fills in a new page's hooks (the visits, Discord, the welcome, the version); set by the owner.
    std::function<void(SettingsPage&)> prepare;

    // Opens the window, or brings it to the front; a window made earlier keeps the scene it was made
    // with.
    void show(const std::shared_ptr<ZibScene>& scene);

    ui::ViewWindow* window() const { return window_; }
    SettingsPage* page() const { return page_; }

private:
    SettingsWindow() = default;

    QPointer<ui::ViewWindow> window_;
    QPointer<SettingsPage> page_;
};
