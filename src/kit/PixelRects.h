#pragma once

#include <QRect>
#include <algorithm>

// QRect's tests and sums for rectangles known not to be empty, inlined: the frame asks them for every
// dirty rectangle, flake and group, where QRect's own are library calls that check for empty ones first.
namespace kit::pixelRects {

// Whether the two share a pixel.
[[gnu::always_inline]] inline bool meets(const QRect& a, const QRect& b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// Whether `outer` holds all of `inner`.
[[gnu::always_inline]] inline bool holds(const QRect& outer, const QRect& inner) {
    return outer.left() <= inner.left() && inner.right() <= outer.right() && outer.top() <= inner.top() &&
           inner.bottom() <= outer.bottom();
}

// QRect's &: what the two share (empty when they do not meet).
[[gnu::always_inline]] inline QRect common(const QRect& a, const QRect& b) {
    return QRect(QPoint(std::max(a.left(), b.left()), std::max(a.top(), b.top())),
                 QPoint(std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom())));
}

// QRect's |: the box over both.
[[gnu::always_inline]] inline QRect spanning(const QRect& a, const QRect& b) {
    return QRect(QPoint(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                 QPoint(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

// The pieces of `outer` that `inner` (inside it) leaves: the rows above and below it across the whole
// width, then the columns beside it in its rows.
template <class Rects> void around(const QRect& outer, const QRect& inner, Rects& out) {
    if (outer.top() < inner.top())
        out.emplace_back(outer.left(), outer.top(), outer.width(), inner.top() - outer.top());
    if (inner.bottom() < outer.bottom())
        out.emplace_back(outer.left(), inner.bottom() + 1, outer.width(), outer.bottom() - inner.bottom());
    if (outer.left() < inner.left())
        out.emplace_back(outer.left(), inner.top(), inner.left() - outer.left(), inner.height());
    if (inner.right() < outer.right())
        out.emplace_back(inner.right() + 1, inner.top(), outer.right() - inner.right(), inner.height());
}

} // namespace kit::pixelRects
