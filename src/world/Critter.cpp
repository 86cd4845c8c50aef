#include "world/Critter.h"

#include "kit/Action.h"
#include "kit/LabelNode.h"
#include "services/Random.h"
#include "world/World.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace {

constexpr double gravity = 1800;

double snapHalf(double v) {
    return std::round(2 * v) / 2;
}

int graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool isShout(const QString& text) {
    const bool hasLetter = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    return hasLetter && text == text.toUpper();
}

} // namespace

Critter::Critter(const PixelLook& look, kit::Scene& inScene, double inLayer)
    : rig(PixelRig::make(look))
    , shadow(kit::ShapeNode::ellipse(QSizeF(50, 11)))
    , scene(inScene)
    , layer(inLayer) {
    rig->zPosition = layer;
    shadow->fillColour = Qt::black;
    shadow->strokeColour = Qt::transparent;
    shadow->zPosition = 5;
    scene.addChild(rig);
    scene.addChild(shadow);
}

Critter::~Critter() {
    *alive_ = false;
}

void Critter::remove() {
    rig->removeFromParent();
    shadow->removeFromParent();
    if (bubble) bubble->removeFromParent();
    bubble.reset();
}

QSizeF Critter::area() const {
    return world ? world->size : scene.size;
}

std::optional<Surface> Critter::fly(double dt, const World& w, bool platforms) {
    vel.ry() -= gravity * dt;
    const double oldY = pos.y();
    pos += vel * dt;
    rig->zRotation += spin * dt;

    if (pos.x() < 30) {
        pos.setX(30);
        vel.setX(std::abs(vel.x()) * 0.6);
    } else if (pos.x() > w.size.width() - 30) {
        pos.setX(w.size.width() - 30);
        vel.setX(-std::abs(vel.x()) * 0.6);
    }
    if (pos.y() > w.size.height() - 70) {
        pos.setY(w.size.height() - 70);
        vel.setY(-std::abs(vel.y()) * 0.5);
    }
    if (vel.y() > 0) return std::nullopt;

    if (platforms) {
        const Surface* best = nullptr;
        for (const auto& s : w.platforms) {
            if (!(oldY > s.y && s.y >= pos.y())) continue;
            if (pos.x() < s.minX || pos.x() > s.maxX) continue;
            if (s.id && ignoring && *s.id == *ignoring) continue;
            if (!best || s.y > best->y) best = &s;
        }
        if (best) {
            pos.setY(best->y);
            return *best;
        }
    }
    const auto display = w.screen({pos.x(), oldY});
    const double floor = display ? display->floor : w.floorY;
    if (floor >= pos.y()) {
        pos.setY(floor);
        return w.floorSurface(floor);
    }
    return std::nullopt;
}

void Critter::sync(double surface, bool clamp) {
    const QSizeF bounds = area();
    if (clamp) pos.setX(std::min(bounds.width() - 30, std::max(30.0, pos.x())));
    rig->position = {snapHalf(pos.x()), snapHalf(pos.y() + (lying ? rig->yScale * 30 : 0))};

    shadow->position = {pos.x(), surface + 2};
    const double h = std::max(0.0, pos.y() - surface);
    shadow->setScale(rig->xScale * std::max(0.35, 1 - h / 500));
    shadow->alpha = 0.24 * std::max(0.3, 1 - h / 600);

    if (bubble) {
        const double bw = bubbleSize.width(), bh = bubbleSize.height();
        bubble->position = {
            std::min(bounds.width() - bw / 2 - 8, std::max(pos.x(), 8 + bw / 2)),
            std::min(bounds.height() - bh / 2 - 30, pos.y() + headroom * rig->yScale + bh / 2 + 12)};
    }
}

void Critter::say(const QString& text, double now) {
    if (bubble) bubble->removeFromParent();
    const bool shout = isShout(text);

    auto label = kit::LabelNode::make(text, "ChalkboardSE-Bold", shout ? 21 : 17);
    label->fontColour = QColor::fromRgbF(0.08, 0.08, 0.08);
    label->numberOfLines = 0;
    label->preferredMaxLayoutWidth = 280;
    label->horizontalAlignment = kit::HAlign::centre;
    label->verticalAlignment = kit::VAlign::centre;
    label->zPosition = 1;

    const QRectF r = label->frame().adjusted(-14, -9, 14, 9);
    QPainterPath path;
    path.addRoundedRect(r, 11, 11);
    QPainterPath tail;
    tail.moveTo(-8, r.top()); // y up: top() is the lower edge
    tail.lineTo(0, r.top() - 10);
    tail.lineTo(8, r.top());
    path = path.united(tail);

    auto shape = kit::ShapeNode::make(path);
    shape->fillColour = shout ? QColor::fromRgbF(1, 0.9, 0.3) : Qt::white;
    shape->strokeColour = QColor::fromRgbF(0.08, 0.08, 0.08);
    shape->lineWidth = 2.5;
    auto dropShadow = kit::ShapeNode::make(path);
    dropShadow->fillColour = QColor::fromRgbF(0, 0, 0, 0.28);
    dropShadow->strokeColour = Qt::transparent;
    dropShadow->position = {3, -4};
    dropShadow->zPosition = -1;

    auto node = kit::Node::make();
    node->zPosition = layer + 40;
    node->setScale(0.3);
    node->addChild(dropShadow);
    node->addChild(shape);
    node->addChild(label);
    scene.addChild(node);
    bubble = node;
    bubbleSize = r.size();

    const double shown = 0.04 * graphemes(text) + 1.6;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<kit::Node> weakNode = node;
    node->run(kit::Action::sequence({
        kit::Action::scaleTo(1, 0.1),
        kit::Action::wait(shown),
        kit::Action::fadeOut(0.25),
        kit::Action::run([this, alive, weakNode] {
            const auto lock = alive.lock();
            if (!lock || !*lock) return;
            if (bubble && bubble == weakNode.lock()) bubble.reset();
        }),
        kit::Action::removeFromParent(),
    }));
    rig->talkUntil = now + std::min(1.6, shown);
}

kit::LabelNode::Ptr Critter::floatText(const QString& text, const QColor& colour) {
    auto label = kit::LabelNode::make(text, "Menlo-Bold", 13);
    label->fontColour = colour;
    label->position = {pos.x() + Random::shared().uniform(-14, 14), pos.y() + rig->yScale * 94};
    label->zPosition = 20;
    scene.addChild(label);
    // The same rise for every word: an action is only a description, so one serves them all.
    static const kit::Action rise = kit::Action::sequence({
        kit::Action::group({kit::Action::moveBy(0, 34, 0.8), kit::Action::fadeOut(0.8)}),
        kit::Action::removeFromParent(),
    });
    label->run(rise);
    return label;
}

std::optional<QRectF> Critter::bubbleRect() const {
    if (!bubble) return std::nullopt;
    const double bw = bubbleSize.width(), bh = bubbleSize.height();
    return QRectF(bubble->position.x() - bw / 2, bubble->position.y() - bh / 2 - 10, bw, bh + 10);
}

void Critter::liftBubble(const QRectF& above) {
    const auto mine = bubbleRect();
    if (!mine || !mine->intersects(above.adjusted(-6, -6, 6, 6))) return;
    const double bh = bubbleSize.height();
    // In scene rectangles bottom() is the upper edge.
    bubble->position.setY(std::min(area().height() - bh / 2 - 30, above.bottom() + bh / 2 + 18));
}
