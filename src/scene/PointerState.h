#pragma once

#include "world/Thing.h"

#include <QPointF>
#include <optional>
#include <vector>

// Grabbing, dragging and throwing with the pointer (ZibScenePointer.cpp).
struct PointerState {
    // What the pointer holds.
    enum class Held { me, rival, guest, thing };
    // Where the pointer was while dragging, for the throw's velocity.
    struct Sample {
        QPointF point;  // scene points
        double seconds; // the event's time
    };

    std::optional<Held> held;
    Thing::Ptr heldThing; // the thing while `held` is Held::thing
    QPointF grabOffset;   // from the pointer to what it holds, scene points
    std::vector<Sample> samples;
    bool pressing = false; // a press of ours is between down and up
};
