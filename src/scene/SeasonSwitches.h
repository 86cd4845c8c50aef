#pragma once

#include "services/Defaults.h"

#include <optional>
#include <vector>

// The season's two switches as the settings store last held them: read in every frame, changed about
// never, so they are read again only after a change of either.
class SeasonSwitches {
public:
    // The user's choice of the festive season, when he made one.
    std::optional<bool> christmas();
    bool snow();

private:
    void refresh();

    bool fresh_ = false;
    std::optional<bool> christmas_;
    bool snow_ = false;
    std::vector<Defaults::Subscription> heard_;
};
