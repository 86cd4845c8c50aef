#include "world/ThingWorld.h"

#include "kit/Logging.h"

#include "desk/Desktop.h"
#include "gfx/SpriteBook.h"
#include "services/Defaults.h"
#include "services/Settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace {

QString spriteFor(const QString& key) {
    if (key == QLatin1String("plant")) return ThingWorld::plantSprite();
    if (key == QLatin1String("tree")) return QStringLiteral("tree_a");
    return key;
}

// Display frames hold their left and lower edges but not their right and upper ones.
bool holds(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// Keeps a span of `size` centred on `v` inside [lo, hi]; a span too wide sits in the middle.
double inside(double v, double lo, double hi, double size) {
    if (hi - lo < size) return (lo + hi) / 2;
    return std::clamp(v, lo + size / 2, hi - size / 2);
}

} // namespace

ThingWorld::ThingWorld(kit::Scene& scene, World& world)
    : scene(scene)
    , world(world) {}

Thing::Ptr ThingWorld::spawn(const QString& key, QPointF at, QPointF vel) {
    const ThingKind* kind = ThingKind::find(key);
    if (!kind) kind = ThingKind::find(QStringLiteral("biscuit"));
    auto t = std::make_shared<Thing>(*kind, spriteFor(key));
    t->node->position = {at.x(), at.y() + (kind->round ? t->height / 2 : 0)};
    t->vel = vel;
    scene.addChild(t->node);
    all.push_back(t);
    return t;
}

void ThingWorld::remove(const Thing::Ptr& given, bool poof) {
    if (!given || given->gone) return;
    const Thing::Ptr t = given; // the caller's pointer may live in `all`
    t->gone = true;
    std::erase(all, t);
    if (t->loaded) release(*t);
    if (!poof) {
        t->node->removeFromParent();
        return;
    }
    t->node->run(kit::Action::sequence({
        kit::Action::group({kit::Action::scaleTo(0.3 * t->kind.scale, 0.2), kit::Action::fadeOut(0.2)}),
        kit::Action::removeFromParent(),
    }));
}

// Whatever a cannon held drops out where the cannon stood rather than vanishing with it.
void ThingWorld::release(Thing& cannon) {
    const Thing::Ptr shot = std::move(cannon.loaded);
    cannon.loaded = nullptr;
    cannon.fireAt.reset();
    if (!shot || shot->gone) return;
    shot->held = false;
    shot->node->hidden = false;
    shot->setCentre(cannon.centre());
    shot->vel = {};
    shot->resting = false;
    shot->riding.reset();
}

Thing::Ptr ThingWorld::first(const QString& key) const {
    for (const auto& t : all)
        if (t->kind.key == key) return t;
    return nullptr;
}

Thing::Ptr ThingWorld::hit(QPointF p) const {
    Thing::Ptr best;
    double bestArea = 0;
    for (const auto& t : all) {
        if (t->node->hidden) continue;
        const double b = t->bottom();
        if (!(std::abs(p.x() - t->node->position.x()) < t->width / 2 + 6)) continue;
        if (!(b - 6 < p.y() && p.y() < b + t->height + 6)) continue;
        const double area = t->width * t->height;
        if (!best || area < bestArea) best = t, bestArea = area;
    }
    return best;
}

void ThingWorld::followWindows() {
    for (const auto& t : all) {
        if (!t->resting || t->held || !t->riding) continue;
        const auto ledge = std::find_if(world.platforms.begin(), world.platforms.end(),
                                        [&](const Surface& s) { return s.id == t->riding->id; });
        if (ledge == world.platforms.end()) continue; // the step lets it fall
        const double x = t->node->position.x() + ledge->originX - t->riding->originX;
        t->node->position = {x, ledge->y + (t->kind.round ? t->height / 2 : 0)};
        t->riding->originX = ledge->originX;
    }
}

void ThingWorld::resettle() {
    for (const auto& t : all)
        if (t->resting && !t->riding && !t->held) t->resting = false;
}

QString ThingWorld::plantSprite() {
    const qint64 w = std::max<qint64>(0, Settings::waterings.value());
    return QStringLiteral("plant_") + QString::number(std::min<qint64>(w / 3 + 1, 3));
}

