#pragma once

#include "kit/Scene.h"
#include "services/Memory.h"
#include "world/Critter.h"
#include "world/World.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The pet's whole live world and the one main loop. It spans the union of all displays; its frame()
// advances everything once per displayed frame. The scene's behaviours are split over several source
// files by topic (locomotion and display stages, talking, ...), all members of this one class.
class ZibScene : public kit::Scene {
public:
    enum class Mode { idle, walk, chase, air, grabbed, sleep, squat, ko, steal, dance, hobby, inCannon, away };

    // A pair of texts: what happened, for the language model, and what he says when it does not answer.
    struct Remark {
        QString situation;
        QString fallback;
    };
    struct Riding {
        int id = 0;
        double originX = 0;
        QString owner;
    };
    // What the pointer holds.
    enum class Held { me, rival, guest, thing };
    struct Sample {
        QPointF point;
        double seconds;
    };
    struct Stage {
        QRectF frame;
        kit::Node::Ptr root;
    };

    explicit ZibScene(QSizeF size);
    ~ZibScene() override;

    // Outward callbacks, set by the application before the first showing.
    std::function<void(bool)> onClickThrough;
    std::function<void(qint64)> onPoints;

    bool mischief = true;
    QDateTime lastTick;
    std::unique_ptr<Memory> memory;
    World world;
    std::unique_ptr<Critter> me;
    Mode mode = Mode::air;
    double timer = 0;
    double lastTime = 0;
    double now = 0;
    QPointF cursor;
    double drunkUntil = 0;
    double rageUntil = 0;
    double sootUntil = 0;
    double lastSteam = 0;

    // Locomotion and display stages.
    double floorY = 0;
    QPointF screenOrigin;
    std::vector<Stage> stages;
    kit::Node::Ptr ownRoot = kit::Node::make();
    const bool crossingLog;
    double walkTarget = 0;
    double walkSpeed = 80;
    bool moonwalk = false;
    bool bonk = false;
    bool thrown = false;
    std::function<void()> onArrive;
    std::optional<Remark> landingRemark;
    std::optional<Riding> riding;
    double worldAccum = 0;
    double lastFallLine = -1000;

    // Pointer input.
    std::optional<Held> held;
    QPointF grabOffset;
    std::vector<Sample> samples;

    // Talking.
    double lastSay = -1000;

    // The start-up, the first time the scene is shown; later showings do nothing.
    void start();
    void update(double currentTime) override;
    void pose();

    // Every node added to the scene goes under the stage root of the display that holds its position.
    void addChild(const kit::Node::Ptr& node) override;
    kit::Node::Ptr root(QPointF p) const;
    void rehome();
    void collectStages();
    void screensChanged(QPointF origin);

    void walk(double x, double speed);
    std::pair<double, double> walkRange();
    void launch(double dx, double dy, double spin);
    void leap(QPointF target);
    void climbOrDrop(double fallbackX);
    void land(const Surface& surface);
    void checkSupport();
    void tickWorld(double dt);
    void warpCursor(QPointF p);

    // Mouse events from the overlays, each with the event's time in seconds. The pointer is always
    // the global one, whichever display's overlay the event came from.
    void mouseDown(double seconds);
    void mouseDragged(double seconds);
    void mouseUp(double seconds);
    void rightMouseDown(double seconds);
    QPointF releaseVelocity(double seconds) const;

    void remark(const QString& situation, const QString& fallback, bool force);
    void say(const QString& text, bool force);
    void speak(Critter& critter, const QString& text);

    // Whether a scene point touches a creature's body.
    static bool bodyHit(const Critter& critter, QPointF p);

private:
    void frameStep(double dt);
    void walkStep(double dt);
    void flightStep(double dt);
    void idleStep(double dt);
    QPointF pointerNow() const;
    void crossingCheck();
    bool started_ = false;
};
