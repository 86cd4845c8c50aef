#pragma once

#include "scene/Baz.h"

// Test-only access to what Baz keeps between frames and to his step with the things.
struct BazPeer {
    static BazState& state(Baz& baz) { return baz.state_; }
    static void rivalAndThings(Baz& baz, Rival& rival, bool talks) { baz.rivalAndThings(rival, talks); }
    // Takes him off the screen at once, without his walk out.
    static void remove(Baz& baz) {
        if (!baz.state_.rival) return;
        baz.state_.rival->actor.remove();
        baz.state_.rival.reset();
    }
};
