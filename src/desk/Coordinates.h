#pragma once

#include "desk/Screen.h"

#include <QPointF>
#include <QRectF>
#include <vector>

// The window server counts y down from the top of the primary display; the scene counts y up from its
// bottom. The same mirror turns either into the other.
namespace desk {

// The height of the primary (first) display's frame; 0 without displays.
double primaryHeight(const std::vector<Screen>& screens);

double flipY(double y, double primaryHeight);
QPointF flipPoint(QPointF p, double primaryHeight);
// A rectangle keeps its size; its top edge becomes the bottom edge on the other side.
QRectF flipRect(const QRectF& r, double primaryHeight);

} // namespace desk
