#include "kit/Scene.h"

#include <algorithm>

namespace kit {

Scene::Scene(QSizeF size)
    : size(size) {}

void Scene::frame(double currentTime) {
    update(currentTime);
    double dt = firstStep;
    if (started_) dt = std::clamp(currentTime - lastFrame_, 0.0, std::max(0.0, maxStep));
    started_ = true;
    lastFrame_ = currentTime;
    evaluateActions(dt);
}

namespace {
void collect(const Node::Ptr& node, std::vector<Node::Ptr>& out) {
    out.push_back(node);
    for (const auto& child : node->children())
        collect(child, out);
}
} // namespace

void Scene::evaluateActions(double dt) {
    actionTime_ += std::max(0.0, dt);
    // A callback may evaluate again (rarely); it then gets its own list rather than ours.
    std::vector<Node::Ptr> local;
    std::vector<Node::Ptr>& nodes = snapshot_.empty() ? snapshot_ : local;
    const size_t base = nodes.size();
    Ptr self = std::static_pointer_cast<Scene>(weak_from_this().lock());
    if (self) {
        collect(self, nodes);
    } else {
        // Not owned by a shared_ptr: only the descendants can be held.
        for (const auto& child : children())
            collect(child, nodes);
        advanceActions(dt);
    }
    const quint64 detachments = Node::detachments();
    for (size_t i = base; i < nodes.size(); ++i) {
        Node* node = nodes[i].get();
        if (!node->hasActions()) continue; // most nodes: asked first, it is cheaper
        // Removed by an earlier callback? Only possible once some node has left its parent since the list
        // was taken, so the walk up to the root is saved on most frames.
        if (Node::detachments() != detachments && node != this && node->scene() != this) continue;
        node->advanceActions(dt);
    }
    nodes.clear(); // keeps the capacity for the next frame
}

} // namespace kit
