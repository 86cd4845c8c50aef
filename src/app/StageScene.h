#pragma once

#include "kit/Scene.h"

#include <memory>

class ZibScene;

// What a display after the first shows: its root is the stage under which the scene keeps the nodes
// standing on that display.
class StageScene : public kit::Scene {
public:
    explicit StageScene(QSizeF size)
        : kit::Scene(size) {
        addChild(root);
    }

    std::weak_ptr<ZibScene> main;
    const kit::Node::Ptr root = kit::Node::make();
};
