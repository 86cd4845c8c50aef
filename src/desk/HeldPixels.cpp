#include "desk/HeldPixels.h"

#include "kit/Renderer.h"

namespace desk {

void HeldPixels::reset(QRect area) {
    area_ = area;
    held_ = QRegion();
    whole_ = false;
}

void HeldPixels::plan(const std::vector<QRect>& rects, const std::vector<QRect>& painted,
                      std::vector<QRect>& draw, std::vector<QRect>& blank) {
    draw.clear();
    blank.clear();
    // Ragged: everything asked is drawn, as it would be without keeping track (a region of snow's
    // hundreds of rectangles a frame costs more than it saves).
    if (!needsPainted(rects)) {
        for (const QRect& r : rects)
            if (const QRect in = r & area_; !in.isEmpty()) draw.push_back(in);
        return;
    }
    const QRegion asked = kit::regionOf(rects) & area_;
    QRegion paints;
    for (const QRect& r : painted)
        paints += r;
    paints &= asked;
    const QRegion held = whole_ ? QRegion(area_) : held_;
    const QRegion todo = (asked & held) | paints;
    held_ = (held - asked) | paints;
    whole_ = held_.rectCount() > mostRects;
    if (whole_) held_ = QRegion();
    draw.assign(todo.begin(), todo.end());
    const QRegion rest = asked - todo;
    blank.assign(rest.begin(), rest.end());
}

} // namespace desk
