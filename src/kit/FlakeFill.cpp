#include "kit/FlakeFill.h"

#include "kit/FadedBlit.h"
#include "kit/PixelRects.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>

namespace kit {

namespace {

// The premultiplied pixel a painter fills with for a colour at each of its opacity levels, asked of a
// painter once per colour and level: the very colour its fills blend, whatever its arithmetic.
class Shades {
public:
    using Levels = std::array<qint64, 257>; // -1: not asked yet

    static Shades& shared() {
        static Shades shades;
        return shades;
    }

    // Valid while `mutex` is held.
    Levels& of(QRgb colour) {
        auto it = levels_.find(colour);
        if (it != levels_.end()) return it->second;
        if (levels_.size() > 64) levels_.clear();
        Levels fresh;
        fresh.fill(-1);
        return levels_.emplace(colour, fresh).first->second;
    }

    static quint32 at(Levels& levels, QRgb colour, int level) {
        qint64& known = levels[size_t(level)];
        if (known < 0) {
            QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
            pixel.fill(Qt::transparent);
            QPainter painter(&pixel);
            painter.setOpacity(level / 256.0);
            painter.fillRect(QRect(0, 0, 1, 1), QColor::fromRgba(colour));
            painter.end();
            known = pixel.pixel(0, 0);
        }
        return quint32(known);
    }

