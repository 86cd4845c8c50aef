#pragma once

#include "kit/LabelNode.h"
#include "kit/Scene.h"
#include "kit/ShapeNode.h"
#include "scene/Extras.h"
#include "scene/Lines.h"
#include "services/Brain.h"
#include "services/Memory.h"
#include "services/Sensors.h"
#include "world/Critter.h"
#include "world/ThingWorld.h"
#include "world/World.h"

#include <QDateTime>
#include <QHash>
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
    enum class Mode {
        idle,
        walk,
        chase,
        air,
        grabbed,
        sleep,
        squat,
        ko,
        steal,
        dance,
        hobby,
        inCannon,
        away
    };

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
    using Hobby = Lines::Hobby;
    using Wish = Lines::Wish;
    // One entry of the behaviour chooser's list: a name (for logs and tests), a weight and what it does.
    struct Behaviour {
        const char* name;
        double weight;
        std::function<void()> action;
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
    // The machine's sensors, given by the application before start(); without them nothing is polled.
    std::unique_ptr<Sensors> sensors;
    void hookSensors();
    void tickSensors(double dt);
    double zAccum = 0;
    double drunkUntil = 0;
    double rageUntil = 0;
    double sootUntil = 0;
    double lastSteam = 0;
    std::unique_ptr<ThingWorld> things;
    Extras extras;
    double lastSteal = -1000;
    double stealDir = 1;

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
    Thing::Ptr pushing;

    // Pointer input.
    std::optional<Held> held;
    Thing::Ptr heldThing; // the thing while `held` is Held::thing
    QPointF grabOffset;
    std::vector<Sample> samples;

    // Behaviour chooser.
    double lastResize = -1000;

    // Thing reactions.
    bool koPending = false;
    std::optional<Remark> koEvent;
    double portalQuiet = 0;
    double hitQuiet = 0;
    double lastCannon = -1000;
    double lastBreakRemark = -1000;
    int bounces = 0;
    double fruitAccum = 0;

    // Needs, wishes and hobbies.
    double needAccum = 0;
    double lastHungerNag = -1000;
    double lastBoredNag = -1000;
    double nextSlur = 0;
    std::optional<Hobby> hobby;
    bool hobbyArmed = false;
    double hobbyAccum = 0;
    double lastHobby = -1000;
    std::optional<Wish> wish;
    double wishAt = 0;
    double nextWish = 0; // set when the scene is made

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
    // Reads the displays for a desktop origin; the main floor follows.
    void configureWorld(QPointF origin);
    // The first display's frame in scene points, or the whole world without displays.
    QRectF firstDisplayFrame() const;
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

    // Needs, wishes and hobbies.
    void tickNeeds(double dt);
    void startHobby();
    void beginHobby(const Hobby& h);
    void caughtAtHobby();
    // On arrival at the plant: waters it (a poo nearby counts for three) and starts the hobby.
    void waterPlant(const Thing::Ptr& plant);

    // Actions.
    void settle();
    void floatPixel(const QString& name);
    void pursue(const Thing::Ptr& thing, std::function<void()> action);
    void flee(const Thing::Ptr& thing);
    void eat(const Thing::Ptr& thing);
    void kick(const Thing::Ptr& thing);
    void hurl(const Thing::Ptr& thing);
    void shove(const Thing::Ptr& thing);
    void climbIn(const Thing::Ptr& cannon);
    void beginChase();
    QString wished(const QString& key);
    void stayBehaviour();
    void setStaySpot();

    // The behaviour chooser. behaviours() builds the weighted list from the present state (drawing the
    // wander target); pickBehaviour() draws one. `draw` is given the total weight and answers a value
    // from 0 up to (not including) it; empty means a uniform random one.
    std::vector<Behaviour> behaviours();
    void pickBehaviour(const std::function<double(double total)>& draw = {});

    // Thing reactions.
    void thingEvent(const ThingEvent& event);
    void bounceOnTrampoline(const Thing::Ptr& trampoline);
    void ejectFromCannon();
    void knockOut(bool flat, double seconds);

    // The point between his feet's distance to a thing's base point; the nearest of `list` by it, the
    // first in the list winning ties.
    Thing::Ptr nearest(const std::vector<Thing::Ptr>& list) const;

    // Whether a scene point touches a creature's body.
    static bool bodyHit(const Critter& critter, QPointF p);

private:
    void frameStep(double dt);
    void walkStep(double dt);
    void flightStep(double dt);
    void idleStep(double dt);
    QPointF pointerNow(bool forFrame = false) const;
    void crossingCheck();
    void demoLayout();
    void chaseStep(double dt);
    void stealStep(double dt);
    bool squatStep(double dt);
    void koStep(double dt);
    void danceStep(double dt);
    void hobbyStep(double dt);
    void watchClicks();
    bool mouseButtonDown() const;
    void tickThings(double dt);
    bool started_ = false;
    bool pressing_ = false;             // a press of ours is between down and up
    std::optional<quint32> clicksSeen_; // the click counters at the last frame
    bool clicked_ = false;              // they moved during this frame
};
