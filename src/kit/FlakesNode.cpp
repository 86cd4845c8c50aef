#include "kit/FlakesNode.h"

#include <algorithm>
#include <atomic>

namespace kit {

namespace {

quint64 nextRevision() {
    static std::atomic<quint64> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

FlakesNode::FlakesNode()
    : revision_(nextRevision()) {
    kind_ = Kind::flakes;
}

FlakesNode::Ptr FlakesNode::make(QColor colour) {
    auto node = std::make_shared<FlakesNode>();
    node->colour = colour;
    return node;
}

std::vector<FlakesNode::Flake>& FlakesNode::change() {
    revision_ = nextRevision();
    return flakes_;
}

QRectF FlakesNode::localBounds() const {
    if (boundsRevision_ == revision_) return bounds_;
    // QRectF's |= worked out in place (the same sums, so the same numbers): asked after every step.
    double left = 0, top = 0, width = 0, height = 0;
    bool any = false;
    for (const Flake& f : flakes_) {
        if (f.side <= 0 || f.alpha <= 0) continue;
        const double x = f.centre.x() - f.side / 2, y = f.centre.y() - f.side / 2;
        if (!any) {
            left = x, top = y, width = height = f.side;
            any = true;
            continue;
        }
        const double l = std::min(left, x), r = std::max(left + width, x + f.side);
        const double t = std::min(top, y), b = std::max(top + height, y + f.side);
        left = l, top = t, width = r - l, height = b - t;
    }
    bounds_ = any ? QRectF(left, top, width, height) : QRectF();
    boundsRevision_ = revision_;
    return bounds_;
}

QRectF FlakesNode::frame() const {
    const QRectF bounds = localBounds();
    return bounds.isEmpty() ? QRectF() : localTransform().mapRect(bounds);
}

} // namespace kit
