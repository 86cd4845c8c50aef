#include "kit/Renderer.h"

#include "kit/LabelNode.h"
#include "kit/Scene.h"
#include "kit/ShapeNode.h"
#include "kit/SpriteNode.h"

#include <QPen>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace kit {

namespace {

enum class ItemType { background, texture, colourRect, shape, label };

// Textures blended toward a colour, made once per texture, colour and factor.
class TintCache {
public:
    static TintCache& shared() {
        static TintCache cache;
        return cache;
    }

    QImage tinted(const TexturePtr& texture, QColor colour, double factor) {
        Key key{texture.get(), colour.rgba(), factor};
        std::lock_guard lock(mutex_);
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            if (it->second.source.lock() == texture) return it->second.image;
            entries_.erase(it); // a new texture at a dead one's address
        }
        if (entries_.size() > 512) entries_.clear();
        QImage image = make(texture->image(), colour, factor);
        entries_.emplace(key, Entry{texture, image});
        return image;
    }

private:
    struct Key {
        const Texture* texture;
        QRgb colour;
        double factor;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            size_t h = std::hash<const void*>()(k.texture);
            h ^= std::hash<unsigned>()(k.colour) + 0x9e3779b9 + (h << 6) + (h >> 2);
            h ^= std::hash<double>()(k.factor) + 0x9e3779b9 + (h << 6) + (h >> 2);
            return h;
        }
    };
    struct Entry {
        std::weak_ptr<const Texture> source;
        QImage image;
    };

    static QImage make(const QImage& source, QColor colour, double factor) {
        QImage out = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const double f = std::clamp(factor, 0.0, 1.0);
        const double cr = colour.redF(), cg = colour.greenF(), cb = colour.blueF();
        for (int y = 0; y < out.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x) {
                const QRgb p = line[x];
                const int a = qAlpha(p);
                if (a == 0) continue;
                // Premultiplied: the target colour is scaled by the pixel's own alpha.
                auto mix = [&](int channel, double target) {
                    return std::clamp(int(std::lround(channel + (target * a - channel) * f)), 0, a);
                };
                line[x] = qRgba(mix(qRed(p), cr), mix(qGreen(p), cg), mix(qBlue(p), cb), a);
            }
        }
        return out;
    }

    std::mutex mutex_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
};

// Maps y-up local coordinates of a label to y-down text coordinates.
const QTransform kFlip(1, 0, 0, -1, 0, 0);

// Image pixels (y down) onto a sprite rectangle (y up).
QTransform imageToRect(const QRectF& r, const QImage& image) {
    return QTransform(r.width() / image.width(), 0, 0, -r.height() / image.height(), r.left(), r.bottom());
}

bool whole(double v, double& out) {
    out = std::round(v);
    return std::abs(v - out) < 1e-6;
}

// Pictures enlarged (and mirrored) by whole factors. A plain blit of one of these costs a fraction of
// a scaled draw, and pixel art at an integer scale is the common case.
class ScaledCache {
public:
    QImage get(const QImage& image, int sx, int sy) {
        Key key{image.cacheKey(), sx, sy};
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            it->second.used = frame_;
            return it->second.image;
        }
        QImage scaled = (std::abs(sx) == 1 && std::abs(sy) == 1)
                            ? image
                            : image.scaled(image.width() * std::abs(sx), image.height() * std::abs(sy),
                                           Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (sx < 0 || sy < 0) scaled = scaled.mirrored(sx < 0, sy < 0);
        entries_.emplace(key, Entry{scaled, image, frame_});
        return scaled;
    }
    // Drops pictures no frame has asked for lately.
    void endFrame() {
        ++frame_;
        if (entries_.size() <= 64) return;
        std::erase_if(entries_, [this](const auto& e) { return e.second.used + 2 < frame_; });
    }

private:
    struct Key {
        qint64 image;
        int sx, sy;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<qint64>()(k.image) ^
                   (std::hash<int>()(k.sx) * 31 + std::hash<int>()(k.sy) * 131);
        }
    };
    struct Entry {
        QImage image;
        QImage source; // keeps the cache key from being reused while the entry lives
        quint64 used;
    };
    std::unordered_map<Key, Entry, KeyHash> entries_;
    quint64 frame_ = 0;
};

} // namespace

