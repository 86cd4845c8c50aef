#pragma once

#include "world/ThingWorld.h"

#include <QString>
#include <utility>
#include <vector>

// What the long runs (the six-hour scene test and soak_bench) keep on the floor: toys, food and
// furniture, each kind at its fraction of the floor's width.
inline const std::vector<std::pair<QString, double>>& soakStock() {
    static const std::vector<std::pair<QString, double>> stock = {
        {"ball", 0.3}, {"trampoline", 0.4}, {"fan", 0.15},  {"cannon", 0.6}, {"plant", 0.7},
        {"tv", 0.8},   {"biscuit", 0.45},   {"pint", 0.55}, {"dinner", 0.9}, {"coin", 0.5}};
    return stock;
}

// Puts back every kind of the stock that is gone (eaten, blown up, collected), dropped from height `y`.
inline void restock(ThingWorld& things, double width, double y) {
    for (const auto& [key, fraction] : soakStock())
        if (!things.first(key)) things.spawn(key, {fraction * width, y});
}
