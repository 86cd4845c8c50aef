#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

class Achievements;
class Stats;

namespace ui {

class StatsView;
class ViewWindow;

// The statistics window "Pemmet's stats": made on the first show() and kept for the whole run, so the
// chosen tab survives closing. While it is open a 1.5 s beat tries to start the key tap and redraws.
class StatsWindow : public QObject {
public:
    static constexpr int beatMs = 1500;

    // The process-wide window over the shared statistics and stickers.
    static StatsWindow& shared();
    StatsWindow(Stats& stats, Achievements& achievements);
    ~StatsWindow() override;

    // Tries to start the key tap, makes the window on first use (on this desktop's keyboard layout),
    // restarts the beat and brings the window to the front.
    void show();

    ViewWindow* window() const { return window_.get(); }
    StatsView* view() const { return view_; }
    bool beating() const { return beat_.isActive(); }

private:
    Stats& stats_;
    Achievements& achievements_;
    std::unique_ptr<ViewWindow> window_;
    StatsView* view_ = nullptr; // owned by the window
    QTimer beat_;
};

} // namespace ui
