#include "app/AppDelegate.h"

#include "kit/Logging.h"

#include "app/MenuPanelWiring.h"
#include "app/VisitDialogWiring.h"
#include "desk/Coordinates.h"
#include "desk/Desktop.h"
#include "desk/OverlayWindow.h"
#include "desk/PowerEvents.h"
#include "desk/QuitSignals.h"
#include "desk/StatusItem.h"
#include "desk/WorkAreaWatch.h"
#include "scene/ZibScene.h"
#include "services/AppLines.h"
#include "services/Brain.h"
#include "services/Discord.h"
#include "services/FileTrouble.h"
#include "services/Sensors.h"
#include "services/Stats.h"
#include "tools/StageSequence.h"
#include "ui/MenuPanelController.h"
#include "ui/VisitWindowController.h"
#include "ui/WelcomeWindow.h"
#include "visits/VisitTrip.h"
#include "visits/Visits.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <cstdlib>

namespace {

// Every screen with its frame in global points, y up from the primary's bottom, primary first, and the
// QScreen that shows it.
struct ScreenFrame {
    QScreen* screen;
    QRectF frame;
};

std::vector<ScreenFrame> screenFrames() {
    std::vector<ScreenFrame> list;
    QList<QScreen*> screens = QGuiApplication::screens();
    if (auto* primary = QGuiApplication::primaryScreen()) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    if (screens.isEmpty()) return list;
    const double top = screens.front()->geometry().height();
    for (QScreen* s : screens)
        list.push_back({s, desk::flipRect(QRectF(s->geometry()), top)});
    return list;
}

// The running delegate, for saving when the process ends without the event loop's quit: losing the X
// server ends it from inside Qt with exit().
AppDelegate* running = nullptr;

void saveAtExit() {
    if (!running || running->savedAtQuit()) return;
    qCWarning(logApp) << "Ending without a normal quit (the display went away?); saving now";
    // Only the stores: singletons made after this hook was set may already be gone.
    running->saveStores();
}

} // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    if (running == this) running = nullptr;
    MenuPanelController::shared().close();
    WelcomeWindow::shared().setOnlineVisits = nullptr;
    FileTrouble::shared().setToast(nullptr);
}

std::optional<QRectF> AppDelegate::overlayArea() {
    const auto screens = screenFrames();
    if (screens.empty()) return std::nullopt;
    QRectF area = screens.front().frame;
    for (const auto& s : screens)
        area = area.united(s.frame);
    return area;
}

bool AppDelegate::launch() {
    // First, so a SIGTERM while the rest starts up still ends in a normal quit.
    quitSignals_ = std::make_unique<desk::QuitSignals>();
    const auto area = overlayArea();
    if (!area) {
        QCoreApplication::quit();
        return false;
    }
    // The remark rules are read now rather than at the first change of application mid-run.
    AppLines::shared();
    scene = std::make_shared<ZibScene>(area->size());
    scene->sensors = std::make_unique<Sensors>(Sensors::machine());
    visits = std::make_unique<Visits>(*scene, nullptr, VisitDialogWiring::make(*this));
    visits->install();
    trip = std::make_unique<VisitTrip>(*visits);
    makeStatusItem();
    scene->backgroundColour = Qt::transparent;
    scene->locomotion.screenOrigin = area->topLeft(); // y up: the lower-left corner
    scene->onClickThrough = [this](bool through) {
        for (auto& panel : panels)
            panel->setClickThrough(through);
    };
    layoutPanels();
    // A save that fails, or nowhere to keep anything, is told on his screen, not only in the log.
    FileTrouble::shared().setToast([this](const QStringList& lines) {
        if (scene) scene->toast(lines);
    });

    power_ = std::make_unique<desk::PowerEvents>();
    power_->onWake = [this] { QTimer::singleShot(1000, this, [this] { rebuildView(); }); };
    power_->onScreensWake = power_->onWake;
    connect(&watchdog, &QTimer::timeout, this, [this] { watchdogRound(false); });
    watchdog.start(watchdogMs);
    sinceWatchdog_.start();
    Stats::shared().startListening();
    WelcomeWindow::shared().relaunch = [] { relaunch(); };
    WelcomeWindow::shared().setOnlineVisits = [this](bool on) {
        if (visits) visits->setOnlineVisits(on);
    };
    if (WelcomeWindow::due()) QTimer::singleShot(2500, this, [this] { WelcomeWindow::shared().show(scene); });

    // Screens come and go in bursts of signals: rebuild once they settle.
    screenChange_.setSingleShot(true);
    screenChange_.setInterval(0);
    connect(&screenChange_, &QTimer::timeout, this, &AppDelegate::screensChanged);
    auto screenMoved = [this] { screenChange_.start(); };
    auto watch = [this, screenMoved](QScreen* s) {
        connect(s, &QScreen::geometryChanged, this, screenMoved);
        connect(s, &QScreen::availableGeometryChanged, this, screenMoved);
    };
    for (QScreen* s : QGuiApplication::screens())
        watch(s);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [screenMoved, watch](QScreen* s) {
        watch(s);
        screenMoved();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, screenMoved);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, screenMoved);
    // A panel added, removed or moved may change one screen's floor and nothing Qt reports.
    floorChange_.setSingleShot(true);
    floorChange_.setInterval(0);
    connect(&floorChange_, &QTimer::timeout, this, &AppDelegate::floorsChanged);
    workArea_ = std::make_unique<desk::WorkAreaWatch>();
    workArea_->onChange = [this] { floorChange_.start(); };

    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::saveAtQuit);
    // Registered after the stores were made, so it runs before they are torn down.
    static const bool hooked = std::atexit(saveAtExit) == 0;
    if (hooked) running = this;
    return true;
}