    std::mutex mutex;

private:
    std::unordered_map<QRgb, Levels> levels_;
};

using pixelRects::common;
using pixelRects::spanning;

} // namespace

FlakeFill::FlakeFill(const FlakesNode& node, const QTransform& transform, double alpha, const QRect& view) {
    const QTransform::TransformationType type = transform.type();
    exact_ = type <= QTransform::TxScale;
    squares_.reserve(node.flakes().size());
    const QRgb colour = node.colour.rgba();
    auto& shades = Shades::shared();
    std::lock_guard lock(shades.mutex);
    auto& levels = shades.of(colour);
    const double m11 = transform.m11(), m12 = transform.m12(), m21 = transform.m21(), m22 = transform.m22();
    const double dx = transform.dx(), dy = transform.dy();
    quint64 lastId = 0;
    for (const FlakesNode::Flake& f : node.flakes()) {
        const double a = alpha * f.alpha;
        if (f.side <= 0 || a <= 0) continue;
        const double half = f.side / 2;
        const QRectF local(f.centre.x() - half, f.centre.y() - half, f.side, f.side);
        QRect pixels;
        if (exact_) {
            // Placed as a sprite of that size at the centre would be (its transform, then its corners),
            // then the painter's whole pixels for a fill without antialiasing: each edge rounded. The
            // corners are worked out here as QTransform::mapRect() does for a transform that at most
            // scales (one that nearly only moves, it moves), without a transform made a square.
            const double cx = f.centre.x(), cy = f.centre.y();
            const double atX = cx * m11 + cy * m21 + dx, atY = cx * m12 + cy * m22 + dy;
            double x = -half + atX, y = -half + atY, w = f.side, h = f.side;
            if (type == QTransform::TxScale) {
                x = m11 * -half + atX;
                y = m22 * -half + atY;
                w = m11 * f.side;
                h = m22 * f.side;
                if (w < 0) {
                    w = -w;
                    x -= w;
                }
                if (h < 0) {
                    h = -h;
                    y -= h;
                }
            }
            const int left = qRound(x), top = qRound(y);
            pixels = common(QRect(left, top, qRound(x + w) - left, qRound(y + h) - top), view);
        } else {
            pixels = transform.mapRect(local).toAlignedRect().adjusted(-1, -1, 1, 1) & view;
        }
        if (pixels.isEmpty()) continue;
        if (!squares_.empty() && f.id <= lastId) ascending_ = false;
        lastId = f.id;
        squares_.push_back({f.id, pixels, a, local, Shades::at(levels, colour, fadedBlit::level(a))});
        bounds_ = bounds_.isNull() ? pixels : spanning(bounds_, pixels);
    }
    if (bounds_.isEmpty()) return;
    const int bands = (bounds_.height() + bandHeight - 1) / bandHeight;
    bandStart_.assign(size_t(bands) + 1, 0);
    const int top = bounds_.top();
    for (const Square& s : squares_)
        for (int b = (s.pixels.top() - top) / bandHeight; b <= (s.pixels.bottom() - top) / bandHeight; ++b)
            ++bandStart_[size_t(b) + 1];
    for (int b = 0; b < bands; ++b)
        bandStart_[size_t(b) + 1] += bandStart_[size_t(b)];
    bandSquares_.resize(size_t(bandStart_.back()));
    std::vector<int> filled(bandStart_.begin(), bandStart_.end() - 1);
    for (size_t i = 0; i < squares_.size(); ++i) {
        const QRect& p = squares_[i].pixels;
        for (int b = (p.top() - top) / bandHeight; b <= (p.bottom() - top) / bandHeight; ++b)
            bandSquares_[size_t(filled[size_t(b)]++)] = int(i);
    }
}

void FlakeFill::near(const QRect& clip, std::vector<int>& out) const {
    out.clear();
    const QRect area = clip.isNull() ? bounds_ : clip & bounds_;
    if (area.isEmpty()) return;
    const int first = (area.top() - bounds_.top()) / bandHeight;
    const int last = (area.bottom() - bounds_.top()) / bandHeight;
    out.assign(bandSquares_.begin() + bandStart_[size_t(first)],
               bandSquares_.begin() + bandStart_[size_t(last) + 1]);
    if (first != last) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
}

QRect FlakeFill::boxIn(const QRect& area) const {
    const QRect inside = common(area, bounds_);
    if (bounds_.isEmpty() || inside.isEmpty()) return {};
    QRect box;
    const int first = (inside.top() - bounds_.top()) / bandHeight;
    const int last = (inside.bottom() - bounds_.top()) / bandHeight;
    // A square in two bands counts twice: the box stays the same.
    for (int k = bandStart_[size_t(first)]; k < bandStart_[size_t(last) + 1]; ++k) {
        const QRect part = common(squares_[size_t(bandSquares_[size_t(k)])].pixels, inside);
        if (!part.isEmpty()) box = box.isNull() ? part : spanning(box, part);
    }
    return box;
}

void FlakeFill::changes(const FlakeFill* before, const FlakeFill* after,
                        const std::function<void(const QRect&, const QRect&)>& changed) {
    static const std::vector<Square> none;
    const auto& was = before ? before->squares_ : none;
    const auto& now = after ? after->squares_ : none;
    if ((before && !before->ascending_) || (after && !after->ascending_)) {
        // Not comparable square by square: all of both.
        changed(before ? before->bounds_ : QRect(), after ? after->bounds_ : QRect());
        return;
    }
    size_t i = 0, j = 0;
    while (i < was.size() || j < now.size()) {
        if (j >= now.size() || (i < was.size() && was[i].id < now[j].id)) {
            changed(was[i++].pixels, QRect()); // gone
        } else if (i >= was.size() || now[j].id < was[i].id) {
            changed(QRect(), now[j++].pixels); // new
        } else {
            if (was[i].pixels != now[j].pixels || was[i].alpha != now[j].alpha)
                changed(was[i].pixels, now[j].pixels);
            ++i;
            ++j;
        }
    }
}

bool FlakeFill::draw(QImage& target, const QRect& clip, QPoint origin) const {
    if (!exact_ || target.format() != QImage::Format_ARGB32_Premultiplied) return false;
    // Called for every dirty rectangle the snow meets: kept to plain sums on whole numbers, in view pixels.
    const int left = std::max({clip.left(), bounds_.left(), origin.x()});
    const int right = std::min({clip.right(), bounds_.right(), origin.x() + target.width() - 1});
    const int top = std::max({clip.top(), bounds_.top(), origin.y()});
    const int bottom = std::min({clip.bottom(), bounds_.bottom(), origin.y() + target.height() - 1});
    if (left > right || top > bottom) return true;
    // Where a painter on `target` draws: no detaching copy (bits() would make one while it is shared).
    const qsizetype stride = target.bytesPerLine();
    uchar* const bits = const_cast<uchar*>(target.constBits());
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<quint32*>(bits + stride * (y - origin.y())) + (x - origin.x());
    };
    const auto fill = [&](const Square& s) {
        const int x0 = std::max(left, s.pixels.left()), x1 = std::min(right, s.pixels.right());
        const int y0 = std::max(top, s.pixels.top()), y1 = std::min(bottom, s.pixels.bottom());
        const quint32 shade = s.shade;
        if (x0 > x1 || y0 > y1 || shade == 0) return;
        const int n = x1 - x0 + 1;
        const quint32 keep = 255 - (shade >> 24);
        for (int y = y0; y <= y1; ++y) {
            auto* out = pixel(x0, y);
            if (keep == 0) {
                std::fill_n(out, n, shade);
                continue;
            }
            for (int x = 0; x < n; ++x)
                out[x] = out[x] == 0 ? shade : shade + fadedBlit::byteMul(out[x], keep);
        }
    };
    const int first = (top - bounds_.top()) / bandHeight, last = (bottom - bounds_.top()) / bandHeight;
    if (first == last) {
        for (int k = bandStart_[size_t(first)]; k < bandStart_[size_t(first) + 1]; ++k)
            fill(squares_[size_t(bandSquares_[size_t(k)])]);
        return true;
    }
    if (last == first + 1) {
        // Two bands (a flake's step across a band's edge, usually): their lists, each in draw order,
        // walked together, a square in both filled once.
        const int* a = bandSquares_.data() + bandStart_[size_t(first)];
        const int* const aEnd = bandSquares_.data() + bandStart_[size_t(first) + 1];
        const int* b = aEnd;
        const int* const bEnd = bandSquares_.data() + bandStart_[size_t(last) + 1];
        while (a != aEnd || b != bEnd) {
            int index;
            if (b == bEnd || (a != aEnd && *a <= *b)) {
                index = *a++;
                if (b != bEnd && *b == index) ++b;
            } else {
                index = *b++;
            }
            fill(squares_[size_t(index)]);
        }
        return true;
    }
    thread_local std::vector<int> near;
    this->near(QRect(QPoint(left, top), QPoint(right, bottom)), near);
    for (int index : near)
        fill(squares_[size_t(index)]);
    return true;
}

void FlakeFill::paint(QPainter& painter, const QTransform& base, const QTransform& transform, QColor colour,
                      const QRect& clip) const {
    thread_local std::vector<int> near;
    this->near(clip, near);
    if (near.empty()) return;
    painter.save();
    painter.setWorldTransform(base);
    if (!clip.isNull()) painter.setClipRect(clip, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (!exact_) painter.setWorldTransform(transform * base);
    for (int index : near) {
        const Square& s = squares_[size_t(index)];
        painter.setOpacity(s.alpha);
        if (exact_)
            painter.fillRect(s.pixels, colour);
        else
            painter.fillRect(s.local, colour);
    }
    painter.restore();
}

} // namespace kit
