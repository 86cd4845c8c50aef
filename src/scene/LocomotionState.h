#pragma once

#include "kit/Node.h"
#include "scene/Cooldown.h"
#include "scene/Remark.h"
#include "world/Thing.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Moving over floors and window tops, and the display stages the scene's nodes live on
// (ZibSceneLocomotion.cpp).
struct LocomotionState {
    // The window ledge he stands on.
    struct Riding {
        int id = 0;         // the window's number
        double originX = 0; // the window's left edge when last read, scene points
        QString owner;      // the application owning the window
    };
    // One display's part of the scene: its frame in scene points and the root its nodes hang from.
    struct Stage {
        QRectF frame;
        kit::Node::Ptr root;
    };

    double floorY = 0;    // the main floor, scene points
    QPointF screenOrigin; // the desktop origin in global points
    std::vector<Stage> stages;
    kit::Node::Ptr ownRoot = kit::Node::make(); // the first display's stage root
    // PEMMET_CROSSING: walk him across the first display's left edge and back, logging display crossings.
    const bool crossingLog = qEnvironmentVariableIsSet("PEMMET_CROSSING");
    double walkTarget = 0; // scene points
    double walkSpeed = 80; // scene points per second
    bool moonwalk = false;
    bool bonk = false;                   // he walks into the end of his range with a bump
    bool thrown = false;                 // the current flight began with a throw
    std::function<void()> onArrive;      // run once when the walk reaches its target
    std::optional<Remark> landingRemark; // said when he next lands
    std::optional<Riding> riding;
    double worldAccum = 0; // seconds since the window ledges were last read
    Cooldown lastFallLine; // his last line about falling off a window
    Thing::Ptr pushing;    // the thing he walks behind and pushes
};
