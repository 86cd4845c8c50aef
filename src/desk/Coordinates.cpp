#include "desk/Coordinates.h"

namespace desk {

double primaryHeight(const std::vector<Screen>& screens) {
    return screens.empty() ? 0.0 : screens.front().frame.height();
}

double flipY(double y, double primaryHeight) {
    return primaryHeight - y;
}

QPointF flipPoint(QPointF p, double primaryHeight) {
    return {p.x(), flipY(p.y(), primaryHeight)};
}

QRectF flipRect(const QRectF& r, double primaryHeight) {
    return {r.x(), flipY(r.y() + r.height(), primaryHeight), r.width(), r.height()};
}

} // namespace desk
