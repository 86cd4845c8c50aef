#pragma once

#include "gfx/PixelRig.h"
#include "kit/LabelNode.h"
#include "kit/Scene.h"
#include "kit/ShapeNode.h"
#include "world/Surface.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <optional>

class World;

// One creature standing in the world: its pixel body, a ground shadow, a foot point and velocity, a
// spin while flying, and at most one speech bubble.
class Critter {
public:
    Critter(const PixelLook& look, kit::Scene& scene, double layer);
    ~Critter();
    Critter(const Critter&) = delete;
    Critter& operator=(const Critter&) = delete;

    PixelRig::Ptr rig;
    kit::ShapeNode::Ptr shadow;
    kit::Scene& scene;
    QPointF pos;
    QPointF vel; // points per second, y up
    double spin = 0;
    bool lying = false;
    double headroom = 98;
    std::optional<int> ignoring; // a window whose ledge a fall must not land on
    kit::Node::Ptr bubble;
    double layer;
    QSizeF bubbleSize;
    // The world whose size bounds him; without one the scene's own size does.
    const World* world = nullptr;

    // One flight step under gravity; the surface landed on, or nothing while airborne.
    std::optional<Surface> fly(double dt, const World& world, bool platforms);
    // Places rig, shadow and bubble; `surface` is the ground height under him.
    void sync(double surface, bool clamp);
    void say(const QString& text, double now);
    // A word rising from his head and fading out in 0.8 s; the label, for callers that change how it goes.
    kit::LabelNode::Ptr floatText(const QString& text, const QColor& colour);

    std::optional<QRectF> bubbleRect() const;
    void liftBubble(const QRectF& above);

    // Takes his nodes out of the scene.
    void remove();
    // Expires when this creature is destroyed: animations that outlive him check it.
    std::weak_ptr<bool> lifetime() const { return alive_; }

private:
    QSizeF area() const;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
