#include "tools/LabDesktop.h"

#include "tools/Lab.h"

#include <algorithm>

namespace {

// The desktop's y grows downward from the top of the lab screen; the scene's grows upward from its bottom.
double flip(double y) {
    return Lab::size.height() - y;
}

} // namespace

bool LabDesktop::isHeadless() const {
    return Lab::headless;
}

std::vector<desk::Screen> LabDesktop::screens() {
    const QRectF frame(QPointF(0, 0), Lab::size);
    const double floorY = flip(Lab::floor);
    return {{QStringLiteral("lab"), frame, QRectF(0, 0, frame.width(), floorY), floorY}};
}

std::optional<std::vector<desk::WindowInfo>> LabDesktop::windows() {
    const auto& ledges = Lab::windows();
    // Each ledge is the top edge of a window just tall enough to count. Lower windows come first, so
    // none hides part of another's top edge.
    constexpr double height = 80;
    std::vector<desk::WindowInfo> list;
    list.reserve(ledges.size());
    for (const Surface& s : ledges)
        list.push_back({static_cast<quint32>(s.id.value_or(0)),
                        QRectF(s.minX, flip(s.y), s.maxX - s.minX, height), s.owner, 0});
    std::stable_sort(list.begin(), list.end(), [](const desk::WindowInfo& a, const desk::WindowInfo& b) {
        return a.frame.top() > b.frame.top();
    });
    return list;
}

QPointF LabDesktop::pointer() {
    return {Lab::pointer.x(), flip(Lab::pointer.y())};
}

void LabDesktop::warpPointer(QPointF globalPoint) {
    Lab::pointer = {globalPoint.x(), flip(globalPoint.y())};
}
