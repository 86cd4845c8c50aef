#pragma once

#include "visits/RelayClock.h"

#include <map>
#include <vector>

// A clock that moves only when told: advance() runs, in time order, everything that falls due.
class PretendRelayClock final : public RelayClock {
public:
    void after(double seconds, std::function<void()> fn) override;
    Repeating every(double seconds, std::function<void()> fn) override;

    void advance(double seconds);
    double now() const { return now_; }
    // The one-shot delays still waiting, in seconds from now, soonest first.
    std::vector<double> pending() const;

private:
    struct Ticker {
        double every;
        double next;
        std::function<void()> fn;
    };

    double now_ = 0;
    std::multimap<double, std::function<void()>> due_;
    std::vector<std::weak_ptr<Ticker>> tickers_;
};
