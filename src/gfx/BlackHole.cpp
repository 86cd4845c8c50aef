#include "gfx/BlackHole.h"

#include "kit/Action.h"
#include "kit/PaintNode.h"
#include "kit/ShapeNode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace BlackHole {

namespace {

double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

// Steps of 1/n, like the sprites' few flat colours.
double quantised(double v, int n) {
    return std::floor(v * n + 0.5) / n;
}

int byte(double v) {
    return std::clamp(int(v * 255 + 0.5), 0, 255);
}

// sin from a table with linear steps between entries: within 5e-6 of the real thing, far below the
// swirl's colour steps of 1/5, and several times cheaper per cell.
double fastSin(double x) {
    constexpr int n = 1024;
    static const std::array<double, n + 1> table = [] {
        std::array<double, n + 1> t{};
        for (int i = 0; i <= n; ++i)
            t[i] = std::sin(2 * std::numbers::pi * i / n);
        return t;
    }();
    double turns = x / (2 * std::numbers::pi);
    turns -= std::floor(turns);
    const double at = turns * n;
    const int i = std::min(int(at), n - 1);
    return table[i] + (table[i + 1] - table[i]) * (at - i);
}

// The centre of cell `i` of a grid of `cells` per half, in -1..1; rows count down from the top.
double cellX(int i, int cells) {
    return (i - cells + 0.5) / cells;
}
double cellY(int j, int cells) {
    return (cells - j - 0.5) / cells;
}

// The swirl over one layer's grid. What does not depend on time is worked out once per cell; cells
// that can never show (outside the ring, or the far half of the front piece) are left out.
class DiscProgram {
public:
    explicit DiscProgram(const Disc& u)
        : u_(u) {
        const int w = 2 * u.cells.width(), h = 2 * u.cells.height();
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const double x = cellX(i, u.cells.width()), y = cellY(j, u.cells.height());
                const double show = (u.front && y > 0) ? 0 : 1;
                const double r = std::hypot(x, y);
                const double body = smoothstep(u.out, u.out - 0.25, r) * smoothstep(u.in, u.in + 0.06, r);
                // Alpha is at most body·show; below half a step it always rounds to nothing.
                if (quantised(body * show, 5) <= 0) continue;
                const double heat = smoothstep(u.out, u.in, r);
                cells_.push_back(
                    Cell{j * w + i, std::atan2(y, x) + 1.8 / (r + 0.2), 12 * r, body, heat * heat});
            }
        for (int a = 0; a <= 5; ++a) {
            const double alpha = a / 5.0 * u.gain;
            for (int k = 0; k <= 5; ++k)
                steps_[a][k] = byte(k / 5.0 * alpha);
            steps_[a][6] = byte(alpha);
        }
    }

    void paint(QImage& picture, double t) const {
        auto* pixels = reinterpret_cast<QRgb*>(picture.bits());
        const double turn = t * u_.speed, wave = 2 * t;
        for (const Cell& c : cells_) {
            const double swirl = c.swirl - turn;
            const double bands = 0.5 + 0.5 * fastSin(3 * swirl + 1.2 * fastSin(c.ring - wave));
            // Everything below is ≥ 0, so the steps of 1/5 round by truncation.
            const int alpha = int(c.body * (0.25 + 0.75 * bands) * 5 + 0.5);
            if (alpha <= 0) continue;
            const double hot = c.heat2 * (0.4 + 0.6 * bands);
            const int red = int(mix(mix(0.36, 0.80, bands), 1.00, hot) * 5 + 0.5);
            const int green = int(mix(mix(0.20, 0.50, bands), 0.84, hot) * 5 + 0.5);
            const int blue = int(mix(mix(0.72, 1.00, bands), 0.50, hot) * 5 + 0.5);
            const auto& row = steps_[alpha];
            pixels[c.index] = qRgba(row[red], row[green], row[blue], row[6]);
        }
    }

private:
    struct Cell {
        int index;    // in the picture
        double swirl; // the angle plus the winding, before time turns it
        double ring;  // 12·r
        double body;  // the ring's soft edges
        double heat2; // heat squared
    };
    Disc u_;
    std::vector<Cell> cells_;
    // steps_[alpha step][colour step]: the premultiplied byte; entry 6 is the alpha byte itself.
    std::array<std::array<int, 7>, 6> steps_{};
};

// The swirl's picture for one time at a time, shared by the layers that show the same program.
class DiscFrames {
public:
    explicit DiscFrames(const Disc& u)
        : program_(u)
        , size_(2 * u.cells.width(), 2 * u.cells.height()) {}

    const QImage& at(double seconds) {
        if (seconds != time_ || frame_.isNull()) {
            frame_ = QImage(size_, QImage::Format_ARGB32_Premultiplied);
            frame_.fill(Qt::transparent);
            program_.paint(frame_, seconds);
            time_ = seconds;
        }
        return frame_;
    }
    QSize size() const { return size_; }

private:
    DiscProgram program_;
    QSize size_;
    QImage frame_;
    double time_ = 0;
};

// A layer painted by the swirl, repainting only when a cell's flat colour changed. The front piece is
// the back disc's near half: it copies those rows of the same frames instead of working them out again.
kit::Node::Ptr discLayer(const std::shared_ptr<DiscFrames>& frames, bool nearHalf, QSizeF size, double z,
                         bool additive) {
    auto last = std::make_shared<QImage>();
    auto layer =
        kit::PaintNode::make(frames->size(), size, [frames, nearHalf, last](QImage& picture, double seconds) {
            const QImage& frame = frames->at(seconds);
            const int from = nearHalf ? frame.height() / 2 : 0;
            for (int y = from; y < frame.height(); ++y)
                std::memcpy(picture.scanLine(y), frame.constScanLine(y), size_t(frame.bytesPerLine()));
            if (picture == *last) return false;
            *last = picture;
            return true;
        });
    layer->zPosition = z;
    if (additive) layer->blendMode = kit::BlendMode::add;
    return layer;
}

} // namespace

