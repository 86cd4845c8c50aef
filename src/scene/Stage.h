#pragma once

#include <QPointF>
#include <optional>

// Switches of the stage sequence (a harness for screen recordings) that the live code reads. Inside
// ZibScene, spell it ::Stage: the scene has a Stage type of its own (a display's part of the scene).
namespace Stage {

// Where every black-hole door the host side opens for a visitor goes from now on: x and the lift above
// the floor, scene points. Absent at start; nothing clears it.
inline std::optional<QPointF> hole;

} // namespace Stage
