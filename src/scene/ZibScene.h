#pragma once

#include "kit/LabelNode.h"
#include "kit/Scene.h"
#include "kit/ShapeNode.h"
#include "services/Brain.h"
#include "services/Memory.h"
#include "world/Critter.h"
#include "world/ThingWorld.h"
#include "world/World.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QHash>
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
    std::unique_ptr<Brain> brain;
    QDateTime lastTick;
    std::unique_ptr<Memory> memory;
    World world;
    std::unique_ptr<Critter> me;
    Mode mode = Mode::air;
    double timer = 0;
    double lastTime = 0;
    double now = 0;
    QPointF cursor;
    double sensorAccum = 5;
    double zAccum = 0;
    double drunkUntil = 0;
    double rageUntil = 0;
    double sootUntil = 0;
    double lastSteam = 0;
    std::unique_ptr<ThingWorld> things;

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
    Thing::Ptr heldThing; // the thing while `held` is Held::thing
    QPointF grabOffset;
    std::vector<Sample> samples;

    // Typing, points and score.
    kit::LabelNode::Ptr scoreLabel = kit::LabelNode::make(QString(), QStringLiteral("Menlo-Bold"), 10);
    kit::ShapeNode::Ptr scorePill;
    qint64 points = 0;
    qint64 earned = 0;
    std::optional<quint32> lastCount;
    double pollAccum = 0;
    double kps = 0;
    double lastTyped = 0;
    double lastNag = 0;
    double lastHype = -100;
    struct KeyTick {
        double t;
        qint64 n;
    };
    std::vector<KeyTick> recentKeys;
    std::optional<double> burstStart;
    qint64 burstKeys = 0;
    double burstBest = 0;
    double lastKeyAt = -100;
    std::optional<qint64> wpmNow;
    double lastRecordRemark = -1000;
    bool napAnnounced = false;
    std::optional<QPointF> lastPointer;
    double metresPerPoint = 0;
    std::optional<quint32> lastClickCount;
    qint64 lastMouseMilestone = 0;

    // Talking.
    bool muted = false;
    bool aloud = false;
    double chatGap = 75;
    double lastSay = -1000;
    double contextAccum = 0;
    QString lastContextKey;
    double lastContextSay = -1000;
    QHash<QString, double> contextSeen;
    double lastAudioRemark = -10000;
    // Called with (the speaker is the pet, the line) for every line shown.
    static inline std::function<void(bool, const QString&)> onSpeak;

    // Dressing.
    bool ownsHat = false;
    bool hatOn = false;
    // Shows or hides the party hat and sets the heights of his bubble and score.
    void updateHat();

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
    QString situation(const QString& event) const;
    void checkContext(double elapsed);
    void audioStarted();

    void trackMouse();
    void tickTyping(double dt);
    void trackSpeed(qint64 keys, double window);
    void endBurst();
    void addPoints(qint64 n);
    void updateScoreLabel();
    void resetPoints();
    void confetti();
    QStringList typingStats() const;
    static QString distance(std::optional<double> metres);
    static int level(qint64 earned);

    // Whether a scene point touches a creature's body.
    static bool bodyHit(const Critter& critter, QPointF p);

private:
    void frameStep(double dt);
    void walkStep(double dt);
    void flightStep(double dt);
    void idleStep(double dt);
    QPointF pointerNow() const;
    void crossingCheck();
    void demoLayout();
    void tickThings(double dt);
    bool started_ = false;
};
