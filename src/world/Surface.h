#pragma once

#include <QString>
#include <optional>

// A horizontal line something can stand on: a floor (no id) or the top edge of a window.
struct Surface {
    double y = 0;
    double minX = 0;
    double maxX = 0;
    std::optional<int> id; // the window's number; absent for a floor
    double originX = 0;    // the window's left edge when the ledge was read; riders follow moves with it
    QString owner;         // the application owning the window; "" for a floor

    bool operator==(const Surface&) const = default;
};