Disc backDisc(bool additive) {
    return Disc{QSize(64, 19), 0.2, 0.98, 1.4, false, additive ? 0.6 : 0.95};
}

Disc innerDisc(bool additive) {
    return Disc{QSize(34, 34), 0.34, 0.72, 2.2, false, additive ? 0.5 : 0.85};
}

Disc frontDisc(bool additive) {
    Disc d = backDisc(additive);
    d.front = true;
    return d;
}

QImage disc(const Disc& uniforms, double seconds) {
    QImage picture(2 * uniforms.cells.width(), 2 * uniforms.cells.height(),
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    DiscProgram(uniforms).paint(picture, seconds);
    return picture;
}

QImage dim() {
    static const QImage picture = [] {
        constexpr int cells = 30;
        QImage out(2 * cells, 2 * cells, QImage::Format_ARGB32_Premultiplied);
        for (int j = 0; j < out.height(); ++j)
            for (int i = 0; i < out.width(); ++i) {
                const double r = std::hypot(cellX(i, cells), cellY(j, cells));
                const double a = quantised(0.62 * smoothstep(1.0, 0.12, r), 7);
                out.setPixel(i, j, qRgba(0, 0, 0, byte(a)));
            }
        return out;
    }();
    return picture;
}

kit::Node::Ptr proposed(double radius, bool additive) {
    const double r = radius;
    auto node = kit::Node::make();

    // The halo never changes: painted once, then kept.
    auto dimming = kit::PaintNode::make(QSize(60, 60), QSizeF(6 * r, 6 * r),
                                        [painted = false](QImage& picture, double) mutable {
                                            if (painted) return false;
                                            painted = true;
                                            picture = dim();
                                            return true;
                                        });
    dimming->zPosition = -3;
    node->addChild(dimming);

    // The front piece is the back disc with its far half left out: one program serves both.
    auto back = std::make_shared<DiscFrames>(backDisc(additive));
    node->addChild(discLayer(back, false, QSizeF(3.8 * r, 1.14 * r), -2, additive));
    node->addChild(discLayer(std::make_shared<DiscFrames>(innerDisc(additive)), false, QSizeF(2 * r, 2 * r),
                             -1, additive));

    // The rim: a dark well with a warm edge, and a soft glow just outside the edge.
    const QColor edge = QColor::fromRgbF(1, 0.93, 0.8, 0.9);
    auto glow = kit::ShapeNode::circle(0.345 * r);
    glow->fillColour = Qt::transparent;
    glow->strokeColour = QColor::fromRgbF(1, 0.93, 0.8, 0.3);
    glow->lineWidth = 2 + 2 * 2;
    glow->zPosition = 0;
    node->addChild(glow);
    auto rim = kit::ShapeNode::circle(0.345 * r);
    rim->fillColour = QColor::fromRgbF(0.03, 0.02, 0.06, 1);
    rim->strokeColour = edge;
    rim->lineWidth = 2;
    rim->zPosition = 0;
    node->addChild(rim);

    node->addChild(discLayer(back, true, QSizeF(3.8 * r, 1.14 * r), 1, additive));

    using kit::Action;
    node->run(
        Action::repeatForever(Action::sequence({Action::scaleTo(1.04, 1.3), Action::scaleTo(0.97, 1.3)})));
    return node;
}

void open(kit::Node& node, kit::Scene& scene) {
    using kit::Action;
    node.removeAction(sizeKey);
    node.hidden = false;
    node.alpha = 1;
    node.setScale(0.01);
    node.run(Action::sequence({Action::scaleTo(1.18, 0.32).easeOut(), Action::scaleTo(0.94, 0.14),
                               Action::scaleTo(1, 0.12)}),
             sizeKey);
    shockwave(scene, node.position, 1);
}

void pulse(kit::Node& node, kit::Scene& scene) {
    using kit::Action;
    node.run(Action::sequence({Action::scaleTo(1.14, 0.07), Action::scaleTo(1, 0.16)}), sizeKey);
    shockwave(scene, node.position, 0.7);
}

void close(kit::Node& node, kit::Scene& scene, bool remove) {
    using kit::Action;
    node.removeAction(sizeKey);
    (void)scene; // the ring goes to whatever scene holds the node when it shuts
    std::weak_ptr<kit::Node> weakNode = node.weak_from_this();
    node.run(Action::sequence({Action::scaleTo(1.15, 0.14), Action::scaleTo(0.01, 0.3).easeIn(),
                               Action::run([weakNode, remove] {
                                   auto n = weakNode.lock();
                                   if (!n) return;
                                   if (kit::Scene* s = n->scene()) shockwave(*s, n->position, 0.5);
                                   n->hidden = true;
                                   if (remove) n->removeFromParent();
                               })}),
             sizeKey);
}

void shockwave(kit::Scene& scene, QPointF at, double size) {
    using kit::Action;
    auto ring = kit::ShapeNode::circle(30 * size);
    ring->fillColour = Qt::transparent;
    ring->strokeColour = QColor::fromRgbF(1, 0.9, 0.75, 1);
    ring->lineWidth = 4;
    ring->zPosition = 6;
    ring->blendMode = kit::BlendMode::add;
    ring->position = at;
    scene.addChild(ring);
    ring->run(Action::sequence(
        {Action::group({Action::scaleTo(6, 0.5), Action::fadeOut(0.5)}), Action::removeFromParent()}));
}

} // namespace BlackHole
