#include "kit/Node.h"

#include "kit/Scene.h"

#include <algorithm>

namespace kit {

std::atomic<quint64> Node::detachments_{0};
thread_local int Node::walks_ = 0;
thread_local std::vector<Node::Ptr> Node::departed_;
thread_local int Node::steps_ = 0;
thread_local std::vector<std::unique_ptr<ActionRunner>> Node::retired_;

Node::Node() = default;

Node::~Node() {
    if (!children_.empty()) detached();
    for (auto& child : children_)
        child->parent_ = nullptr;
    for (auto& entry : running_)
        if (entry.runner) entry.runner->cancel();
}

void Node::addChild(const Ptr& child) {
    insertChild(child, int(children_.size()));
}

void Node::insertChild(const Ptr& child, int index) {
    // A node cannot hold itself or one of its own ancestors.
    if (!child || child.get() == this || isDescendant(child.get())) return;
    // The old parent may hold the only other reference (`child` may even be that reference).
    Ptr keep = child; // NOLINT(performance-unnecessary-copy-initialization)
    if (keep->parent_) {
        depart(keep); // its new parent may go before the walk ends
        Node* old = keep->parent_;
        auto it = std::find(old->children_.begin(), old->children_.end(), keep);
        if (it != old->children_.end()) {
            // Moving within the same parent: the index refers to the list without the child.
            if (old == this && int(it - children_.begin()) < index) --index;
            old->children_.erase(it);
        }
        keep->parent_ = nullptr;
        detached();
    }
    index = std::clamp(index, 0, int(children_.size()));
    children_.insert(children_.begin() + index, keep);
    keep->parent_ = this;
}

void Node::removeFromParent() {
    if (!parent_) return;
    Ptr self = weak_from_this().lock(); // keep this alive until the function returns
    if (self) depart(self);
    Node* old = parent_;
    parent_ = nullptr;
    detached();
    auto it = std::find_if(old->children_.begin(), old->children_.end(),
                           [this](const Ptr& c) { return c.get() == this; });
    if (it != old->children_.end()) old->children_.erase(it);
}

void Node::removeAllChildren() {
    std::vector<Ptr> old;
    old.swap(children_);
    if (!old.empty()) detached();
    for (auto& child : old) {
        child->parent_ = nullptr;
        depart(child);
    }
}

Node::Ptr Node::childNamed(const QString& wanted) const {
    for (const auto& child : children_)
        if (child->name == wanted) return child;
    return nullptr;
}

Scene* Node::scene() const {
    const Node* root = this;
    while (root->parent_)
        root = root->parent_;
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

bool Node::isDescendant(const Node* ancestor) const {
    if (!ancestor) return false;
    for (const Node* n = parent_; n; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

QTransform Node::localTransform() const {
    QTransform t;
    t.translate(position.x(), position.y());
    if (zRotation != 0) t.rotateRadians(zRotation);
    if (xScale != 1 || yScale != 1) t.scale(xScale, yScale);
    return t;
}

QTransform Node::sceneTransform() const {
    if (!parent_) return {};
    QTransform t = localTransform();
    for (const Node* n = parent_; n && n->parent_; n = n->parent_)
        t = t * n->localTransform();
    return t;
}

QPointF Node::convertToScene(QPointF point) const {
    return sceneTransform().map(point);
}

QPointF Node::convertFromScene(QPointF point) const {
    return sceneTransform().inverted().map(point);
}

QPointF Node::convert(QPointF point, const Node& from) const {
    return convertFromScene(from.convertToScene(point));
}

QRectF Node::frame() const {
    return {};
}

QRectF Node::accumulatedFrame() const {
    QRectF inner; // in this node's own coordinates
    for (const auto& child : children_) {
        if (child->hidden) continue;
        QRectF r = child->accumulatedFrame();
        if (r.isNull()) continue;
        inner = inner.isNull() ? r : inner.united(r);
    }
    QRectF own = frame();
    if (inner.isNull()) return own;
    QRectF mapped = localTransform().mapRect(inner);
    return own.isNull() ? mapped : own.united(mapped);
}

// --- actions ---

void Node::run(const Action& action, const QString& key) {
    if (!key.isEmpty()) removeAction(key);
    running_.push_back({key, ActionRunner::start(action)});
}

void Node::removeAction(const QString& key) {
    for (auto& entry : running_)
        if (entry.runner && entry.key == key) retire(entry);
    pruneActions();
}

void Node::retire(Running& entry) {
    entry.runner->cancel();
    if (stepping_ > 0)
        retired_.push_back(std::move(entry.runner));
    else
        entry.runner.reset();
}

bool Node::hasAction(const QString& key) const {
    return std::any_of(running_.begin(), running_.end(),
                       [&](const Running& e) { return e.runner && e.key == key; });
}

bool Node::hasActions() const {
    return std::any_of(running_.begin(), running_.end(), [](const Running& e) { return bool(e.runner); });
}

void Node::removeAllActions() {
    for (auto& entry : running_)
        if (entry.runner) retire(entry);
    pruneActions();
}

void Node::pruneActions() {
    if (stepping_ > 0) return; // the walk in advanceActions tidies up when it ends
    std::erase_if(running_, [](const Running& e) { return !e.runner; });
}

void Node::advanceActions(double dt) {
    if (running_.empty() || speed <= 0) return;
    // A callback may drop the last reference to this node; within a scene's walk the walk keeps it.
    Ptr self;
    if (walks_ == 0) self = weak_from_this().lock();
    const double step = std::max(0.0, dt) * speed;
    ++stepping_;
    ++steps_;
    // Actions started during the walk wait for the next step; entries are blanked, never erased, here.
    const size_t count = running_.size();
    for (size_t i = 0; i < count && i < running_.size(); ++i) {
        ActionRunner* runner = running_[i].runner.get();
        if (!runner) continue;
        double left = runner->step(*this, step);
        if (left < 0 || i >= running_.size() || running_[i].runner.get() != runner) continue;
        // A walk of this node's actions from inside a callback may finish a runner the outer walk is in.
        if (stepping_ > 1)
            retired_.push_back(std::move(running_[i].runner));
        else
            running_[i].runner.reset();
    }
    --stepping_;
    if (--steps_ == 0 && !retired_.empty()) {
        std::vector<std::unique_ptr<ActionRunner>> gone;
        gone.swap(retired_);
        gone.clear();
        if (retired_.empty()) retired_.swap(gone); // its room serves the next step
    }
    pruneActions();
}

} // namespace kit
