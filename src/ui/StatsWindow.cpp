#include "ui/StatsWindow.h"

#include "desk/KeyboardLayout.h"
#include "services/Achievements.h"
#include "services/Stats.h"
#include "ui/StatsView.h"
#include "ui/ViewWindow.h"

namespace ui {

StatsWindow& StatsWindow::shared() {
    // Kept until exit, like the stores it shows.
    static StatsWindow* instance = new StatsWindow(Stats::shared(), Achievements::shared());
    return *instance;
}

StatsWindow::StatsWindow(Stats& stats, Achievements& achievements)
    : stats_(stats)
    , achievements_(achievements) {
    beat_.setInterval(beatMs);
    beat_.callOnTimeout(this, [this] {
        if (view_) view_->tick();
    });
}

StatsWindow::~StatsWindow() = default;

void StatsWindow::show() {
    stats_.startListening();
    if (!window_) {
        window_ = std::make_unique<ViewWindow>(QStringLiteral("Pemmet's stats"), true);
        const desk::KeyboardLayout& keyboard = desk::KeyboardLayout::shared();
        view_ = new StatsView(stats_, achievements_, keyboard.kind(), keyboard.keycaps());
        window_->setContent(view_);
        window_->onClosed = [this] { beat_.stop(); };
    }
    view_->updateButton();
    view_->update();
    beat_.start();
    window_->present();
}

} // namespace ui
