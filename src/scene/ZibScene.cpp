#include "scene/ZibScene.h"

#include "desk/Coordinates.h"
#include "desk/Desktop.h"
#include "kit/Logging.h"
#include "services/DataPaths.h"
#include "services/Defaults.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "world/WorldDesktop.h"

#include <cmath>

ZibScene::ZibScene(QSizeF sceneSize)
    : kit::Scene(sceneSize) {
    auto& defaults = Defaults::shared();
    mischief = Settings::mischief.value(defaults);
    // The windows write only the setting: he follows it from here on.
    modes.mischiefHeard = Settings::mischief.onChange([this](bool on) { mischief = on; }, defaults);
    brain = std::make_unique<Brain>();
    memory = std::make_unique<Memory>(DataPaths::dataDirectory());
    connectWorld(world, desk::Desktop::shared());
    typing.points = Settings::points.value(defaults);
    typing.earned = std::max(Settings::earned.value(defaults), typing.points);
    ownsHat = Settings::ownsHat.value(defaults);
    hatOn = Settings::hatOn.value(defaults);
    needs.nextWish = Random::shared().uniform(300, 600);
    extras.stay = Settings::stayPut.value(defaults);
}

ZibScene::~ZibScene() = default;

void ZibScene::start() {
    if (started_) return;
    started_ = true;

    configureWorld(locomotion.screenOrigin);
    const QRectF first = firstDisplayFrame();
    locomotion.ownRoot->position = -first.topLeft();
    kit::Scene::addChild(locomotion.ownRoot);
    locomotion.stages.insert(locomotion.stages.begin(), Stage{first, locomotion.ownRoot});
    world.refresh();

    me = std::make_unique<Critter>(PixelLook::main(), *this, 30);
    me->world = &world;
    me->rig->setScale(1);
    // y up: bottom() is the top edge of the display.
    me->pos = {first.center().x(), first.bottom() - 80};

    things = std::make_unique<ThingWorld>(*this, world);
    things->onEvent = [this](const ThingEvent& event) { thingEvent(event); };
    things->load();

    typing.scoreLabel->fontSize = 10;
    typing.scoreLabel->fontColour = Qt::white;
    typing.scoreLabel->verticalAlignment = kit::VAlign::centre;
    typing.scoreLabel->zPosition = 6;
    me->rig->addChild(typing.scoreLabel);
    applyWardrobe();
    if (onPoints) onPoints(typing.points);
    baz_.visitAfter(Random::shared().uniform(600, 1500));

    setUpExtras();
    setUpVisits();

    if (memory->newDay) {
        const QString name = Settings::userName.value();
        locomotion.landingRemark =
            Remark{QStringLiteral("You just woke up. This is the first time you have seen them today."),
                   name.isEmpty() ? QStringLiteral("Morning.") : "Morning, " + name + "."};
    } else {
        const double minutes = memory->minutesAway;
        locomotion.landingRemark = Remark{
            minutes > 2 ? QStringLiteral("They just switched you back on. You were off for %1 minutes.")
                              .arg(qint64(minutes))
                        : QStringLiteral("You just dropped onto their screen."),
            QStringLiteral("Right. Where am I?")};
    }
    hookSensors();
    if (qEnvironmentVariableIsSet("PEMMET_DEMO")) demoLayout();
    if (locomotion.crossingLog) {
        QLoggingCategory::setFilterRules(QStringLiteral("pemmet.scene.crossing.info=true"));
        crossingCheck();
    }
}

void ZibScene::update(double t) {
    if (!me) return;
    const double dt = lastTime == 0 ? 1.0 / 60 : std::clamp(t - lastTime, 0.0, 0.05);
    lastTime = t;
    now += dt;
    cursor = pointerNow(true);

    trackMouse();
    tickTyping(dt);
    tickNeeds(dt);
    tickWorld(dt);
    tickSensors(dt);
    watchClicks();
    frameStep(dt);

    tickThings(dt);
    tickExtras(dt);
    baz_.tick(dt);
    tickVisits(dt);
    baz_.tickConversation(dt);
    pose();
    showCalm();
    Rival* rival = baz_.rival();
    if (rival)
        if (const auto mine = me->bubbleRect()) rival->actor.liftBubble(*mine);
    const bool interactive = (mode != Mode::away && bodyHit(*me, cursor)) || pointer.held.has_value() ||
                             (rival && bodyHit(rival->actor, cursor)) || things->hit(cursor) != nullptr ||
                             visitorHit(cursor) || extras.heldVisitor || visitHover(cursor);
    if (onClickThrough) onClickThrough(!interactive);
    rehome();
}

bool ZibScene::resting() const {
    return (mode == Mode::idle || mode == Mode::sleep || mode == Mode::hobby) && now >= rageUntil &&
           !pointer.held.has_value();
}

QPointF ZibScene::pointerNow(bool forFrame) const {
    auto& desktop = desk::Desktop::shared();
    const double top = world.primaryHeight > 0 ? world.primaryHeight : world.size.height();
    // The frame's look may be a frame old; a press needs the pointer where it is now.
    return desk::flipPoint(forFrame ? desktop.pointerForFrame() : desktop.pointer(), top) - world.origin;
}

