#include "services/Random.h"

Random& Random::shared() {
    static Random instance;
    return instance;
}

double Random::uniform(double lo, double hi) {
    if (!(hi > lo)) return lo;
    return std::uniform_real_distribution<double>(lo, hi)(engine_);
}

int Random::integer(int lo, int hi) {
    if (hi <= lo) return lo;
    return std::uniform_int_distribution<int>(lo, hi)(engine_);
}

int Random::index(int count) {
    return count > 0 ? integer(0, count - 1) : 0;
}

bool Random::chance(double probability) {
    if (probability <= 0) return false;
    if (probability >= 1) return true;
    return std::uniform_real_distribution<double>(0, 1)(engine_) < probability;
}