struct DrawItem {
    const Node* node = nullptr;
    ItemType type = ItemType::background;
    QTransform transform; // item space -> view pixels
    QRect bounds;         // view pixels, whole, with a margin
    double z = 0;
    int sequence = 0; // tree order
    double alpha = 1;
    QRectF rect; // sprite rectangle (item space)
    TexturePtr texture;
    QImage image; // what a textured sprite draws (the tinted copy when blended)
    QImage blit;  // the image already scaled to whole device pixels, when the sprite is axis-aligned
    QPoint blitAt;
    QColor colour;
    double blend = 0;
    QPainterPath path;
    QColor stroke;
    double lineWidth = 0;
    bool antialiased = false;
    QFont font;
    QStringList lines;
    std::vector<QPointF> origins;
    int matched = -1; // index of the same node's item in the previous list

    bool sameLook(const DrawItem& o) const {
        if (type != o.type || bounds != o.bounds || alpha != o.alpha || transform != o.transform)
            return false;
        switch (type) {
        case ItemType::background:
            return colour == o.colour;
        case ItemType::texture:
            return texture == o.texture && rect == o.rect && colour == o.colour && blend == o.blend;
        case ItemType::colourRect:
            return rect == o.rect && colour == o.colour;
        case ItemType::shape:
            return colour == o.colour && stroke == o.stroke && lineWidth == o.lineWidth &&
                   antialiased == o.antialiased && path == o.path;
        case ItemType::label:
            return colour == o.colour && font == o.font && lines == o.lines && origins == o.origins;
        }
        return false;
    }
};

class DisplayList {
public:
    std::vector<DrawItem> items;    // tree order
    std::vector<int> order;         // draw order: indices into items
    std::vector<DrawItem> previous; // the list before the last update
    std::vector<std::pair<const Node*, int>> byNode, previousByNode;
    std::vector<QRect> dirty;
    int sequence = 0;
    QRect view;
    QTransform viewTransform;
    ScaledCache scaled;

    // Axis-aligned sprites on whole pixels at whole scales are drawn from an enlarged copy.
    void prepareBlit(DrawItem& item) {
        const QTransform full = imageToRect(item.rect, item.image) * item.transform;
        if (full.m12() != 0 || full.m21() != 0 || full.isRotating()) return;
        double sx, sy, dx, dy;
        if (!whole(full.m11(), sx) || !whole(full.m22(), sy) || !whole(full.dx(), dx) ||
            !whole(full.dy(), dy))
            return;
        if (sx == 0 || sy == 0 || std::abs(sx) > 16 || std::abs(sy) > 16) return;
        item.blit = scaled.get(item.image, int(sx), int(sy));
        const QRect placed = full.mapRect(QRectF(0, 0, item.image.width(), item.image.height())).toRect();
        item.blitAt = placed.topLeft();
    }

    void add(DrawItem&& item, const QRectF& itemRect) {
        item.bounds = item.transform.mapRect(itemRect).toAlignedRect().adjusted(-1, -1, 1, 1) & view;
        if (item.bounds.isEmpty()) return;
        item.sequence = sequence++;
        items.push_back(std::move(item));
    }

    void collect(const Node& node, const QTransform& transform, double alpha, double z) {
        if (node.hidden) return;
        alpha *= node.alpha;
        if (alpha <= 0) return;
        z += node.zPosition;
        draw(node, transform, alpha, z);
        for (const auto& child : node.children())
            collect(*child, child->localTransform() * transform, alpha, z);
    }