void AppDelegate::makeStatusItem() {
    statusItem = std::make_unique<desk::StatusItem>();
    statusItem->setTitle(desk::StatusItem::emoji);
    statusItem->onClick = [this] { togglePanel(); };
    MenuPanelWiring::install(*this);
    scene->onPoints = [this](qint64 points) {
        statusItem->setTitle(desk::StatusItem::emoji + " " + QString::number(points));
    };
}

AppDelegate::StagePlace AppDelegate::stagePlace(const QRectF& area, const QRectF& screenFrame) {
    // y up: topLeft() is the lower-left corner.
    return {area.topLeft() - screenFrame.topLeft(), screenFrame.translated(-area.topLeft())};
}

void AppDelegate::layoutPanels() {
    const auto area = overlayArea();
    if (!area) return;
    scene->collectStages();
    for (auto& panel : panels)
        panel->hide();
    panels.clear();
    stageScenes.clear();

    const auto screens = screenFrames();
    for (size_t i = 0; i < screens.size(); ++i) {
        auto panel = std::make_unique<desk::OverlayWindow>(screens[i].screen);
        panel->setClickThrough(true);
        // Every display hands its presses to the one scene, which reads the global pointer itself.
        panel->onMouseDown = [this](QPointF, double seconds) { scene->mouseDown(seconds); };
        panel->onMouseDragged = [this](QPointF, double seconds) { scene->mouseDragged(seconds); };
        panel->onMouseUp = [this](QPointF, double seconds) { scene->mouseUp(seconds); };
        panel->onRightMouseDown = [this](QPointF, double seconds) { scene->rightMouseDown(seconds); };
        if (i > 0) {
            const QRectF frame = screens[i].frame;
            const StagePlace place = stagePlace(*area, frame);
            auto stage = std::make_shared<StageScene>(frame.size());
            stage->main = scene;
            stage->root->position = place.rootPosition;
            stageScenes.push_back(stage);
            scene->locomotion.stages.push_back({place.frame, stage->root});
        }
        panels.push_back(std::move(panel));
    }
    rebuildView();
    if (!hidden())
        for (auto& panel : panels)
            panel->show();
}

