#pragma once

#include "kit/Node.h"
#include "kit/Scene.h"

#include <QImage>
#include <QPointF>
#include <QSize>

// The black-hole portal: a dark halo, a swirling disc seen at a tilt with a near half in front, and a
// glowing rim, drawn as pixel-art cells computed per cell every frame. Open, pulse and close animate a
// portal's scale under the action key "size", so a later one replaces an earlier one.
namespace BlackHole {

// The swirl program's inputs.
struct Disc {
    QSize cells;        // grid of the swirl's square cells over each half of the layer
    double in = 0;      // inner edge of the ring (0..1 of the half size)
    double out = 1;     // outer edge
    double speed = 1;   // turns of the swirl, radians per second
    bool front = false; // only the near (lower) half
    double gain = 1;    // alpha multiplier
};

// The uniforms of the three swirl layers; `additive` picks the gains used with additive blending.
Disc backDisc(bool additive);
Disc innerDisc(bool additive);
Disc frontDisc(bool additive);

// One frame of the swirl: one premultiplied pixel per cell (2·cells.width by 2·cells.height), top row
// first, for the scene time in seconds. Stretched over the layer it is the layer's picture.
QImage disc(const Disc& uniforms, double seconds);
// The dark halo's picture (60 by 60 cells); it does not change with time.
QImage dim();

// The layered portal of the given radius in points.
kit::Node::Ptr proposed(double radius, bool additive);

void open(kit::Node& node, kit::Scene& scene);
void pulse(kit::Node& node, kit::Scene& scene);
void close(kit::Node& node, kit::Scene& scene, bool remove);
// An expanding, fading ring at a point of the scene (a node hanging from the scene or a display root).
void shockwave(kit::Scene& scene, QPointF at, double size);

inline const QString sizeKey = QStringLiteral("size");

} // namespace BlackHole
