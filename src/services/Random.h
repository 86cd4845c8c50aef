#pragma once

#include <cstdint>
#include <random>

// The one source of chance for the live code. Tests and harnesses seed it so runs repeat.
// Ranges include both ends; an empty range (hi below lo) answers lo rather than failing.
class Random {
public:
    static Random& shared();

    void seed(std::uint64_t value) { engine_.seed(value); }
    double uniform(double lo, double hi);
    int integer(int lo, int hi); // lo..hi inclusive
    int index(int count);        // 0..count-1; 0 when count is not positive
    bool chance(double probability);

private:
    std::mt19937_64 engine_{std::random_device{}()};
};
