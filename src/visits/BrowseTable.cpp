#include "visits/BrowseTable.h"

#include <algorithm>

BrowseTable::BrowseTable(size_t limit, size_t waitingLimit)
    : limit_(limit)
    , waitingLimit_(waitingLimit) {}

bool BrowseTable::found(const Service& service) {
    const auto known = [&](const std::vector<Service>& list) {
        return std::find(list.begin(), list.end(), service) != list.end();
    };
    if (known(held_) || known(waiting_)) return false;
    if (held_.size() < limit_) {
        held_.push_back(service);
        return true;
    }
    filled_ = true;
    if (waiting_.size() < waitingLimit_) waiting_.push_back(service);
    return false;
}

std::vector<BrowseTable::Service> BrowseTable::lost(const Service& service) {
    if (const auto w = std::find(waiting_.begin(), waiting_.end(), service); w != waiting_.end()) {
        waiting_.erase(w);
        return {};
    }
    const auto h = std::find(held_.begin(), held_.end(), service);
    if (h == held_.end()) return {};
    held_.erase(h);
    std::vector<Service> taken;
    while (held_.size() < limit_ && !waiting_.empty()) {
        taken.push_back(waiting_.front());
        held_.push_back(waiting_.front());
        waiting_.erase(waiting_.begin());
    }
    return taken;
}

void BrowseTable::clear() {
    held_.clear();
    waiting_.clear();
    filled_ = false;
}
