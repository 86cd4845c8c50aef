#pragma once

// When something last happened, in seconds of scene time, and whether a given wait since then has
// run out. It starts far in the past unless told otherwise, so the first time is never held back.
struct Cooldown {
    double at = -1000; // seconds of scene time

    Cooldown(double seconds = -1000)
        : at(seconds) {}
    Cooldown& operator=(double seconds) {
        at = seconds;
        return *this;
    }
    operator double() const { return at; }

    // More than `seconds` have passed since it happened.
    bool over(double now, double seconds) const { return now - at > seconds; }
    // Fewer than `seconds` have passed since it happened.
    bool within(double now, double seconds) const { return now - at < seconds; }
};
