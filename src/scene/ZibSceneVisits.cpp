// The scene's side of visits: the calls into the visit code above the scene, through its hooks.
#include "scene/ZibScene.h"

void ZibScene::setUpVisits() {
    if (visitHooks.setUp) visitHooks.setUp();
}

void ZibScene::tickVisits(double dt) {
    if (visitHooks.tick) visitHooks.tick(dt);
}

bool ZibScene::visitHover(QPointF p) const {
    return visitHooks.hover && visitHooks.hover(p);
}

bool ZibScene::visitClick(QPointF p) {
    return visitHooks.click && visitHooks.click(p);
}

QMenu* ZibScene::guestMenu() {
    return visitHooks.guestMenu ? visitHooks.guestMenu() : nullptr;
}

void ZibScene::pointsChanged() {
    writePoints();
    updateScoreLabel();
    if (onPoints) onPoints(typing.points);
}