// The step of the current mode, then the support check.
void ZibScene::frameStep(double dt) {
    auto& rig = *me->rig;
    switch (mode) {
    case Mode::idle:
        if (now < rageUntil && !extras.stay) {
            // Enraged: he storms from one end of where he can go to the other.
            rig.rest(now);
            const auto [lo, hi] = walkRange();
            walk(me->pos.x() < (lo + hi) / 2 ? hi : lo, 560);
            checkSupport();
            return;
        }
        idleStep(dt);
        break;
    case Mode::walk:
        walkStep(dt);
        break;
    case Mode::chase:
        chaseStep(dt);
        break;
    case Mode::air:
        flightStep(dt);
        break;
    case Mode::grabbed:
        rig.zRotation = std::sin(now * 18) * 0.15;
        rig.dangle(now);
        break;
    case Mode::sleep:
        rig.rest(now);
        zAccum += dt;
        if (zAccum > 1.2) {
            zAccum = 0;
            sleepingZ();
        }
        break;
    case Mode::squat:
        if (squatStep(dt)) return;
        break;
    case Mode::ko:
        koStep(dt);
        break;
    case Mode::steal:
        stealStep(dt);
        break;
    case Mode::dance:
        danceStep(dt);
        break;
    case Mode::hobby:
        hobbyStep(dt);
        break;
    case Mode::inCannon:
        if (reactions.lastCannon.over(now, 2.5)) ejectFromCannon();
        break;
    case Mode::away:
        return;
    }
    if (mode != Mode::air && mode != Mode::grabbed && mode != Mode::inCannon && mode != Mode::away)
        checkSupport();
}

void ZibScene::idleStep(double dt) {
    me->rig->rest(now);
    timer -= dt;
    if (timer <= 0) pickBehaviour();
}

void ZibScene::pose() {
    auto& rig = *me->rig;
    const int skin = now < sootUntil ? 2 : now < rageUntil ? 1 : 0;
    if (skin != rig.skin) {
        rig.skin = skin;
        rig.repaint();
    }
    if (skin == 1 && lastSteam.over(now, 0.5)) {
        lastSteam = now;
        floatPixel(QStringLiteral("anger"));
    }
    if (mode == Mode::idle || mode == Mode::walk || mode == Mode::chase || mode == Mode::hobby)
        rig.zRotation = now < drunkUntil ? std::sin(now * 4) * 0.22 : 0;

    const double mood = memory->data.mood;
    Face face;
    if (now < rageUntil || mood < -45)
        face = Face::livid;
    else if (now < drunkUntil)
        face = Face::drunk;
    else if (mode == Mode::dance || mood > 25)
        face = Face::content;
    else
        face = Face::angry;
    ArmPose arms = ArmPose::rest;
    switch (mode) {
    case Mode::grabbed:
        face = Face::scared;
        arms = ArmPose::flail;
        break;
    case Mode::air:
        if (locomotion.thrown) face = Face::scared;
        arms = ArmPose::flail;
        break;
    case Mode::sleep:
        face = Face::asleep;
        break;
    case Mode::ko:
        face = Face::out;
        break;
    case Mode::hobby:
        face = Face::focused;
        arms = ArmPose::cradle;
        break;
    case Mode::walk:
    case Mode::chase:
        arms = ArmPose::swing;
        break;
    case Mode::steal:
        arms = ArmPose::hold;
        break;
    case Mode::dance:
        arms = ArmPose::dance;
        break;
    default:
        break;
    }
    const QPointF gaze =
        mode == Mode::hobby ? QPointF(rig.facing * 0.4, -1)
        : baz_.chatting() && baz_.rival()
            ? QPointF(baz_.rival()->actor.pos.x() - me->pos.x(), 10)
            : QPointF(cursor.x() - me->pos.x(), cursor.y() - (me->pos.y() + rig.yScale * 36));
    rig.pose(now, gaze, face, arms);

    const bool aloft =
        mode == Mode::air || mode == Mode::grabbed || mode == Mode::inCannon || mode == Mode::away;
    me->sync(aloft ? world.below(me->pos).y : me->pos.y(), true);
}

bool ZibScene::bodyHit(const Critter& critter, QPointF p) {
    const double s = critter.rig->yScale;
    const QPointF centre(critter.pos.x(), critter.pos.y() + 28 * s);
    return std::hypot(p.x() - centre.x(), p.y() - centre.y()) < 46 * s;
}

void ZibScene::updateHat() {
    auto& rig = *me->rig;
    rig.hatOn = ownsHat && hatOn;
    rig.refreshHat();
    const bool tall = (ownsHat && hatOn) || rig.crown || rig.festive || rig.wear.count(QStringLiteral("hat"));
    me->headroom = tall ? 116 : 98;
    typing.scoreLabel->position = {0, tall ? 98.0 : 80.0};
    updateScoreLabel();
}

// A stage full of things for trying the scene out: PEMMET_DEMO.
void ZibScene::demoLayout() {
    const double w = world.size.width(), h = world.size.height();
    const std::vector<std::pair<QString, double>> row = {
        {"ball", 0.3},      {"trampoline", 0.4}, {"fan", 0.15},     {"cannon", 0.6}, {"plant", 0.7},
        {"tv", 0.8},        {"bed", 0.9},        {"biscuit", 0.45}, {"pint", 0.55},  {"piano", 0.75},
        {"portal_a", 0.25}, {"house", 0.2},      {"duck", 0.35},    {"coin", 0.5},   {"coin", 0.52}};
    for (const auto& [key, fraction] : row)
        things->spawn(key, {fraction * w, h - 200});
    if (auto portal = things->spawn("portal_b", {0.85 * w, locomotion.floorY + 300})) portal->resting = true;
    if (auto portal = things->first("portal_a")) portal->resting = true;
    if (auto piano = things->first("piano")) piano->expires = 12;
    if (auto bomb = things->spawn("bomb", {0.5 * w, h - 200})) bomb->fuse = 9;
    things->spawn("ball", {0.1 * w, locomotion.floorY + 400}, {1400, 300});
    typing.points += 5000;
    baz_.visitAfter(4);
}
