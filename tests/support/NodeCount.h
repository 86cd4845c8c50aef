#pragma once

#include "kit/Node.h"

// How many nodes the tree under `node` holds, `node` included.
inline int countNodes(const kit::Node& node) {
    int n = 1;
    for (const auto& child : node.children())
        n += countNodes(*child);
    return n;
}
