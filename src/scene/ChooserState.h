#pragma once

#include "scene/Cooldown.h"

// What the behaviour chooser remembers between choices (ZibSceneBehaviour.cpp).
struct ChooserState {
    Cooldown lastResize;
};
