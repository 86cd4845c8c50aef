#include "scene/Doors.h"

#include "gfx/BlackHole.h"
#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "gfx/SpriteBook.h"
#include "kit/ShapeNode.h"
#include "scene/ZibScene.h"
#include "services/Random.h"
#include "services/Sound.h"

#include <QPainter>

#include <cmath>
#include <numbers>

using kit::Action;

namespace {

bool isBlackHole(const kit::SpriteNode::Ptr& door) {
    return door && door->name == Doors::blackHoleName;
}

} // namespace

Doors::Doors(ZibScene& scene)
    : scene_(scene) {}

kit::SpriteNode::Ptr Doors::make(QPointF at, const QString& style, double lift) {
    if (style != blackHoleName) {
        auto door = kit::SpriteNode::make(SpriteBook::shared().texture(QStringLiteral("door")));
        door->anchorPoint = {0.5, 0};
        door->setScale(4);
        door->position = at;
        door->zPosition = 2;
        door->alpha = 0;
        scene_.addChild(door);
        door->run(Action::fadeIn(0.2));
        Sound::shared().play(QStringLiteral("door"));
        return door;
    }
    auto door = kit::SpriteNode::make(QColor(Qt::transparent), QSizeF(170, 170));
    door->name = blackHoleName;
    door->position = {at.x(), at.y() + lift};
    door->zPosition = 2;
    door->addChild(BlackHole::proposed(78, false));
    scene_.addChild(door);
    BlackHole::open(*door, scene_);
    std::weak_ptr<kit::Node> weak = door;
    door->run(Action::repeatForever(Action::sequence({Action::wait(0.09), Action::run([this, weak] {
                                                          if (auto d = weak.lock()) speck(d->position);
                                                      })})));
    Sound::shared().play(QStringLiteral("portal"));
    return door;
}

void Doors::speck(QPointF hole) {
    auto& random = Random::shared();
    const double a = random.uniform(0, 2 * std::numbers::pi);
    const double d = random.uniform(80, 150);
    const bool white = random.uniform(0, 1) < 0.5;
    auto dot =
        kit::SpriteNode::make(white ? QColor(Qt::white) : QColor::fromRgbF(0.78, 0.66, 1.0), QSizeF(3, 3));
    const QPointF start = hole + d * QPointF(std::cos(a), std::sin(a));
    const QPointF control = hole + 0.45 * d * QPointF(std::cos(a + 1.3), std::sin(a + 1.3));
    dot->position = start;
    dot->zPosition = 3;
    dot->alpha = 0;
    scene_.addChild(dot);
    auto path = Action::custom(0.75, [start, control, hole](kit::Node& node, double elapsed) {
        const double t = std::min(elapsed / 0.75, 1.0);
        const double u = 1 - t;
        node.position = u * u * start + 2 * u * t * control + t * t * hole;
    });
    dot->run(Action::sequence(
        {Action::group({path.easeIn(),
                        Action::sequence({Action::fadeIn(0.15), Action::wait(0.35), Action::fadeOut(0.25)}),
                        Action::scaleTo(0.3, 0.75)}),
         Action::removeFromParent()}));
}

void Doors::swing(const kit::SpriteNode::Ptr& door, bool open) {
    if (!door) return;
    if (isBlackHole(door)) {
        BlackHole::pulse(*door, scene_);
        Sound::shared().play(QStringLiteral("portal"));
        return;
    }
    door->setTexture(
        SpriteBook::shared().texture(open ? QStringLiteral("door_open") : QStringLiteral("door")));
    Sound::shared().play(QStringLiteral("door"));
}

void Doors::vanish(Critter& critter, const kit::SpriteNode::Ptr& door, bool remove,
                   std::function<void()> then) {
    const QPointF start = critter.pos;
    const bool hole = isBlackHole(door);
    QPointF target = start;
    double duration = 0.3;
    if (hole) {
        target = {door->position.x(), door->position.y() - 30};
        duration = 0.6;
        Sound::shared().play(QStringLiteral("portal"));
    } else if (door) {
        target = {door->position.x(), start.y()};
    }
    const double turn0 = critter.rig->zRotation;
    std::weak_ptr<bool> alive = critter.lifetime();
    Critter* who = &critter;
    auto step = [who, alive, start, target, duration, hole, turn0](kit::Node&, double elapsed) {
        if (alive.expired()) return;
        const double t = std::min(elapsed / duration, 1.0);
        const double k = t * t;
        who->pos.setX(start.x() + (target.x() - start.x()) * t);
        if (hole) {
            who->pos.setY(start.y() + (target.y() - start.y()) * t + 46 * std::sin(std::numbers::pi * t));
            who->rig->squash->xScale = std::max(1 - k, 0.02);
            who->rig->squash->yScale = std::max((1 + 1.4 * t) * (1 - k), 0.02);
            who->rig->zRotation = turn0 + 9 * k;
        } else {
            who->rig->alpha = 1 - k;
        }
        who->sync(start.y(), false);
    };
    auto finish = [who, alive, remove, then = std::move(then)] {
        if (remove && !alive.expired()) who->remove();
        if (then) then();
    };
    scene_.run(Action::sequence({Action::custom(duration, step), Action::run(finish)}));
}