    void draw(const Node& node, const QTransform& transform, double alpha, double z) {
        DrawItem item;
        item.node = &node;
        item.transform = transform;
        item.alpha = alpha;
        item.z = z;
        if (auto* sprite = dynamic_cast<const SpriteNode*>(&node)) {
            const QRectF rect = sprite->localRect();
            if (rect.isEmpty()) return;
            item.rect = rect;
            item.colour = sprite->colour;
            if (sprite->texture && !sprite->texture->isEmpty()) {
                item.type = ItemType::texture;
                item.texture = sprite->texture;
                item.blend = std::clamp(sprite->colourBlendFactor, 0.0, 1.0);
                item.image = item.blend > 0
                                 ? TintCache::shared().tinted(sprite->texture, sprite->colour, item.blend)
                                 : sprite->texture->image();
                prepareBlit(item);
            } else {
                if (sprite->texture && sprite->texture->isEmpty()) return; // an empty picture draws nothing
                if (sprite->colour.alpha() == 0) return;
                item.type = ItemType::colourRect;
            }
            add(std::move(item), rect);
        } else if (auto* shape = dynamic_cast<const ShapeNode*>(&node)) {
            if (shape->path.isEmpty()) return;
            const bool stroked = shape->lineWidth > 0 && shape->strokeColour.alpha() > 0;
            if (!stroked && shape->fillColour.alpha() == 0) return;
            item.type = ItemType::shape;
            item.path = shape->path;
            item.colour = shape->fillColour;
            item.stroke = stroked ? shape->strokeColour : QColor(Qt::transparent);
            item.lineWidth = stroked ? shape->lineWidth : 0;
            item.antialiased = shape->antialiased;
            QRectF r = shape->path.boundingRect();
            const double half = item.lineWidth / 2;
            add(std::move(item), r.adjusted(-half, -half, half, half));
        } else if (auto* label = dynamic_cast<const LabelNode*>(&node)) {
            if (label->text.isEmpty() || label->fontColour.alpha() == 0) return;
            const auto& layout = label->layout();
            item.type = ItemType::label;
            item.colour = label->fontColour;
            item.font = layout.font;
            item.lines = layout.lines;
            item.origins = layout.origins;
            // Glyphs may reach past the measured box (overhangs, accents).
            const double pad = std::max(2.0, label->fontSize * 0.25);
            add(std::move(item), layout.box.adjusted(-pad, -pad, pad, pad));
        }
    }

    void build(const Node& root) {
        previous.swap(items);
        previousByNode.swap(byNode);
        items.clear();
        byNode.clear();
        sequence = 0;
        if (auto* scene = dynamic_cast<const Scene*>(&root); scene && scene->backgroundColour.alpha() > 0) {
            DrawItem bg;
            bg.node = &root;
            bg.type = ItemType::background;
            bg.colour = scene->backgroundColour;
            bg.z = -std::numeric_limits<double>::infinity();
            bg.bounds = view;
            bg.sequence = sequence++;
            items.push_back(std::move(bg));
        }
        // The root's own transform is not applied; its alpha and hidden still are.
        if (!root.hidden && root.alpha > 0) {
            const double alpha = root.alpha;
            const double z = root.zPosition;
            draw(root, viewTransform, alpha, z);
            for (const auto& child : root.children())
                collect(*child, child->localTransform() * viewTransform, alpha, z);
        }
        order.resize(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(), [this](int a, int b) {
            const DrawItem& x = items[a];
            const DrawItem& y = items[b];
            return x.z != y.z ? x.z < y.z : x.sequence < y.sequence;
        });
        for (size_t i = 0; i < items.size(); ++i) {
            // A node draws at most one item, but the background shares the root's identity.
            const Node* key = items[i].type == ItemType::background ? nullptr : items[i].node;
            byNode.emplace_back(key, int(i));
        }
        std::sort(byNode.begin(), byNode.end());
    }

