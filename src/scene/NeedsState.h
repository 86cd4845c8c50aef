#pragma once

#include "scene/Cooldown.h"
#include "scene/Lines.h"

#include <algorithm>
#include <optional>

// Hunger, boredom, wishes and hobbies (ZibSceneNeeds.cpp).
struct NeedsState {
    double needAccum = 0; // seconds since the last needs tick
    Cooldown lastHungerNag;
    Cooldown lastBoredNag;
    double nextSlur = 0; // seconds of scene time
    std::optional<Lines::Hobby> hobby;
    bool hobbyArmed = false; // the pointer was far enough away when the hobby began to catch him at it
    double hobbyAccum = 0;   // seconds
    Cooldown lastHobby;
    std::optional<Lines::Wish> wish;
    Cooldown wishAt{0};
    double nextWish = 0; // seconds of scene time; drawn when the scene is made
};

// Changes a need by `by`, kept within lo..hi: hunger and boredom 0..100, mood -100..100.
inline void adjust(double& need, double by, double lo = 0, double hi = 100) {
    need = std::clamp(need + by, lo, hi);
}