void AppDelegate::rebuildView() {
    sinceFrame_.restart(); // a loop that never runs at all is a stall too
    for (size_t i = 0; i < panels.size(); ++i) {
        auto& panel = *panels[i];
        const QRectF view(QPointF(0, 0), QSizeF(panel.targetScreen()->geometry().size()));
        if (i == 0) {
            panel.setContent(scene.get(), view);
            scene->start();
            static bool staged = false; // the stage sequence runs once per run, on the first showing
            if (!std::exchange(staged, true))
                Stage::begin(*scene, [this](const VisitMessage& record, const VisitLink::Ptr& link) {
                    // A trusted knock from no friend code and no stranger; the door goes up at the staged
                    // spot (Stage::hole).
                    visits->knocked(link, record, std::nullopt, false, true);
                });
            panel.onFrame = [this](double seconds) {
                scene->frame(seconds);
                sinceFrame_.restart();
                if (sinceWatchdog_.isValid() && sinceWatchdog_.elapsed() >= watchdogMs) watchdogRound(true);
            };
            panel.canRest = [this] { return scene->resting(); };
            panel.stillFor = [this] { return scene->stillFor(); };
            panel.foreseesAll = [this] { return scene->foreseesAll(); };
            panel.restingStep = scene->maxStep;
        } else {
            panel.setContent(stageScenes[i - 1].get(), view);
            // The other monitors keep the primary's pace, so they all show the same moment.
            panel.canRest = [this] { return panels[0]->resting(); };
            panel.stillFor = [this] { return panels[0]->resting() ? scene->stillFor() : 0.0; };
            panel.foreseesAll = [this] { return panels[0]->resting() && scene->foreseesAll(); };
        }
        panel.rebuild();
    }
}

void AppDelegate::screensChanged() {
    const auto area = overlayArea();
    if (!area) return;
    layoutPanels();
    scene->screensChanged(area->topLeft());
}

void AppDelegate::floorsChanged() {
    const auto area = overlayArea();
    // A change of the screens themselves is on its way and reads the floors with them.
    if (!area || area->topLeft() != scene->locomotion.screenOrigin) return;
    scene->floorsChanged();
}

void AppDelegate::togglePanel() {
    MenuPanelController::shared().toggle(scene, statusItem ? statusItem->iconGeometry() : std::nullopt);
}

void AppDelegate::toggleHide() {
    if (hideTimer) {
        hideTimer.reset();
        for (auto& panel : panels)
            panel->show();
        rebuildView();
        return;
    }
    for (auto& panel : panels)
        panel->hide();
    hideTimer = std::make_unique<QTimer>();
    hideTimer->setSingleShot(true);
    connect(hideTimer.get(), &QTimer::timeout, this, [this] { toggleHide(); });
    hideTimer->start(3600 * 1000);
}

bool AppDelegate::frameLoopStalled() const {
    return sinceFrame_.isValid() && sinceFrame_.elapsed() > 3000;
}

// While frames come the watchdog's round rides on the first frame that is due for it, and its timer,
// put off past the next frame, does not wake the process on its own; once frames stop the timer keeps
// the rounds going.
void AppDelegate::watchdogRound(bool onFrame) {
    sinceWatchdog_.restart();
    watchdog.start(watchdogWaitMs(onFrame, sinceFrame_.isValid() ? sinceFrame_.elapsed() : -1));
    checkWatchdog();
    // The key tap follows the user's consent wherever it is given or withdrawn.
    Stats::shared().startListening();
}

int AppDelegate::watchdogWaitMs(bool onFrame, qint64 sinceFrameMs) {
    // A round the timer took while frames still come (the frame due for it came a little late) hands the
    // next one back to the frames: due at the same moment, the timer would win it again and again.
    const bool framesCome = onFrame || (sinceFrameMs >= 0 && sinceFrameMs < watchdogGraceMs);
    return framesCome ? watchdogMs + watchdogGraceMs : watchdogMs;
}

void AppDelegate::checkWatchdog() {
    const bool displayAsleep = power_ ? power_->checkDisplay() : desk::PowerEvents::displayAsleep();
    if (hidden() || displayAsleep || !scene) return;
    if (frameLoopStalled()) {
        Brain::log(QStringLiteral("(frame loop stalled with the screen on; rebuilding the view)"),
                   QStringLiteral("-"));
        rebuildView();
    }
}

void AppDelegate::saveAtQuit() {
    Discord::shared().stop(); // the card must not outlive him
    saveStores();
}

void AppDelegate::saveStores() {
    if (!scene || saved_) return;
    saved_ = true;
    scene->savePoints();
    scene->memory->save();
    Stats::shared().save();
    if (scene->things) scene->things->save();
}

void AppDelegate::relaunch() {
    QProcess copy;
    copy.setProgram(QCoreApplication::applicationFilePath());
    copy.setArguments(QCoreApplication::arguments().mid(1));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(relaunchWaitVariable), QStringLiteral("1"));
    copy.setProcessEnvironment(env);
    copy.startDetached();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}
