#include "ui/SettingsWindow.h"

SettingsWindow& SettingsWindow::shared() {
    static SettingsWindow* controller = new SettingsWindow; // kept for the whole run
    return *controller;
}

void SettingsWindow::show(const std::shared_ptr<ZibScene>& scene) {
    if (!window_) {
        window_ = new ui::ViewWindow(QStringLiteral("Pemmet's settings"));
        page_ = new SettingsPage;
        page_->setScene(scene);
        if (prepare) prepare(*page_);
        window_->setContent(page_);
    }
    page_->setRedrawInterval(redrawMs); // restarts the redraw timer
    window_->present();
}
