#pragma once

#include "kit/Scene.h"
#include "scene/Baz.h"
#include "scene/ChooserState.h"
#include "scene/Cooldown.h"
#include "scene/Doors.h"
#include "scene/DressingState.h"
#include "scene/Extras.h"
#include "scene/Lines.h"
#include "scene/LocomotionState.h"
#include "scene/ModesState.h"
#include "scene/NeedsState.h"
#include "scene/PointerState.h"
#include "scene/ReactionsState.h"
#include "scene/Remark.h"
#include "scene/SeasonSwitches.h"
#include "scene/ShopState.h"
#include "scene/SpeechState.h"
#include "scene/TypingState.h"
#include "scene/VisitHooks.h"
#include "services/Achievements.h"
#include "services/Brain.h"
#include "services/LocalClock.h"
#include "services/Memory.h"
#include "services/Sensors.h"
#include "world/Critter.h"
#include "world/ThingWorld.h"
#include "world/Wardrobe.h"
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
// files by topic. The sections below follow the files in the order the frame runs them.
//
// A topic becomes a component as Baz (Baz.h) and the doors (Doors.h) have: a class in its own files,
// named after the topic, that keeps its state private (a state struct as one private member) and offers
// a small interface of questions and commands. The scene makes and owns one of each as a private member,
// constructed with the scene itself, through which the component reaches what all topics share (the
// world, the critter, the clock, the other topics' interfaces); the scene offers it by a getter named
// after it (`baz()`) and calls its tick functions in its place in the frame. Other layers and tests call
// that interface, never its state; tests that must set up or read state do it through a test-only peer
// beside them (`BazPeer`), which the component names as a friend. The topics not yet made components are
// still members of this class, each keeping its state in one struct declared beside its file.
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
    using Remark = ::Remark;
    using Riding = LocomotionState::Riding;
    using Stage = LocomotionState::Stage;
    using Held = PointerState::Held;
    using Sample = PointerState::Sample;
    using KeyTick = TypingState::KeyTick;
    using Hobby = Lines::Hobby;
    using Wish = Lines::Wish;

    // ---- ZibScene.cpp: the frame loop, and what every topic shares ----

    explicit ZibScene(QSizeF size);
    ~ZibScene() override;

    // Outward callbacks, set by the application before the first showing.
    std::function<void(bool)> onClickThrough;
    std::function<void(qint64)> onPoints;

    std::unique_ptr<Brain> brain;
    std::unique_ptr<Memory> memory;
    World world;
    std::unique_ptr<Critter> me;
    std::unique_ptr<ThingWorld> things;
    Extras extras;
    Mode mode = Mode::air;
    double timer = 0; // seconds left in the current mode's spell
    double now = 0;   // seconds of scene time
    QPointF cursor;   // the pointer this frame, scene points
    bool mischief = true;
    double zAccum = 0;     // seconds since his last sleeping "z"
    double drunkUntil = 0; // seconds of scene time
    double rageUntil = 0;  // seconds of scene time
    double sootUntil = 0;  // seconds of scene time
    Cooldown lastSteam{0};
    bool ownsHat = false;
    bool hatOn = false;

    // The start-up, the first time the scene is shown; later showings do nothing.
    void start();
    void update(double currentTime) override;
    // He stands, sleeps or sits at a hobby and nobody holds him: the overlay may tick slower while its
    // picture is still.
    bool resting() const;
    void pose();
    void updateScoreLabel();
    // Shows or hides the party hat and sets the heights of his bubble and score.
    void updateHat();
    // Whether a scene point touches a creature's body.
    static bool bodyHit(const Critter& critter, QPointF p);

    // ---- ZibScenePointer.cpp: grabbing, dragging and throwing ----

    PointerState pointer;

    // Mouse events from the overlays, each with the event's time in seconds. The pointer is always
    // the global one, whichever display's overlay the event came from.
    void mouseDown(double seconds);
    void mouseDragged(double seconds);
    void mouseUp(double seconds);
    void rightMouseDown(double seconds);
    QPointF releaseVelocity(double seconds) const;

    // ---- ZibSceneTyping.cpp: points from typing, speed records, the score, the pointer's travel ----

    TypingState typing;

    void trackMouse();
    void tickTyping(double dt);
    // Counts the keys typed since the last poll and writes the points if they changed: at quit.
    void savePoints();
    static QString distance(std::optional<double> metres);
    static int level(qint64 earned);
    // His typing and mouse lines: speed now, best today, best ever, keys and words, the mouse.
    QStringList typingStats() const;
    // Points and earned points back to 0, stored, and a remark about it.
    void resetPoints();

    // ---- ZibSceneNeeds.cpp: hunger, boredom, wishes and hobbies ----

    NeedsState needs;

    void tickNeeds(double dt);
    void beginHobby(const Hobby& h);
    // On arrival at the plant: waters it (a poo nearby counts for three) and starts the hobby.
    void waterPlant(const Thing::Ptr& plant);
    void startHobby();

    // ---- ZibSceneLocomotion.cpp: walking, flying, landing, window ledges and display stages ----

    LocomotionState locomotion;

    // Every node added to the scene goes under the stage root of the display that holds its position.
    void addChild(const kit::Node::Ptr& node) override;
    void collectStages();
    void screensChanged(QPointF origin);
    // The panels changed while the screens stayed: the floors are read again and things on them settle.
    void floorsChanged();
    void walk(double x, double speed);
    void launch(double dx, double dy, double spin);
    void leap(QPointF target);
    // Where he may walk from where he stands: his ledge, his display, or now and then everywhere.
    std::pair<double, double> walkRange();
    // Keeps an idle walker (Baz, a guest) from standing on top of him.
    void keepApart(Rival& walker);

    // ---- ZibSceneSensors.cpp: what the machine tells him ----

    // The machine's sensors, given by the application before start(); without them nothing is polled.
    std::unique_ptr<Sensors> sensors;

    // ---- ZibSceneModes.cpp: the steps of the busier modes, and clicks that interrupt them ----

    ModesState modes;

    // ---- ZibSceneBehaviour.cpp: the behaviour chooser ----

    ChooserState chooser;

    // One entry of the behaviour chooser's list: a name (for logs and tests), a weight and what it does.
    struct Behaviour {
        const char* name;
        double weight;
        std::function<void()> action;
    };
    // behaviours() builds the weighted list from the present state (drawing the wander target);
    // pickBehaviour() draws one. `draw` is given the total weight and answers a value from 0 up to (not
    // including) it; empty means a uniform random one.
    std::vector<Behaviour> behaviours();
    void pickBehaviour(const std::function<double(double total)>& draw = {});

    // ---- ZibSceneActions.cpp: what he does with things ----

    void settle();
    void pursue(const Thing::Ptr& thing, std::function<void()> action);
    void flee(const Thing::Ptr& thing);
    void eat(const Thing::Ptr& thing);
    void climbIn(const Thing::Ptr& cannon);
    QString wished(const QString& key);
    void stayBehaviour();
    // He sets off after the pointer, to steal it.
    void beginChase();

    // ---- ZibSceneReactions.cpp: reactions to what the things do ----

    ReactionsState reactions;

    void bounceOnTrampoline(const Thing::Ptr& trampoline);

    // ---- ZibSceneExtras.cpp: toasts, sticker rewards, coins, the house, stay-put and the cards ----

    // The local wall clock for the calendar (date keys, the hour, the month), when tests replace it;
    // empty: the shared LocalClock, which reads the zone once a minute.
    std::function<QDateTime()> localClock;
    QDateTime localNow() const { return localClock ? localClock() : LocalClock::shared().now(); }
    // localNow()'s date. Asked on every frame (the season): the shared clock makes it once a minute.
    QDate localDate() const { return localClock ? localClock().date() : LocalClock::shared().today(); }

    void setUpExtras();
    void tickExtras(double dt);
    // A gold banner of one to three lines at the top of the first display.
    void toast(const QStringList& lines);
    // Pays a newly unlocked sticker's reward and celebrates it.
    void stickerEarned(const Sticker& sticker);
    void checkCollections();
    void goIndoors();
    void leaveHouse();
    void toggleStay();
    void welcomed();
    void makeCard();
    void makeWeekCard();
    // Shows, copies and announces a written card; without one, says it was not saved and `failure` (why).
    void finishCard(const std::optional<QString>& path, const QString& failure = QString());
    // The nap after long silence: where he stays put, in his house, on his bed, or where he stands.
    void napSomewhere();
    void fallAsleep();

    // ---- ZibSceneVisitors.cpp: the magpie, the pigeon and the cat ----

    void tickVisitors(double dt);
    bool fly(Visitor& v, QPointF target, double dt);
    void tickMagpie(Visitor& v, double dt);
    void tickPigeon(Visitor& v, double dt);
    void tickCat(Visitor& v, double dt, double sleepDt);
    // Whether a visitor took the press at p.
    bool grabVisitor(QPointF p);
    // Whether p lies on a visitor that is not done (the overlay then takes the pointer).
    bool visitorHit(QPointF p) const;
    void openParcel(const Thing::Ptr& parcel, bool christmas);

    // ---- ZibSceneVisits.cpp: the scene's side of visits from other computers and trips ----

    VisitHooks visitHooks;

    void setUpVisits();
    void tickVisits(double dt);
    bool visitHover(QPointF p) const;
    bool visitClick(QPointF p);
    // The guest's menu when one is in, made afresh; the caller owns it.
    QMenu* guestMenu();
    // For the visit code: the stage root that holds a scene point, confetti over him, and the
    // points shown again after they were changed from outside.
    kit::Node::Ptr stageRoot(QPointF p) const { return root(p); }
    void celebrate() { confetti(); }
    void pointsChanged();

    // ---- ZibSceneSeasons.cpp: snow, the snowman, the tree, the night and fireworks ----

    bool festive() const;
    bool snowing() const;
    void buildSnowman();
    void throwSnowball();
    void nightFalls();
    void dayBreaks();
    void fireworks();

    // ---- ZibSceneCalm.cpp: a standing or sleeping pet drawn at the overlay's resting rate ----

    // The seconds from `born` to the last tenth-of-a-second step of the scene clock: scenery and his
    // sleeping "z"s move in these steps, all on the same frames.
    double sceneryTime(double born) const;
    // He rests (above), is not talking and not drunk: what changes about him is slow.
    bool calm() const;
    // Seconds of scene time during which, as far as the scene can tell, nothing it shows changes and the
    // pointer is too far from anything he or the scene would answer to need a quicker look: the next
    // blink, breath, floating word's step or choice of what to do. 0 when it cannot tell (he is not
    // calm, scenery is moving, the pointer is near, others are on screen).
    double stillFor() const;
    // True while every change of his picture is one stillFor() foresees.
    bool foreseesAll() const;

    // ---- ZibSceneSpeech.cpp: remarks, lines and the conversation ----

    SpeechState speech;
    // Called with (the speaker is the pet, the line) for every line shown.
    static inline std::function<void(bool, const QString&)> onSpeak;

    void remark(const QString& situation, const QString& fallback, bool force);
    void say(const QString& text, bool force);
    void speak(Critter& critter, const QString& text);
    QString situation(const QString& event) const;
    void checkContext(double elapsed);

    // ---- Baz.cpp: Baz's visits, the chats and the scuffle ----

    Baz& baz() { return baz_; }
    const Baz& baz() const { return baz_; }

    // ---- ZibSceneShop.cpp: the shop and chaos menu, the thing menu, paying ----

    ShopState shop;

    static const std::vector<ShopState::Section>& stock();
    static const std::vector<ShopState::Row>& rare();
    static const std::vector<ShopState::Row>& seasonal();
    // Eight characters of full and empty blocks for a need of 0..100.
    static QString bar(double value);
    static qint64 dayOrdinal(QDate date);
    // Today's rare item for a day ordinal, or none.
    static const ShopState::Row* rareOfDay(qint64 ordinal);
    // The menus, built afresh for this moment; the caller owns them.
    QMenu* shopMenu();
    QMenu* thingMenu(const Thing::Ptr& thing);
    // Pays n points; false, changing nothing, when they do not reach.
    bool spend(qint64 n);
    void buy(const QString& key);
    void buyHat();
    void toggleHat();
    void enrage();
    void shoot();
    void dropPiano();
    void bomb();
    void flipThing();
    void takeThing();
    QPointF dropPoint(double lo, double hi);

    // ---- ZibSceneDressing.cpp: his clothes, sticker rewards and Baz's colour ----

    DressingState dressing;

    void applyWardrobe();
    // Baz's hat for the season and his colour beside the pet's.
    void dressRival();
    // The menu rows of the sticker rewards he has earned, made as children of `parent`.
    std::vector<QAction*> wardrobeItems(QObject* parent);
    void toggleWear(const QString& key);
    Wardrobe::Host wardrobeHost();

    // ---- Doors.cpp: doors, the black hole's pull, and the small effects around visits ----

    Doors& doors() { return doors_; }

    // ---- ZibSceneStage.cpp: the scene's steps of the stage sequence for screen recordings ----

    // The left edge of the first display (of the whole scene without displays), scene points.
    double stageLeft() const;
    // Puts him at x on the floor there, for the rest of the run: no machine events, no lines he
    // volunteers, no wishes and no animal visitors; staying put on that spot.
    void stagePlace(double x);
    // Tops the points up to 5000 when they are lower, then drops the paid piano on him.
    void stagePiano();
    // His line after the knock.
    void stageLine();

