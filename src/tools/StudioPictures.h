#pragma once

#include <QImage>

namespace Studio {

// The film's mouse pointer: an arrow, 17 x 23 points drawn at 6 pixels a point.
QImage pointerImage();

} // namespace Studio
