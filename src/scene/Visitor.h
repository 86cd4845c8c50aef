#pragma once

#include "kit/SpriteNode.h"
#include "world/Thing.h"

#include <QPointF>
#include <QString>
#include <memory>

// One animal on screen: a magpie, a pigeon or a cat (ZibSceneVisitors.cpp). Drawn by the scene, not
// moved by the physics of things.
struct Visitor {
    using Ptr = std::shared_ptr<Visitor>;
    enum class Kind { magpie, pigeon, cat };
    enum class State { arriving, busy, leaving };

    explicit Visitor(Kind k)
        : kind(k) {
        node->zPosition = 20;
    }

    Kind kind;
    kit::SpriteNode::Ptr node = kit::SpriteNode::make();
    State state = State::arriving;
    QPointF pos;         // a bird's centre; a cat's feet (its centre while held); scene points
    double timer = 0;    // the cat's wander target x while arriving, its sleep left (s) while busy
    double facing = 1;   // +1 right, -1 left
    double speed = 260;  // points per second
    Thing::Ptr carrying; // what the magpie carries
    bool tookHat = false;
    Thing::Ptr goal; // what the magpie wants, or where the cat will sleep
    bool dropped = false;
    bool done = false; // removed at the end of the step
    double exitX = 0;  // the magpie's way out
    double born = 0;   // scene time of its arrival (birds)
};
