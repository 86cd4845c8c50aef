#pragma once

#include "kit/Node.h"

#include <QColor>
#include <QSizeF>
#include <vector>

namespace kit {

// The root of a tree that runs actions. A scene spans (0, 0) to `size` in its own points, y up.
// Its owner calls frame(currentTime) once per displayed frame: update() first, then the actions of
// every node in the tree advance by the capped interval since the previous frame.
class Scene : public Node {
public:
    using Ptr = std::shared_ptr<Scene>;

    explicit Scene(QSizeF size = {});
    static Ptr make(QSizeF size) { return std::make_shared<Scene>(size); }

    QSizeF size;
    QColor backgroundColour = Qt::transparent;
    // The largest step actions take in one frame, and the step of the first frame.
    double maxStep = 0.05;
    double firstStep = 1.0 / 60.0;

    void frame(double currentTime);
    virtual void update(double currentTime) { (void)currentTime; }
    // Advances all actions in the tree by dt. Walks a snapshot of the tree, so callbacks may add or
    // remove nodes; a node removed from this scene during the walk is skipped.
    void evaluateActions(double dt);

    double actionTime() const { return actionTime_; } // total action time so far

private:
    double lastFrame_ = 0;
    bool started_ = false;
    std::vector<Node*> snapshot_;
    double actionTime_ = 0;
};

} // namespace kit
