#pragma once

#include "kit/Action.h"
#include "scene/ZibScene.h"
#include "services/Random.h"
#include "services/Settings.h"
#include "tools/Lab.h"

#include <QSize>
#include <memory>

// The screen the scene benchmarks use, in pixels (and points).
inline const QSize benchScreen(1920, 1080);

// Starts the real scene on the lab's pretend desktop (benchScreen, the floor 40 points up, no windows),
// seeded so that every run shows the same flakes, stars and choices. `roams`: free to roam, else told
// to stay put; `festive`: the festive season with its snow. Lab::end() when done.
inline std::shared_ptr<ZibScene> startSeededScene(bool festive, bool roams) {
    Lab::size = QSizeF(benchScreen);
    Lab::floor = 40;
    Lab::stageWindows = std::vector<Surface>{};
    Lab::begin(true);
    // In the snow and free to roam, a run where he walks most of the time.
    Random::shared().seed(festive && roams ? 2 : 15);
    kit::Action::seed(15);
    Settings::stayPut.set(!roams);
    Settings::christmas.set(festive);
    Settings::snow.set(festive);
    return Lab::startScene(Qt::transparent);
}
