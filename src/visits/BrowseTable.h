#pragma once

#include "visits/ServiceDiscovery.h"

#include <cstddef>
#include <vector>

// What one browse holds: the services found, at most `limit` at once, so a flood of services on the
// network cannot take unbounded memory or lookups. Those found while it is full wait, in the order
// found (at most `waitingLimit` of them), and are held as room frees, so a pet that appears during a
// flood is still listed once it ends.
class BrowseTable {
public:
    using Service = ServiceDiscovery::Service;

    explicit BrowseTable(size_t limit, size_t waitingLimit);

    // A service the browse found: true when it is held now (and is to be looked at), false when it waits
    // or was known already.
    bool found(const Service& service);
    // A service the browse lost: the waiting services held now in its place, to be looked at.
    std::vector<Service> lost(const Service& service);
    void clear();

    // In the order they were held.
    const std::vector<Service>& held() const { return held_; }
    size_t waiting() const { return waiting_.size(); }
    // Whether it has been full since the last clear().
    bool filled() const { return filled_; }

private:
    size_t limit_;
    size_t waitingLimit_;
    std::vector<Service> held_;
    std::vector<Service> waiting_;
    bool filled_ = false;
};
