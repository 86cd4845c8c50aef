#pragma once

#include <functional>
#include <memory>

// The relay client's timers: one-shot delays (the pong wait, the reconnection) and repeating timers
// (the keep-alive ping, the progress push). The real clock runs them on the event loop; tests use
// PretendRelayClock and move time by hand.
class RelayClock {
public:
    // A repeating timer runs until its handle is let go.
    using Repeating = std::shared_ptr<void>;

    virtual ~RelayClock() = default;

    // Runs `fn` once, `seconds` from now, on the main thread.
    virtual void after(double seconds, std::function<void()> fn) = 0;
    // Runs `fn` every `seconds` until the handle is let go.
    virtual Repeating every(double seconds, std::function<void()> fn) = 0;

    // The clock of the event loop, made on first use.
    static RelayClock& shared();
};
