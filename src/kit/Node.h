#pragma once

#include "kit/Action.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <atomic>
#include <memory>
#include <vector>

namespace kit {

class Scene;

// How a node's pixels meet what lies below: ordinary alpha blending, or adding the (premultiplied)
// colours so that light builds up.
enum class BlendMode { alpha, add };

// One node of the retained scene tree. Coordinates are scene points with y up. A node's transform is
// translate(position) * rotate(zRotation) * scale(xScale, yScale); a negative scale mirrors. Alpha and
// hidden are inherited by the children. Nodes are drawn by accumulated z (the sum of zPosition along the
// path from the root), ties in tree order (a parent before its children, children in insertion order).
class Node : public std::enable_shared_from_this<Node> {
public:
    using Ptr = std::shared_ptr<Node>;

    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    static Ptr make() { return std::make_shared<Node>(); }

    QPointF position;
    double zPosition = 0;
    double xScale = 1;
    double yScale = 1;
    double zRotation = 0; // radians, counter-clockwise
    double alpha = 1;
    bool hidden = false;
    // Slow scenery (falling snow, twinkling stars): changes of this node and its children alone do not
    // wake a view that rests because nothing else moves (Renderer::ambientOnly).
    bool ambient = false;
    // A body of many overlapping sprites (a creature's rig): the renderer draws the opaque sprites of
    // this subtree that lie next to one another in the draw order as one cached picture.
    bool flattened = false;
    QString name;
    BlendMode blendMode = BlendMode::alpha; // of this node's own drawing; children keep their own

    void setScale(double scale) { xScale = yScale = scale; }

    // Tree. Adding a node that already has a parent moves it (it leaves the old parent first).
    virtual void addChild(const Ptr& child);
    void insertChild(const Ptr& child, int index);
    void removeFromParent();
    void removeAllChildren();
    Node* parent() const { return parent_; }
    const std::vector<Ptr>& children() const { return children_; }
    Ptr childNamed(const QString& name) const;
    // The scene at the root of this node's tree, or null when the root is not a scene.
    Scene* scene() const;
    bool isDescendant(const Node* ancestor) const;

    // Transforms. localTransform maps this node's coordinates into its parent's; sceneTransform into
    // the root's (the root's own transform is not applied).
    QTransform localTransform() const;
    QTransform sceneTransform() const;
    QPointF convertToScene(QPointF point) const;
    QPointF convertFromScene(QPointF point) const;
    QPointF convert(QPointF point, const Node& from) const; // a point of `from` in this node's coordinates

    // Bounds of this node's own drawing in its parent's coordinates (empty for a plain node) and of the
    // node with all its visible descendants.
    virtual QRectF frame() const;
    QRectF accumulatedFrame() const;

    // Actions run on scene time, advanced by Scene::evaluateActions. A keyed action replaces the
    // running action with the same key.
    void run(const Action& action, const QString& key = {});
    void removeAction(const QString& key);
    bool hasAction(const QString& key) const;
    bool hasActions() const;
    void removeAllActions();
    double speed = 1; // multiplies the time step of this node's actions

    // Advances this node's own actions by dt seconds. Callbacks may change the tree.
    void advanceActions(double dt);

    // Counts the times any node left its parent (removed, moved, or orphaned by its parent's end), so
    // that a walk over a list of nodes taken earlier knows whether all of them are still where they were.
    static quint64 detachments() { return detachments_.load(std::memory_order_relaxed); }

    // What a node draws by itself, so that a renderer walking the tree every frame need not ask the
    // type system node by node.
    enum class Kind : quint8 { plain, sprite, paint, shape, label, flakes };
    Kind kind() const { return kind_; }

protected:
    Kind kind_ = Kind::plain; // set by the constructors of the kinds that draw

private:
    friend class Scene;
    // While a scene advances its tree's actions (walks_ > 0), the nodes that leave a parent are held
    // here until the outermost walk ends: the walk's list of the tree's nodes then needs no reference
    // of its own to each of them. Per thread, as the walks are.
    static thread_local int walks_;
    static thread_local std::vector<Ptr> departed_;
    void depart(const Ptr& node) {
        if (walks_ > 0) departed_.push_back(node);
    }

    struct Running {
        QString key;
        std::unique_ptr<ActionRunner> runner;
    };
    // Runners removed while their node steps them (a callback ending its own action, or another on the
    // same node), or finished in a nested step of the node, are held here until the outermost step ends:
    // none is destroyed while it runs, and the step needs no reference of its own to each runner. Per
    // thread, as the steps are.
    static thread_local int steps_;
    static thread_local std::vector<std::unique_ptr<ActionRunner>> retired_;
    void retire(Running& entry);
    static std::atomic<quint64> detachments_;
    static void detached() { detachments_.fetch_add(1, std::memory_order_relaxed); }
    Node* parent_ = nullptr;
    std::vector<Ptr> children_;
    std::vector<Running> running_;
    int stepping_ = 0; // > 0 while advanceActions walks running_: removals then only blank entries
    void pruneActions();
};

} // namespace kit