    // Pixels that differ between the previous list and this one.
    QRegion diff() {
        dirty.clear();
        size_t i = 0, j = 0;
        while (i < byNode.size() || j < previousByNode.size()) {
            if (j >= previousByNode.size() ||
                (i < byNode.size() && byNode[i].first < previousByNode[j].first)) {
                dirty.push_back(items[byNode[i].second].bounds); // appeared
                ++i;
            } else if (i >= byNode.size() || previousByNode[j].first < byNode[i].first) {
                dirty.push_back(previous[previousByNode[j].second].bounds); // vanished
                ++j;
            } else {
                DrawItem& now = items[byNode[i].second];
                const DrawItem& before = previous[previousByNode[j].second];
                if (now.sameLook(before)) {
                    now.matched = previousByNode[j].second;
                } else {
                    dirty.push_back(before.bounds);
                    dirty.push_back(now.bounds);
                }
                ++i;
                ++j;
            }
        }
        // Unchanged items whose stacking changed repaint where they overlap others.
        std::vector<int>& rank = scratchRank;
        rank.assign(previous.size(), 0);
        for (size_t k = 0; k < previousOrder.size(); ++k)
            rank[previousOrder[k]] = int(k);
        int highest = -1;
        for (int index : order) {
            const DrawItem& item = items[index];
            if (item.matched < 0) continue;
            const int r = rank[item.matched];
            if (r < highest)
                dirty.push_back(item.bounds);
            else
                highest = r;
        }
        merge();
        QRegion region;
        for (const QRect& r : merged)
            region += r;
        return region;
    }

    // Folds the dirty rectangles into disjoint ones: overlapping ones merge when their bounding box
    // wastes little, otherwise the newcomer is cut around the other. Painting then clips to one plain
    // rectangle at a time, which the raster engine does far faster than a many-rectangle region.
    void merge() {
        merged.clear();
        work.clear();
        auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
        auto meets = [](const QRect& a, const QRect& b) {
            return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() &&
                   b.top() <= a.bottom();
        };
        for (const QRect& input : dirty) {
            if (input.isEmpty()) continue;
            work.push_back(input);
            while (!work.empty()) {
                const QRect r = work.back();
                work.pop_back();
                bool placed = true;
                for (size_t k = 0; k < merged.size(); ++k) {
                    const QRect m = merged[k];
                    if (!meets(m, r)) continue;
                    placed = false;
                    if (m.contains(r)) break;
                    const QRect i = m & r;
                    const QRect u = m | r;
                    const qint64 covered = area(m) + area(r) - area(i);
                    if (area(u) <= covered + std::max(area(m), area(r)) / 4) {
                        merged[k] = merged.back();
                        merged.pop_back();
                        work.push_back(u);
                        break;
                    }
                    if (r.top() < i.top()) work.emplace_back(r.left(), r.top(), r.width(), i.top() - r.top());
                    if (i.bottom() < r.bottom())
                        work.emplace_back(r.left(), i.bottom() + 1, r.width(), r.bottom() - i.bottom());
                    if (r.left() < i.left())
                        work.emplace_back(r.left(), i.top(), i.left() - r.left(), i.height());
                    if (i.right() < r.right())
                        work.emplace_back(i.right() + 1, i.top(), r.right() - i.right(), i.height());
                    break;
                }
                if (placed) merged.push_back(r);
            }
        }
    }

    std::vector<QRect> work;
    std::vector<QRect> merged;
    QRegion lastRegion;

    std::vector<int> previousOrder;
    std::vector<int> scratchRank;

