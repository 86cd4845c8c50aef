#pragma once

#include <QRect>
#include <QSize>
#include <QtGlobal>
#include <optional>
#include <span>
#include <vector>

namespace desk {

// Space a panel reserves along the edges of the whole X screen (the root window), in device pixels.
// Each band runs from its start to its end coordinate, both inclusive.
struct Strut {
    qint64 left = 0, right = 0, top = 0, bottom = 0;
    qint64 leftStartY = 0, leftEndY = -1, rightStartY = 0, rightEndY = -1;
    qint64 topStartX = 0, topEndX = -1, bottomStartX = 0, bottomEndX = -1;

    // From the twelve numbers of a partial strut; nothing for any other count.
    static std::optional<Strut> fromPartial(std::span<const quint32> values);
    // From the four numbers of an old-style strut (nothing for any other count), whose bands run along the
    // whole edge.
    static std::optional<Strut> fromFull(std::span<const quint32> values, QSize root);
};

// The part of one display (device pixels, root coordinates) left over by the panels' struts. Struts
// count from the edges of the whole root, so a bottom panel only moves the bottom of the display
// whose x range it overlaps and whose height its band top falls inside. A band swallowing the whole
// display is nonsense and ignored.
QRect workAreaOf(const QRect& screen, QSize root, const std::vector<Strut>& struts);

} // namespace desk
