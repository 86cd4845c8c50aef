#pragma once

#include "scene/Cooldown.h"
#include "services/Defaults.h"

#include <QtGlobal>
#include <optional>

// The steps of the busier modes and the clicks that interrupt them (ZibSceneModes.cpp).
struct ModesState {
    Cooldown lastSteal;
    double stealDir = 1;                  // -1 or 1
    std::optional<quint32> clicksSeen;    // the click counters at the last frame
    bool clicked = false;                 // they moved during this frame
    Defaults::Subscription mischiefHeard; // he follows the mischief setting while this is kept
};
