#pragma once

#include "scene/Cooldown.h"
#include "scene/Remark.h"

#include <optional>

// How he reacts to what the things do (ZibSceneReactions.cpp).
struct ReactionsState {
    bool koPending = false;
    std::optional<Remark> koEvent; // said when he comes round
    double portalQuiet = 0;        // seconds of scene time until portals may take him again
    double hitQuiet = 0;           // seconds of scene time until a hit counts again
    Cooldown lastCannon;
    Cooldown lastBreakRemark;
    int bounces = 0;
    double fruitAccum = 0; // seconds
};
