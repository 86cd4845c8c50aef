// Walking, leaping, flying and landing, riding windows, and the display stages.
#include "scene/Lines.h"
#include "scene/ZibScene.h"

#include "desk/Coordinates.h"
#include "desk/Desktop.h"
#include "kit/Action.h"
#include "kit/Logging.h"
#include "services/Achievements.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "services/SettingsView.h"
#include "services/Sound.h"

#include <cmath>

namespace {

// Display frames hold their lower-left edges, not their upper-right ones.
bool holds(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

QString describe(QPointF p) {
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}
QString describe(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

void ZibScene::walk(double x, double speed) {
    locomotion.onArrive = nullptr;
    locomotion.walkTarget = std::clamp(x, 30.0, std::max(30.0, world.size.width() - 30));
    locomotion.walkSpeed = speed;
    locomotion.moonwalk = false;
    locomotion.bonk = false;
    mode = Mode::walk;
}

void ZibScene::walkStep(double dt) {
    auto& rig = *me->rig;
    const double direction = locomotion.walkTarget > me->pos.x() ? 1 : -1;
    rig.facing = locomotion.moonwalk ? -direction : direction;
    double speed = locomotion.walkSpeed * (1 + 0.15 * std::min(typing.kps, 10.0));
    if (memory->data.hunger > 90) speed *= 0.5;
    me->pos.rx() += speed * direction * dt;
    rig.stride(speed, dt);
    if (locomotion.pushing) {
        if (locomotion.pushing->gone || locomotion.pushing->held)
            locomotion.pushing = nullptr;
        else
            locomotion.pushing->node->position.setX(me->pos.x() +
                                                    direction * (locomotion.pushing->width / 2 + 16));
    }
    if ((locomotion.walkTarget - me->pos.x()) * direction > 0) return;

    me->pos.setX(locomotion.walkTarget);
    if (locomotion.bonk) {
        locomotion.bonk = false;
        say(QStringLiteral("Ow. Wall."), false);
        locomotion.thrown = true;
        launch(-220 * direction, 380, 6 * direction);
        return;
    }
    mode = Mode::idle;
    timer = Random::shared().uniform(0.4, 2.2);
    if (locomotion.onArrive) {
        auto arrive = std::move(locomotion.onArrive);
        locomotion.onArrive = nullptr;
        arrive();
    }
}

std::pair<double, double> ZibScene::walkRange() {
    if (locomotion.riding) {
        if (const auto ledge = world.hold(locomotion.riding->id, me->pos.x());
            ledge && ledge->maxX - ledge->minX > 50)
            return {ledge->minX + 18, ledge->maxX - 18};
    }
    const double width = world.size.width();
    const std::pair<double, double> everywhere{40, std::max(41.0, width - 40)};
    const auto display = world.screen({me->pos.x(), me->pos.y() + 20});
    if (!display) return everywhere;
    if (Random::shared().chance(0.2) && SettingsView::allowed(Settings::roam.name())) return everywhere;
    return {display->frame.left() + 40, std::max(display->frame.left() + 41, display->frame.right() - 40)};
}

void ZibScene::launch(double dx, double dy, double spin) {
    // No pastime survives being sent flying: the prop goes with the hobby.
    if (mode == Mode::hobby) {
        needs.hobby.reset();
        me->rig->prop->hidden = true;
    }
    locomotion.riding.reset();
    locomotion.onArrive = nullptr;
    me->vel = {dx, dy};
    me->spin = spin;
    mode = Mode::air;
}

void ZibScene::leap(QPointF target) {
    const double h = target.y() - me->pos.y();
    if (h < 0 && locomotion.riding)
        me->ignoring = locomotion.riding->id;
    else
        me->ignoring.reset();
    me->rig->facing = target.x() >= me->pos.x() ? 1 : -1;
    locomotion.thrown = false;
    const double t = std::max(0.7, 1.5 * std::sqrt(2 * std::max(h, 0.0) / 1800));
    launch((target.x() - me->pos.x()) / t, 900 * t + h / t, 0);
}

void ZibScene::climbOrDrop(double fallbackX) {
    if (locomotion.riding && Random::shared().chance(0.5)) {
        const double x = std::clamp(me->pos.x() + Random::shared().uniform(-320, 320), 50.0,
                                    std::max(50.0, world.size.width() - 50));
        const auto display = world.screen({x, me->pos.y()});
        leap({x, display ? display->floor : world.floorY});
        return;
    }
    if (const auto ledge = world.somewhereToClimb(
            locomotion.riding ? std::optional<int>(locomotion.riding->id) : std::nullopt)) {
        auto& data = memory->data;
        data.boredom = std::clamp(data.boredom - 3, 0.0, 100.0);
        leap({Random::shared().uniform(ledge->minX + 25, ledge->maxX - 25), ledge->y});
        return;
    }
    walk(fallbackX, 90);
}

void ZibScene::flightStep(double dt) {
    me->vel.rx() += things->wind({me->pos.x(), me->pos.y() + 30}) * dt * 0.8;
    const auto surface = me->fly(dt, world, true);
    if (!surface) return;
    if (me->vel.y() < -120) {
        for (const auto& t : things->all) {
            if (t->kind.key != QLatin1String("trampoline") || !t->resting) continue;
            if (std::abs(t->bottom() - surface->y) <= 6 &&
                std::abs(me->pos.x() - t->node->position.x()) <= t->width / 2) {
                bounceOnTrampoline(t);
                return;
            }
        }
    }
    if (locomotion.thrown && me->vel.y() < -350) {
        me->vel = {me->vel.x() * 0.6, me->vel.y() * -0.4};
        me->spin *= 0.5;
        return;
    }
    land(*surface);
}

void ZibScene::land(const Surface& surface) {
    auto& rig = *me->rig;
    rig.zRotation = 0;
    me->ignoring.reset();
    me->vel = {0, 0};
    if (surface.id)
        locomotion.riding = Riding{*surface.id, surface.originX, surface.owner};
    else
        locomotion.riding.reset();
    if (extras.stay && extras.restick) {
        extras.restick = false;
        setStaySpot();
    }
    mode = Mode::idle;
    timer = 0.7;
    rig.landSquash();
    if (locomotion.thrown) Sound::shared().play(QStringLiteral("thud"));
    extras.bounceStreak = 0;
    if (reactions.koPending) {
        reactions.koPending = false;
        knockOut(false, 3);
    } else if (locomotion.landingRemark) {
        const Remark pending = *locomotion.landingRemark;
        locomotion.landingRemark.reset();
        remark(pending.situation, pending.fallback, true);
    } else if (locomotion.thrown) {
        speak(*me, Lines::pick(Lines::landed, QStringLiteral("landed")));
        speech.lastSay = now;
    }
    locomotion.thrown = false;
}

void ZibScene::checkSupport() {
    auto& rig = *me->rig;
    if (locomotion.riding) {
        if (world.hold(locomotion.riding->id, me->pos.x())) return;
        const QString owner = locomotion.riding->owner;
        locomotion.riding.reset();
        locomotion.onArrive = nullptr;
        locomotion.bonk = false;
        rig.prop->hidden = true;
        needs.hobby.reset();
        me->lying = false;
        rig.squash->setScale(1);
        me->vel = {0, 0};
        me->spin = 0;
        locomotion.thrown = false;
        mode = Mode::air;
        if (locomotion.lastFallLine.over(now, 90)) {
            locomotion.lastFallLine = now;
            locomotion.landingRemark =
                Remark{"The " + owner +
                           " window you were standing on moved, closed or ran out, and you fell off it.",
                       QStringLiteral("WHO MOVED MY WINDOW?")};
        }
        return;
    }
    const auto display = world.screen(me->pos);
    const double floor = display ? display->floor : world.floorY;
    if (floor - me->pos.y() > 3) {
        leap({me->pos.x() + rig.facing * 34, floor});
    } else if (me->pos.y() - floor > 3) {
        locomotion.onArrive = nullptr;
        locomotion.pushing = nullptr;
        me->vel = {rig.facing * 90, 0};
        me->spin = 0;
        locomotion.thrown = false;
        mode = Mode::air;
    } else {
        me->pos.setY(floor);
    }
}

void ZibScene::tickWorld(double dt) {
    locomotion.worldAccum += dt;
    if (locomotion.worldAccum >= (locomotion.riding ? 0.08 : 0.4)) {
        locomotion.worldAccum = 0;
        world.refresh();
        if (things) things->followWindows();
    }
    if (!locomotion.riding || mode == Mode::air || mode == Mode::grabbed || mode == Mode::inCannon ||
        mode == Mode::away)
        return;
    const Surface* ledge = nullptr;
    for (const auto& s : world.platforms)
        if (s.id == locomotion.riding->id) {
            ledge = &s;
            break;
        }
    if (!ledge) return;
    const double moved = ledge->originX - locomotion.riding->originX;
    me->pos.rx() += moved;
    if (std::abs(moved) > 3) Achievements::shared().unlock(QStringLiteral("rider"));
    if (extras.stay) extras.staySpot = QPointF(me->pos.x(), ledge->y);
    me->pos.setY(ledge->y);
    locomotion.riding->originX = ledge->originX;
}

void ZibScene::warpCursor(QPointF p) {
    auto& desktop = desk::Desktop::shared();
    const auto screens = desktop.screens();
    if (screens.empty()) return;
    desktop.warpPointer({p.x() + locomotion.screenOrigin.x(),
                         desk::primaryHeight(screens) - (p.y() + locomotion.screenOrigin.y())});
}

kit::Node::Ptr ZibScene::root(QPointF p) const {
    for (const auto& stage : locomotion.stages)
        if (holds(stage.frame, p)) return stage.root;
    return locomotion.ownRoot;
}

void ZibScene::addChild(const kit::Node::Ptr& node) {
    root(node->position)->addChild(node);
}

void ZibScene::rehome() {
    if (locomotion.stages.size() < 2) return;
    for (const auto& stage : locomotion.stages) {
        const auto children = stage.root->children(); // a copy: moving changes the list
        for (const auto& child : children) {
            if (holds(stage.frame, child->position)) continue;
            for (const auto& other : locomotion.stages) {
                if (!holds(other.frame, child->position)) continue;
                if (other.root != stage.root) {
                    other.root->addChild(child);
                    if (me && child == me->rig)
                        qCInfo(logCrossing).noquote().nospace()
                            << "crossed onto the display at " << describe(other.frame) << ", feet at "
                            << describe(me->pos);
                }
                break;
            }
        }
    }
}

void ZibScene::collectStages() {
    for (size_t i = 1; i < locomotion.stages.size(); ++i) {
        const auto children = locomotion.stages[i].root->children();
        for (const auto& child : children)
            locomotion.ownRoot->addChild(child);
    }
    if (locomotion.stages.size() > 1) locomotion.stages.resize(1);
}

void ZibScene::screensChanged(QPointF origin) {
    if (!me) return;
    QPointF shift = locomotion.screenOrigin - origin;
    locomotion.screenOrigin = origin;
    const double oldPrimaryHeight = world.primaryHeight;
    configureWorld(origin);
    // Global points count y up from the primary's height, but the window server keeps its pixels
    // where they are when the primary changes its height: that change moves nothing.
    if (oldPrimaryHeight > 0 && world.primaryHeight > 0) shift.ry() += world.primaryHeight - oldPrimaryHeight;
    const QRectF first = firstDisplayFrame();
    locomotion.ownRoot->position = -first.topLeft();
    if (!locomotion.stages.empty()) locomotion.stages.front().frame = first;
    for (const auto& child : locomotion.ownRoot->children())
        child->position += shift;
    // Things riding windows follow their window's left edge, which is now counted from the new origin:
    // shift the edge they remember too, or following it would move them a second time.
    if (things)
        for (const auto& thing : things->all)
            if (thing->riding) thing->riding->originX += shift.x();
    if (extras.staySpot) *extras.staySpot += shift;
    me->pos += shift;
    locomotion.riding.reset();
    bringOntoScreens();
    if (things) things->resettle();
}

void ZibScene::floorsChanged() {
    configureWorld(locomotion.screenOrigin);
    if (things) things->resettle();
}

// A display that went away takes the ground from under whatever stood on it: he and his things come
// onto the nearest display left, and fall to its floor from there.
void ZibScene::bringOntoScreens() {
    me->pos = world.ontoScreen(me->pos, 40);
    if (extras.staySpot) *extras.staySpot = world.ontoScreen(*extras.staySpot, 40);
    if (!things) return;
    for (const auto& thing : things->all) {
        const QPointF at = thing->node->position;
        const QPointF onto = world.ontoScreen(at, thing->width / 2);
        if (onto == at) continue;
        thing->node->position = onto;
        thing->resting = false;
        thing->riding.reset();
    }
}

void ZibScene::crossingCheck() {
    using kit::Action;
    const QRectF first = firstDisplayFrame();
    run(Action::sequence({
        Action::wait(3),
        Action::run([this, first] {
            me->pos.setX(first.left() + 80);
            walk(first.left() - 400, 320);
        }),
        Action::wait(6),
        Action::run([this, first] {
            const auto display = world.screen(me->pos);
            qCInfo(logCrossing).noquote().nospace()
                << "before return: feet at " << describe(me->pos) << ", floor here "
                << (display ? display->floor : world.floorY);
            walk(first.left() + 300, 320);
        }),
        Action::wait(6),
        Action::run([this] {
            QStringList frames;
            for (const auto& s : world.screens)
                frames << describe(s.frame);
            qCInfo(logCrossing).noquote().nospace() << "end: feet at " << describe(me->pos) << ", main floor "
                                                    << world.floorY << ", screens " << frames.join(", ");
        }),
    }));
}

void ZibScene::configureWorld(QPointF origin) {
    world.configure(origin);
    locomotion.floorY = world.floorY;
}

QRectF ZibScene::firstDisplayFrame() const {
    return world.screens.empty() ? QRectF(QPointF(0, 0), world.size) : world.screens.front().frame;
}

void ZibScene::keepApart(Rival& walker) {
    if (walker.mode != Rival::Mode::idle) return;
    if (mode == Mode::air || mode == Mode::grabbed || mode == Mode::inCannon || mode == Mode::away) return;
    if (extras.indoors) return; // asleep in his house: nobody to make room for
    const QPointF feet = walker.actor.pos;
    if (std::abs(feet.y() - me->pos.y()) >= 24 || std::abs(feet.x() - me->pos.x()) >= 52) return;
    const double side = feet.x() >= me->pos.x() ? 1 : -1;
    double x = me->pos.x() + 70 * side;
    if (x < 40 || x > world.size.width() - 40) x = me->pos.x() - 70 * side;
    walker.target = x;
    walker.mode = Rival::Mode::walk;
}
