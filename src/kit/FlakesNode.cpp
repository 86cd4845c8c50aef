#include "kit/FlakesNode.h"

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
    QRectF out;
    for (const Flake& f : flakes_)
        if (f.side > 0 && f.alpha > 0)
            out |= QRectF(f.centre.x() - f.side / 2, f.centre.y() - f.side / 2, f.side, f.side);
    bounds_ = out;
    boundsRevision_ = revision_;
    return out;
}

QRectF FlakesNode::frame() const {
    const QRectF bounds = localBounds();
    return bounds.isEmpty() ? QRectF() : localTransform().mapRect(bounds);
}

} // namespace kit