void ThingWorld::save() const {
    if (desk::Desktop::shared().isLab()) return;
    QJsonArray list;
    for (const auto& t : all) {
        if (!t->kind.keeps || t->gone) continue;
        list.append(QJsonObject{
            {QStringLiteral("key"), t->kind.key},
            {QStringLiteral("x"), t->node->position.x() + world.origin.x()},
            {QStringLiteral("y"), t->bottom() + world.origin.y()},
            {QStringLiteral("facing"), t->facing},
        });
    }
    Settings::things.set(list);
}

void ThingWorld::load() {
    if (desk::Desktop::shared().isLab()) return;
    const Defaults& store = Defaults::shared();
    QJsonArray entries;
    bool found = false;
    if (const auto things = Settings::things.stored(store)) {
        found = std::all_of(things->begin(), things->end(), [](const QJsonValue& v) { return v.isObject(); });
        if (found) entries = *things;
    }
    if (!found) {
        const auto furniture = Settings::furniture.stored(store);
        if (!furniture) return;
        for (auto it = furniture->begin(); it != furniture->end(); ++it)
            if (!it.value().isDouble()) return;
        for (auto it = furniture->begin(); it != furniture->end(); ++it)
            entries.append(QJsonObject{{QStringLiteral("key"), it.key()}, {QStringLiteral("x"), it.value()}});
    }
    std::vector<QJsonObject> usable;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QJsonValue key = entry.value(QStringLiteral("key"));
        const QJsonValue x = entry.value(QStringLiteral("x"));
        if (key.isString() && ThingKind::find(key.toString()) && x.isDouble()) usable.push_back(entry);
    }
    // Saved in the order they came, so the newest are at the end.
    const size_t dropped = usable.size() > size_t(maxLoaded) ? usable.size() - size_t(maxLoaded) : 0;
    if (dropped > 0)
        qCWarning(logThings) << "Putting back the newest" << maxLoaded << "saved things;" << dropped
                             << "older ones dropped";
    for (auto it = usable.begin() + qsizetype(dropped); it != usable.end(); ++it) {
        const QJsonObject& entry = *it;
        const QJsonValue key = entry.value(QStringLiteral("key"));
        const QJsonValue x = entry.value(QStringLiteral("x"));
        const QJsonValue y = entry.value(QStringLiteral("y"));
        const QJsonValue facing = entry.value(QStringLiteral("facing"));
        placeLoaded(key.toString(), x.toDouble(),
                    y.isDouble() ? std::optional<double>(y.toDouble()) : std::nullopt,
                    facing.isDouble() ? facing.toDouble() : 1);
    }
}

// Puts one saved thing back. Things with mass go on the floor below them; fixed ones at their height.
// A thing saved on a display that has since gone is brought onto the nearest one that remains.
void ThingWorld::placeLoaded(const QString& key, double globalX, std::optional<double> globalY,
                             double facing) {
    const ThingKind& kind = *ThingKind::find(key);
    const QSizeF size = SpriteBook::shared().texture(spriteFor(key))->size() * kind.scale;
    double x = globalX - world.origin.x();

    const bool inColumn =
        std::any_of(world.screens.begin(), world.screens.end(),
                    [&](const World::Screen& s) { return x >= s.frame.left() && x < s.frame.right(); });
    if (!inColumn)
        if (const auto nearest = world.screen({x, 0}))
            x = inside(x, nearest->frame.left(), nearest->frame.right(), size.width());

    const auto display = world.screen({x, 0});
    const double floor = display ? display->floor : world.floorY;
    double y = floor;
    if (kind.mass == 0) {
        y = globalY ? *globalY - world.origin.y() : floor + 60;
        const bool onScreen =
            std::any_of(world.screens.begin(), world.screens.end(), [&](const World::Screen& s) {
                return holds(s.frame, {x, y});
            });
        if (!onScreen)
            if (const auto nearest = world.screen({x, y})) {
                x = inside(x, nearest->frame.left(), nearest->frame.right(), size.width());
                y = inside(y + size.height() / 2, nearest->frame.top(), nearest->frame.bottom(),
                           size.height()) -
                    size.height() / 2;
            }
    }

    const Thing::Ptr t = spawn(key, {x, y}, {});
    t->resting = true;
    t->riding.reset();
    t->face(facing);
}