    // Draws every item that meets `area` (all of them when it is null) with the painter's clip as set.
    void paint(QPainter& painter, const QTransform& base, const QRect& area) const {
        for (int index : order) {
            const DrawItem& item = items[index];
            if (!area.isNull() && !area.intersects(item.bounds)) continue;
            painter.setOpacity(item.alpha);
            switch (item.type) {
            case ItemType::background:
                painter.setWorldTransform(base);
                painter.fillRect(item.bounds, item.colour);
                break;
            case ItemType::texture: {
                // Image pixels (y down) onto the sprite rectangle (y up), never smoothed.
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                if (!item.blit.isNull()) {
                    painter.setWorldTransform(base);
                    painter.drawImage(item.blitAt, item.blit);
                } else {
                    painter.setWorldTransform(imageToRect(item.rect, item.image) * item.transform * base);
                    painter.drawImage(QPointF(0, 0), item.image);
                }
                break;
            }
            case ItemType::colourRect:
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.setWorldTransform(item.transform * base);
                painter.fillRect(item.rect, item.colour);
                break;
            case ItemType::shape: {
                painter.setRenderHint(QPainter::Antialiasing, item.antialiased);
                painter.setWorldTransform(item.transform * base);
                if (item.lineWidth > 0)
                    painter.setPen(
                        QPen(item.stroke, item.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                else
                    painter.setPen(Qt::NoPen);
                painter.setBrush(item.colour.alpha() > 0 ? QBrush(item.colour) : QBrush(Qt::NoBrush));
                painter.drawPath(item.path);
                break;
            }
            case ItemType::label:
                painter.setRenderHint(QPainter::TextAntialiasing, true);
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setWorldTransform(kFlip * item.transform * base);
                painter.setFont(item.font);
                painter.setPen(item.colour);
                for (qsizetype k = 0; k < item.lines.size(); ++k) {
                    const QPointF& o = item.origins[size_t(k)];
                    painter.drawText(QPointF(o.x(), -o.y()), item.lines[k]);
                }
                break;
            }
        }
    }
};

Renderer::Renderer(QRectF sceneRect, double scale)
    : sceneRect_(sceneRect)
    , scale_(scale)
    , list_(std::make_unique<DisplayList>()) {
    setView(sceneRect, scale);
}

Renderer::~Renderer() = default;

void Renderer::setView(QRectF sceneRect, double scale) {
    sceneRect_ = sceneRect;
    scale_ = scale > 0 ? scale : 1.0;
    viewChanged_ = true;
    const double s = scale_;
    list_->viewTransform =
        QTransform(s, 0, 0, -s, -sceneRect_.x() * s, (sceneRect_.y() + sceneRect_.height()) * s);
    list_->view = QRect(0, 0, int(std::ceil(sceneRect_.width() * s - 1e-9)),
                        int(std::ceil(sceneRect_.height() * s - 1e-9)));
}

QRegion Renderer::update(const Node& root) {
    list_->previousOrder.swap(list_->order);
    list_->build(root);
    list_->scaled.endFrame();
    QRegion region = list_->diff();
    if (viewChanged_) {
        viewChanged_ = false;
        list_->merged.assign(1, list_->view);
        region = QRegion(list_->view);
    }
    list_->lastRegion = region;
    return region;
}

void Renderer::paint(QPainter& painter, const QRegion& clip) const {
    painter.save();
    const QTransform base = painter.worldTransform();
    if (clip.isEmpty()) {
        list_->paint(painter, base, QRect());
    } else {
        // The region update() answered is painted from its disjoint rectangles; any other region from
        // its own (banded, also disjoint) ones.
        auto paintRect = [&](const QRect& rect) {
            painter.setWorldTransform(base);
            painter.setClipRect(rect, Qt::ReplaceClip);
            list_->paint(painter, base, rect);
        };
        if (clip == list_->lastRegion) {
            for (const QRect& rect : list_->merged)
                paintRect(rect);
        } else {
            for (const QRect& rect : clip)
                paintRect(rect);
        }
    }
    painter.restore();
}

void Renderer::render(const Node& root, QPainter& painter) {
    update(root);
    paint(painter);
}

QImage Renderer::image(const Node& root, QRectF sceneRect, QColor background, double scale) {
    Renderer renderer(sceneRect, scale);
    QImage out(renderer.list_->view.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(background);
    QPainter painter(&out);
    renderer.render(root, painter);
    painter.end();
    return out;
}

QPointF Renderer::toView(QPointF scenePoint) const {
    return list_->viewTransform.map(scenePoint);
}

QPointF Renderer::toScene(QPointF viewPoint) const {
    return list_->viewTransform.inverted().map(viewPoint);
}

} // namespace kit
