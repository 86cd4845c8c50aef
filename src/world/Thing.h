#pragma once

#include "kit/SpriteNode.h"
#include "world/ThingKind.h"

#include <QPointF>
#include <QString>
#include <memory>
#include <optional>

// One toy, food or furniture on screen. Held by shared pointer: the scene, the pointer and cannons keep
// references, and `gone` tells them it was removed.
class Thing {
public:
    using Ptr = std::shared_ptr<Thing>;

    // The window ledge a thing rests on: the window's number and its left edge when last seen.
    struct Ride {
        int id = 0;
        double originX = 0;
    };

    Thing(const ThingKind& kind, const QString& sprite);
    ~Thing();
    Thing(const Thing&) = delete;
    Thing& operator=(const Thing&) = delete;

    ThingKind kind;
    // Positioned at the bottom centre, or at the centre for round kinds.
    kit::SpriteNode::Ptr node;
    double width = 0;
    double height = 0;
    QPointF vel; // points per second, y up
    bool resting = false;
    bool held = false; // carried by the pointer or loaded in a cannon
    std::optional<Ride> riding;
    std::optional<double> fuse;
    std::optional<double> expires;
    bool gift = false;
    double quietUntil = 0; // portals and cannons ignore it until then
    double bumpQuiet = 0;  // it pushes nothing until then
    double facing = 1;
    Ptr loaded; // a cannon's shot
    bool holdsCritter = false;
    std::optional<double> fireAt;
    bool gone = false;

    // Swaps the picture; the size used for physics stays as it was.
    void setSprite(const QString& name);
    // Sets `facing` (+1 for 0 or more, else -1) and mirrors the sprite to match.
    void face(double direction);

    double bottom() const;
    QPointF centre() const;
    QPointF mouth() const; // a cannon's muzzle
    bool overlaps(const Thing& other) const;

    void setBottom(double y);
    void setCentre(QPointF c);
};
