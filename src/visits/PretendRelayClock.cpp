#include "visits/PretendRelayClock.h"

#include <limits>

void PretendRelayClock::after(double seconds, std::function<void()> fn) {
    due_.emplace(now_ + seconds, std::move(fn));
}

RelayClock::Repeating PretendRelayClock::every(double seconds, std::function<void()> fn) {
    auto ticker = std::make_shared<Ticker>(Ticker{seconds, now_ + seconds, std::move(fn)});
    tickers_.push_back(ticker);
    return ticker;
}

void PretendRelayClock::advance(double seconds) {
    const double end = now_ + seconds;
    for (;;) {
        // The earliest of the one-shots and the live tickers, if it falls within the step.
        double soonest = std::numeric_limits<double>::infinity();
        std::shared_ptr<Ticker> ticker;
        if (!due_.empty()) soonest = due_.begin()->first;
        for (auto it = tickers_.begin(); it != tickers_.end();) {
            auto t = it->lock();
            if (!t) {
                it = tickers_.erase(it);
                continue;
            }
            if (t->next < soonest) {
                soonest = t->next;
                ticker = t;
            }
            ++it;
        }
        if (soonest > end) break;
        now_ = soonest;
        if (ticker) {
            ticker->next += ticker->every;
            ticker->fn();
        } else {
            auto fn = std::move(due_.begin()->second);
            due_.erase(due_.begin());
            fn();
        }
    }
    now_ = end;
}

std::vector<double> PretendRelayClock::pending() const {
    std::vector<double> out;
    for (const auto& [at, fn] : due_)
        out.push_back(at - now_);
    return out;
}