void Doors::emerge(Critter& critter, const kit::SpriteNode::Ptr& door) {
    if (!isBlackHole(door)) return;
    critter.rig->zRotation = 0; // whatever turn took him in
    critter.rig->squash->setScale(0.05);
    critter.rig->squash->run(Action::sequence({Action::scaleTo(1.15, 0.3), Action::scaleTo(1, 0.12)}));
}

void Doors::dismiss(const kit::SpriteNode::Ptr& door, double after) {
    if (!door) return;
    std::weak_ptr<kit::SpriteNode> weak = door;
    if (isBlackHole(door)) {
        door->removeAction(QStringLiteral("knocking"));
        door->run(Action::sequence({Action::wait(after), Action::run([this, weak] {
                                        auto d = weak.lock();
                                        if (!d) return;
                                        Sound::shared().play(QStringLiteral("portal"));
                                        BlackHole::close(*d, scene_, true);
                                    })}));
        return;
    }
    door->run(Action::sequence({Action::wait(after), Action::run([this, weak] {
                                    if (auto d = weak.lock()) swing(d, false);
                                }),
                                Action::wait(0.5), Action::fadeOut(0.3), Action::removeFromParent()}));
}

void Doors::tug(const kit::SpriteNode::Ptr& door, double dt) {
    if (!isBlackHole(door) || !scene_.things) return;
    const QPointF hole = door->position;
    for (const auto& thing : scene_.things->all) {
        if (thing->held || thing->gone) continue;
        if (!(thing->kind.mass > 0 && thing->kind.mass < 2)) continue;
        const QPointF p = thing->node->position;
        const QPointF c = thing->kind.round ? p : QPointF(p.x(), p.y() + thing->height / 2);
        const QPointF d = hole - c;
        double w = std::hypot(d.x(), d.y());
        if (w < 1) w = 1;
        if (w >= 280) continue;
        if (!(scene_.now > thing->quietUntil)) continue;
        thing->resting = false;
        thing->riding.reset();
        if (w >= 30) {
            const double a = 2600 * dt * (1 - w / 280);
            const QPointF u = d / w;
            thing->vel += QPointF(a * u.x() - 0.5 * a * u.y(), a * u.y() + 0.5 * a * u.x() + 1440 * dt);
            continue;
        }
        const double theta = Random::shared().uniform(0.25, 0.25 + 2.641592653589793);
        thing->vel = 620 * QPointF(std::cos(theta), std::sin(theta));
        thing->quietUntil = scene_.now + 1.6;
        Sound::shared().play(QStringLiteral("pop"));
        BlackHole::shockwave(scene_, hole, 0.7);
    }
}

kit::SpriteNode::Ptr Doors::floatingButton(const QString& title, const QColor& colour) {
    const int width = int(std::ceil(PixelFont::width(title, 2))) + 26;
    const int height = 30;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image); // y down, as the picture is seen
        PixelDraw::block(painter, QRectF(0, 0, width, height), colour, std::nullopt, 2);
        PixelFont::centred(painter, title, QRectF(0, 0, width, height), 9, 2, PixelDraw::ink());
    }
    auto button = kit::SpriteNode::make(kit::Texture::fromImage(image));
    button->zPosition = 70;
    return button;
}

void Doors::bullet(QPointF from, QPointF to, std::function<void()> then) {
    auto streak = kit::SpriteNode::make(QColor::fromRgbF(1, 0.9, 0.4), QSizeF(14, 4));
    streak->position = from;
    streak->zRotation = std::atan2(to.y() - from.y(), to.x() - from.x());
    streak->zPosition = 40;
    scene_.addChild(streak);
    streak->run(Action::sequence({Action::moveTo(to, 0.1), Action::run([then = std::move(then)] {
                                      Sound::shared().play(QStringLiteral("bang"));
                                      if (then) then();
                                  }),
                                  Action::removeFromParent()}));
}

void Doors::floatPixelAt(const QString& sprite, QPointF point) {
    auto puff = kit::SpriteNode::make(SpriteBook::shared().texture(sprite));
    puff->anchorPoint = {0.5, 0};
    puff->setScale(3);
    puff->position = {point.x(), point.y() + 40};
    puff->zPosition = 30;
    scene_.addChild(puff);
    puff->run(Action::sequence(
        {Action::group({Action::moveBy(0, 30, 0.7), Action::fadeOut(0.7)}), Action::removeFromParent()}));
}
