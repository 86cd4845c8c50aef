#pragma once

#include <functional>

class MenuPanelView;
class Visits;
class VisitTrip;
class ZibScene;

// What a menu panel shows of visits and what its Visit tab does, taken from whichever visit code its
// owner runs: the application's own, or a lab scene's. Each is looked up again when used: the panel
// may outlive them.
namespace MenuPanelVisitWiring {

struct Source {
    std::function<ZibScene*()> scene;
    std::function<Visits*()> visits;
    std::function<VisitTrip*()> trip;
};

void install(MenuPanelView& view, Source source);

} // namespace MenuPanelVisitWiring
