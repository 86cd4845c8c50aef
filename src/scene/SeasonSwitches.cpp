#include "scene/SeasonSwitches.h"

#include "services/Settings.h"

std::optional<bool> SeasonSwitches::christmas() {
    refresh();
    return christmas_;
}

bool SeasonSwitches::snow() {
    refresh();
    return snow_;
}

void SeasonSwitches::refresh() {
    if (fresh_) return;
    if (heard_.empty()) {
        const auto stale = [this](const auto&) { fresh_ = false; };
        heard_ = {Settings::christmas.onChange(stale), Settings::snow.onChange(stale)};
    }
    christmas_ = Settings::christmas.stored();
    snow_ = Settings::snow.value();
    fresh_ = true;
}
