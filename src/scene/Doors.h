#pragma once

#include "kit/SpriteNode.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <functional>

class ZibScene;
class Critter;

// Doors: the plain door and the black hole, creatures going in and coming out, the hole's pull on light
// things, and the small effects used around visits (the button, the bullet, the puff). Made and owned by
// the scene; it keeps nothing between calls, and missing doors (null) are nothing to do for every call.
class Doors {
public:
    // The node name that marks a door as a black hole; any other door is a plain one.
    static inline const QString blackHoleName = QStringLiteral("blackhole");

    explicit Doors(ZibScene& scene);

    // Puts up a door: a plain one with its foot at `at` (no lift), or, for style "blackhole", a portal
    // `lift` points above it.
    kit::SpriteNode::Ptr make(QPointF at, const QString& style, double lift);
    // A black hole pulses whatever `open` says; a plain door opens or closes.
    void swing(const kit::SpriteNode::Ptr& door, bool open);
    // Takes a creature into a door (in place over 0.3 s without one); `remove` takes his nodes out of
    // the scene at the end, then `then` runs.
    void vanish(Critter& critter, const kit::SpriteNode::Ptr& door, bool remove, std::function<void()> then);
    // Pops a creature out of a black hole; plain doors do nothing.
    void emerge(Critter& critter, const kit::SpriteNode::Ptr& door);
    // Closes and removes a door after `after` seconds.
    void dismiss(const kit::SpriteNode::Ptr& door, double after);
    // One frame of a black hole's pull on light things near it: swirled in, flung out from the middle.
    void tug(const kit::SpriteNode::Ptr& door, double dt);

    // A clickable-looking pixel button of the title on the colour, z 70; the caller places it.
    static kit::SpriteNode::Ptr floatingButton(const QString& title, const QColor& colour);
    // A bullet streak from one point to another that ends with a bang, then `then` runs.
    void bullet(QPointF from, QPointF to, std::function<void()> then);
    // A sheet sprite that rises from above a point and fades: the puff of someone leaving.
    void floatPixelAt(const QString& sprite, QPointF point);

private:
    // One speck of light drawn into the hole along a curve.
    void speck(QPointF hole);

    ZibScene& scene_;
};
