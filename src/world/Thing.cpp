#include "world/Thing.h"

#include "gfx/SpriteBook.h"

#include <cmath>

Thing::Thing(const ThingKind& kind, const QString& sprite)
    : kind(kind) {
    const kit::TexturePtr texture = SpriteBook::shared().texture(sprite);
    node = kit::SpriteNode::make(texture);
    node->anchorPoint = kind.round ? QPointF(0.5, 0.5) : QPointF(0.5, 0);
    node->setScale(kind.scale);
    node->zPosition = (kind.mass == 0 || kind.mass >= 2) ? 3 : 9;
    width = texture->size().width() * kind.scale;
    height = texture->size().height() * kind.scale;
}

// A chain of loaded things is let go link by link, so a long one never recurses.
Thing::~Thing() {
    Ptr next = std::move(loaded);
    while (next && next.use_count() == 1) {
        Ptr after = std::move(next->loaded);
        next.reset();
        next = std::move(after);
    }
}

void Thing::setSprite(const QString& name) {
    node->setScale(1);
    node->setTexture(SpriteBook::shared().texture(name), true);
    node->xScale = facing * kind.scale;
    node->yScale = kind.scale;
}

void Thing::face(double direction) {
    facing = direction < 0 ? -1 : 1;
    node->xScale = facing * kind.scale;
}

double Thing::bottom() const {
    return node->position.y() - (kind.round ? height / 2 : 0);
}

QPointF Thing::centre() const {
    return {node->position.x(), bottom() + height / 2};
}

QPointF Thing::mouth() const {
    return {node->position.x() + facing * width * 0.42, bottom() + height * 0.95};
}

bool Thing::overlaps(const Thing& other) const {
    const double top = bottom() + height;
    const double otherTop = other.bottom() + other.height;
    return std::abs(node->position.x() - other.node->position.x()) < (width + other.width) / 2 - 2 &&
           top - 2 > other.bottom() && otherTop - 2 > bottom();
}

void Thing::setBottom(double y) {
    node->position = {node->position.x(), y + (kind.round ? height / 2 : 0)};
}

void Thing::setCentre(QPointF c) {
    node->position = {c.x(), c.y() - height / 2 + (kind.round ? height / 2 : 0)};
}
