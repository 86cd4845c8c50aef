#include "desk/Strut.h"

#include <algorithm>

namespace desk {

std::optional<Strut> Strut::fromPartial(std::span<const quint32> v) {
    if (v.size() != 12) return std::nullopt;
    Strut s;
    s.left = v[0], s.right = v[1], s.top = v[2], s.bottom = v[3];
    s.leftStartY = v[4], s.leftEndY = v[5], s.rightStartY = v[6], s.rightEndY = v[7];
    s.topStartX = v[8], s.topEndX = v[9], s.bottomStartX = v[10], s.bottomEndX = v[11];
    return s;
}

std::optional<Strut> Strut::fromFull(std::span<const quint32> v, QSize root) {
    if (v.size() != 4) return std::nullopt;
    Strut s;
    s.left = v[0], s.right = v[1], s.top = v[2], s.bottom = v[3];
    s.leftStartY = s.rightStartY = 0;
    s.leftEndY = s.rightEndY = root.height() - 1;
    s.topStartX = s.bottomStartX = 0;
    s.topEndX = s.bottomEndX = root.width() - 1;
    return s;
}

QRect workAreaOf(const QRect& screen, QSize root, const std::vector<Strut>& struts) {
    const qint64 sx = screen.x(), sy = screen.y();
    const qint64 sr = sx + screen.width(), sb = sy + screen.height(); // exclusive
    qint64 left = sx, top = sy, right = sr, bottom = sb;
    auto spans = [](qint64 start, qint64 end, qint64 lo, qint64 hi) { return start < hi && end >= lo; };
    auto inside = [](qint64 edge, qint64 lo, qint64 hi) { return edge > lo && edge < hi; };
    for (const Strut& s : struts) {
        if (s.bottom > 0 && spans(s.bottomStartX, s.bottomEndX, sx, sr)) {
            const qint64 edge = root.height() - s.bottom;
            if (inside(edge, sy, sb)) bottom = std::min(bottom, edge);
        }
        if (s.top > 0 && spans(s.topStartX, s.topEndX, sx, sr) && inside(s.top, sy, sb))
            top = std::max(top, s.top);
        if (s.left > 0 && spans(s.leftStartY, s.leftEndY, sy, sb) && inside(s.left, sx, sr))
            left = std::max(left, s.left);
        if (s.right > 0 && spans(s.rightStartY, s.rightEndY, sy, sb)) {
            const qint64 edge = root.width() - s.right;
            if (inside(edge, sx, sr)) right = std::min(right, edge);
        }
    }
    if (left >= right || top >= bottom) return screen;
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

} // namespace desk
