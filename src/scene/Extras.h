#pragma once

#include "scene/Cooldown.h"

#include <QPointF>
#include <optional>

// State of the scene's later features. For now: staying put, and what the cannon and the trampoline
// remember about him.
struct Extras {
    bool stay = false;               // stay-put mode is on
    std::optional<QPointF> staySpot; // the spot he keeps to while staying put
    bool restick = false;            // take the stay spot again where he next lands
    Cooldown firedAt{-100};          // when the cannon last fired him
    int bounceStreak = 0;            // trampoline bounces since he last landed
};
