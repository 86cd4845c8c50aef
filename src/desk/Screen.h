#pragma once

#include <QRectF>
#include <QString>

namespace desk {

// One display as the desktop arranges it. Global points, top-left origin, y down (as Qt gives them).
struct Screen {
    QString name;
    QRectF frame;
    // The frame minus the space panels and docks reserve on this display.
    QRectF workArea;
    // The top of the panels docked at this display's bottom edge; the frame's bottom when there are none.
    double floorY = 0;
};

} // namespace desk