private:
    // ZibScene.cpp
    void frameStep(double dt);
    void idleStep(double dt);
    QPointF pointerNow(bool forFrame = false) const;
    void demoLayout();
    bool started_ = false;
    double lastTime = 0; // the last frame's time, seconds

    // The topics made components (see the top of this file).
    Baz baz_{*this};
    Doors doors_{*this};

    // ZibSceneSeasons.cpp: the season's two switches.
    mutable SeasonSwitches seasonSwitches_;

    // ZibSceneTyping.cpp
    void trackSpeed(qint64 keys, double window);
    void endBurst();
    void addPoints(qint64 n);
    void writePoints();
    void confetti();

    // ZibSceneNeeds.cpp
    void caughtAtHobby();
    void hobbyStep(double dt);

    // ZibSceneLocomotion.cpp
    kit::Node::Ptr root(QPointF p) const;
    // Reads the displays for a desktop origin; the main floor follows.
    void configureWorld(QPointF origin);
    // The first display's frame in scene points, or the whole world without displays.
    QRectF firstDisplayFrame() const;
    void rehome();
    void bringOntoScreens();
    void climbOrDrop(double fallbackX);
    void land(const Surface& surface);
    void checkSupport();
    void tickWorld(double dt);
    void warpCursor(QPointF p);
    void walkStep(double dt);
    void flightStep(double dt);
    void crossingCheck();

    // ZibSceneSensors.cpp
    void hookSensors();
    void tickSensors(double dt);
    double sensorAccum = 5; // seconds since the sensors were last polled

    // ZibSceneModes.cpp
    void watchClicks();
    bool mouseButtonDown() const;
    void chaseStep(double dt);
    void stealStep(double dt);
    bool squatStep(double dt);
    void koStep(double dt);
    void danceStep(double dt);

    // ZibSceneActions.cpp
    void floatPixel(const QString& name);
    void kick(const Thing::Ptr& thing);
    void hurl(const Thing::Ptr& thing);
    void shove(const Thing::Ptr& thing);
    void setStaySpot();
    // The point between his feet's distance to a thing's base point; the nearest of `list` by it, the
    // first in the list winning ties.
    Thing::Ptr nearest(const std::vector<Thing::Ptr>& list) const;

    // ZibSceneReactions.cpp
    void tickThings(double dt);
    void thingEvent(const ThingEvent& event);
    void ejectFromCannon();
    void knockOut(bool flat, double seconds);

    // ZibSceneSpeech.cpp
    void audioStarted();

    // ZibSceneShop.cpp
    bool onScreen(const QString& key) const;
    bool onOffer(const ShopState::Row& row) const;
    void addBuyRow(QMenu& menu, const ShopState::Row& row);
    QMenu* visitMenu(QMenu* parent);
    bool festiveForShop() const;
    void popupMenu(QMenu* menu);
    void bulletArrived(double d);

    // ZibSceneDressing.cpp
    const QMap<QString, QString>& earnedStickers() const;

    // ZibSceneExtras.cpp
    void gainPoints(qint64 n);
    void collectCoins();
    void coinRain(double dt);
    void everySecond();
    void hourlyStretch(double idle);
    void deleteHammering();

    // ZibSceneVisitors.cpp
    void showFrame(Visitor& v, const QString& sprite);
    double floorAt(QPointF p) const;

    // ZibSceneCalm.cpp
    void showCalm();
    void sleepingZ();

    // ZibSceneSeasons.cpp
    void snowfall(double dt);
    void moveFlakes();
    kit::FlakesNode::Ptr snowOver(QPointF p);
    void snowmanBuildStep();
    void snowmanLife();
    void snowmanWalkStep(double dt);
    void christmasTree();
    void snowmanDemo();
};
