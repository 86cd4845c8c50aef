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
void collect(Node* node, std::vector<Node*>& out) {
    out.push_back(node);
    for (const auto& child : node->children())
        collect(child.get(), out);
}
} // namespace

void Scene::evaluateActions(double dt) {
    actionTime_ += std::max(0.0, dt);
    // A callback may evaluate again (rarely); it then gets its own list rather than ours.
    std::vector<Node*> local;
    std::vector<Node*>& nodes = snapshot_.empty() ? snapshot_ : local;
    const size_t base = nodes.size();
    Ptr self = std::static_pointer_cast<Scene>(weak_from_this().lock());
    // The list holds no references: a node that leaves its parent during the walk is kept alive until
    // the walk ends (Node::departed_), so every node listed outlives it.
    struct Walk {
        Walk() { ++walks_; }
        ~Walk() {
            if (--walks_ > 0) return;
            std::vector<Node::Ptr> gone;
            gone.swap(departed_);
            gone.clear();
            if (departed_.empty()) departed_.swap(gone); // its room serves the next walk
        }
    } walk;
    if (self) {
        collect(this, nodes);
    } else {
        // Not owned by a shared_ptr: only the descendants are listed.
        for (const auto& child : children())
            collect(child.get(), nodes);
        advanceActions(dt);
    }
    const quint64 detachments = Node::detachments();
    for (size_t i = base; i < nodes.size(); ++i) {
        Node* node = nodes[i];
        // Most nodes run nothing: asked first, without a call, it is cheaper.
        if (node->running_.empty() || !node->hasActions()) continue;
        // Removed by an earlier callback? Only possible once some node has left its parent since the list
        // was taken, so the walk up to the root is saved on most frames.
        if (Node::detachments() != detachments && node != this && node->scene() != this) continue;
        node->advanceActions(dt);
    }
    nodes.clear(); // keeps the capacity for the next frame
}

} // namespace kit
