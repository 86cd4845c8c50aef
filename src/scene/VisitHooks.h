#pragma once

#include <QPointF>
#include <QString>
#include <functional>

class QMenu;
class Rival;

// The scene's side of visits. The visit code lives in a layer above the scene; it installs these
// before the first showing and the scene calls up through them (ZibSceneVisits.cpp). Unset hooks do
// nothing, so a scene without visits (previews, tests) runs as before.
struct VisitHooks {
    // Once, at the first showing, after the extras are set up.
    std::function<void()> setUp;
    // Every frame, after Baz's step, with the frame's time step in seconds.
    std::function<void(double)> tick;
    // Whether the overlay must take the pointer at a scene point for the visit's sake.
    std::function<bool(QPointF)> hover;
    // A left press at a scene point; true when the visit took it.
    std::function<bool(QPointF)> click;
    // The guest's context menu, made afresh; the caller owns it. Null when there is no guest.
    std::function<QMenu*()> guestMenu;
    // The first-run welcome finished: the names may have changed.
    std::function<void()> welcomed;
    // A word of what happened to the guest, sent home with him ("thrown").
    std::function<void(const QString&)> guestEvent;
    // The visiting guest while one is in, for the pointer's grab, drag and throw; owned by the visits.
    Rival* guest = nullptr;
};
