#include "world/World.h"

#include "services/Random.h"

#include <algorithm>
#include <cmath>

namespace {

// Display frames hold their left and bottom edges but not their right and top ones, so a point on
// the seam between two displays belongs to exactly one.
bool holds(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

QSizeF extent(const std::vector<World::Screen>& list) {
    double w = 0, h = 0;
    for (const auto& s : list) {
        w = std::max(w, s.frame.right());
        h = std::max(h, s.frame.bottom());
    }
    return {w, h};
}

struct Piece {
    double start, end;
};

// Exact comparisons: Qt's operators for floating-point rectangles and points are fuzzy.
bool same(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool same(const World::WindowEntry& a, const World::WindowEntry& b) {
    return a.layer == b.layer && a.pid == b.pid && a.alpha == b.alpha && a.number == b.number &&
           a.owner == b.owner && a.bounds.has_value() == b.bounds.has_value() &&
           (!a.bounds || same(*a.bounds, *b.bounds));
}

bool same(const World::Screen& a, const World::Screen& b) {
    return same(a.frame, b.frame) && a.floor == b.floor;
}

template <typename T> bool sameList(const std::vector<T>& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const T& x, const T& y) { return same(x, y); });
}

} // namespace

// In scene rectangles y grows upward: QRectF's top() is the lower edge and bottom() the upper one.

void World::configure(QPointF desktopOrigin) {
    origin = desktopOrigin;
    const std::vector<Display> list = displays ? displays() : std::vector<Display>{};
    primaryHeight = list.empty() ? 0 : list.front().frame.height();
    std::vector<Screen> made;
    made.reserve(list.size());
    for (const auto& d : list)
        made.push_back({d.frame.translated(-origin.x(), -origin.y()), d.visibleFrame.top() - origin.y()});
    screens = made;
    if (!made.empty()) {
        size = extent(made);
        floorY = made.front().floor;
    }
}

void World::setScreens(const std::vector<Screen>& list) {
    screens = list;
    if (!list.empty()) floorY = list.front().floor;
    size = extent(list);
}

void World::refresh() {
    if (!windowList) return;
    const std::optional<quint64> version = windowListVersion ? windowListVersion() : std::nullopt;
    if (version && built_ && built_->version == version && sameSetting(*built_)) return;
    auto entries = windowList();
    if (!entries) return;
    if (!built_ || !sameSetting(*built_) || !sameList(built_->entries, *entries)) rebuildLedges(*entries);
    // Read before the list, the version is never newer than it: a change in between is read next time.
    built_ = Basis{std::move(*entries), origin, size, floorY, primaryHeight, screens, ownPid, version};
}

bool World::sameSetting(const Basis& b) const {
    return b.origin.x() == origin.x() && b.origin.y() == origin.y() && b.size.width() == size.width() &&
           b.size.height() == size.height() && b.floorY == floorY && b.primaryHeight == primaryHeight &&
           b.ownPid == ownPid && sameList(b.screens, screens);
}

void World::rebuildLedges(const std::vector<WindowEntry>& entries) {
    std::vector<QRectF> occluders;
    std::vector<Surface> ledges;
    const double fullHeight = primaryHeight > 0 ? primaryHeight : size.height();
    for (const auto& e : entries) {
        if (!e.layer || *e.layer != 0) continue;
        if (e.pid && *e.pid == ownPid) continue;
        if (e.alpha && !(*e.alpha > 0.05)) continue;
        if (!e.bounds) continue;
        const QRectF b = *e.bounds; // y down: top() is the top edge
        if (b.width() < 160 || b.height() < 80) continue;

        const double top = b.top();
        const double y = fullHeight - top - origin.y();
        const Screen display = screen({b.center().x() - origin.x(), y - 1})
                                   .value_or(Screen{QRectF(QPointF(0, 0), size), floorY});
        if (y > display.floor + 50 && y < display.frame.bottom() - 115) {
            std::vector<Piece> pieces{{std::max(b.left(), display.frame.left() + origin.x()),
                                       std::min(b.right(), display.frame.right() + origin.x())}};
            for (const QRectF& r : occluders) {
                if (!(r.top() < top && r.bottom() > top - 50)) continue;
                const double spanStart = r.left() - 6, spanEnd = r.right() + 6;
                std::vector<Piece> cut;
                for (const Piece& p : pieces) {
                    if (spanEnd < p.start || spanStart > p.end) {
                        cut.push_back(p);
                        continue;
                    }
                    if (spanStart > p.start) cut.push_back({p.start, spanStart});
                    if (spanEnd < p.end) cut.push_back({spanEnd, p.end});
                }
                pieces = std::move(cut);
            }
            const int id = e.number.value_or(0);
            const QString owner = e.owner.value_or(QStringLiteral("a"));
            for (const Piece& p : pieces)
                if (p.end - p.start >= 90)
                    ledges.push_back(
                        {y, p.start - origin.x(), p.end - origin.x(), id, b.left() - origin.x(), owner});
        }
        occluders.push_back(b);
    }
    platforms = std::move(ledges);
}

std::optional<World::Screen> World::screen(QPointF p) const {
    for (const auto& s : screens)
        if (holds(s.frame, p)) return s;
    const Screen* best = nullptr;
    double bestDistance = 0;
    for (const auto& s : screens) {
        if (p.x() < s.frame.left() || p.x() > s.frame.right()) continue;
        const double d = std::abs(s.frame.center().y() - p.y());
        if (!best || d < bestDistance) best = &s, bestDistance = d;
    }
    if (best) return *best;
    for (const auto& s : screens) {
        const double d = std::abs(s.frame.center().x() - p.x());
        if (!best || d < bestDistance) best = &s, bestDistance = d;
    }
    if (best) return *best;
    return std::nullopt;
}

QPointF World::ontoScreen(QPointF p, double margin) const {
    for (const auto& s : screens)
        if (holds(s.frame, p)) return p;
    const auto display = screen(p);
    if (!display) return p;
    const QRectF f = display->frame;
    // y up: top() is the bottom edge.
    const double right = std::max(f.left() + margin, f.right() - margin);
    const double top = std::max(f.top(), f.bottom() - margin);
    return {std::clamp(p.x(), f.left() + margin, right), std::clamp(p.y(), f.top(), top)};
}

Surface World::floorSurface(double y) const {
    return {y, 0, size.width(), std::nullopt, 0, QString()};
}

Surface World::below(QPointF p) const {
    const Surface* best = nullptr;
    for (const auto& s : platforms) {
        if (!s.id || p.x() < s.minX || p.x() > s.maxX || !(s.y < p.y() + 1)) continue;
        if (!best || s.y > best->y) best = &s;
    }
    if (best) return *best;
    const auto display = screen({p.x(), p.y() + 1});
    return floorSurface(display ? display->floor : floorY);
}

std::optional<Surface> World::hold(int id, double x) const {
    for (const auto& s : platforms)
        if (s.id == id && s.minX - 4 <= x && x <= s.maxX + 4) return s;
    return std::nullopt;
}

std::optional<Surface> World::somewhereToClimb(std::optional<int> notId) const {
    std::vector<const Surface*> choices;
    for (const auto& s : platforms)
        if (s.maxX - s.minX > 130 && !(notId && s.id == notId)) choices.push_back(&s);
    if (choices.empty()) return std::nullopt;
    return *choices[Random::shared().index(static_cast<int>(choices.size()))];
}
