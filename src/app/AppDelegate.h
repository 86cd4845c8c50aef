#pragma once

#include "app/StageScene.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRectF>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

class SecondStart;
class VisitTrip;
class Visits;
class ZibScene;
namespace desk {
class OverlayWindow;
class PowerEvents;
class QuitSignals;
class StatusItem;
class WorkAreaWatch;
} // namespace desk

// The running application: one transparent overlay on every screen showing the one scene, the tray
// item, the watchdog that keeps the frame loop alive, hiding, and saving at quit.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    std::vector<std::unique_ptr<desk::OverlayWindow>> panels;
    std::vector<std::shared_ptr<StageScene>> stageScenes;
    std::unique_ptr<desk::StatusItem> statusItem;
    std::shared_ptr<ZibScene> scene;
    std::unique_ptr<Visits> visits;  // after the scene: it goes first
    std::unique_ptr<VisitTrip> trip; // after the visits: it goes before them
    QTimer watchdog;
    std::unique_ptr<QTimer> hideTimer; // present exactly while he is hidden

    // The launch sequence; false when there is no screen (the application then quits).
    bool launch();
    // The union of every screen's frame in global points, y up from the primary's bottom; none
    // without screens.
    static std::optional<QRectF> overlayArea();
    // Where a further screen's stage root sits in its stage scene, and that screen's frame in scene
    // points, for the overlay area `area` (both frames in global points, y up).
    struct StagePlace {
        QPointF rootPosition;
        QRectF frame;
    };
    static StagePlace stagePlace(const QRectF& area, const QRectF& screenFrame);
    // The tray item, showing the scene's points as they change.
    void makeStatusItem();
    void layoutPanels();
    void rebuildView();
    void screensChanged();
    // The panels changed while the screens stayed: the world reads the floors again.
    void floorsChanged();
    void togglePanel();
    // A second start asked for his menu: it opens beside the pointer (or stays open).
    void openPanelAtPointer();
    void toggleHide();
    void checkWatchdog();
    // Starts the watchdog's timer; once, at launch.
    void startWatchdog();
    // A frame shown on the first display: the scene's step, and the watchdog's round when one is due.
    void frameShown(double seconds);
    // The watchdog's round every watchdogMs: the check, and the key tap following the user's consent.
    void watchdogRound(bool onFrame);
    static constexpr int watchdogMs = 2000;
    // Longer than a resting overlay's longest wait between frames.
    static constexpr int watchdogGraceMs = 500;
    // The watchdog timer's wait after a round taken on a frame or by the timer `sinceFrameMs` after the
    // last frame (negative: none yet): past the next frame that is due for a round while frames come.
    static int watchdogWaitMs(bool onFrame, qint64 sinceFrameMs);
    // More than 3 s without a frame since the view was last built.
    bool frameLoopStalled() const;
    // Clears the Discord card and saves the stores.
    void saveAtQuit();
    // Saves the memory, the statistics and the things once: at quit, or when the process ends otherwise.
    void saveStores();
    bool savedAtQuit() const { return saved_; }
    // Starts a fresh copy of the program with the same arguments and quits this one. The copy waits for
    // this one to let go of the single-instance lock (relaunchWaitVariable in its environment).
    static void relaunch();
    static constexpr const char* relaunchWaitVariable = "PEMMET_RELAUNCHED";

    bool hidden() const { return hideTimer != nullptr; }

private:
    std::unique_ptr<desk::PowerEvents> power_;
    std::unique_ptr<desk::QuitSignals> quitSignals_;
    std::unique_ptr<SecondStart> secondStart_;
    QTimer screenChange_;
    std::unique_ptr<desk::WorkAreaWatch> workArea_;
    QTimer floorChange_;
    QElapsedTimer sinceFrame_;    // monotonic: wall-clock jumps must not look like a stall
    QElapsedTimer sinceWatchdog_; // since the watchdog's last round
    bool saved_ = false;
};
