#pragma once

#include "scene/Cooldown.h"
#include "scene/Lines.h"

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
