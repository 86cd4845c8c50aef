#include "kit/Renderer.h"

#include "kit/DrawItem.h"
#include "kit/FadedBlit.h"
#include "kit/FadedCache.h"
#include "kit/FlakesNode.h"
#include "kit/FlatCache.h"
#include "kit/LabelNode.h"
#include "kit/PaintNode.h"
#include "kit/PixelEdges.h"
#include "kit/PixelRects.h"
#include "kit/RasterCache.h"
#include "kit/ScaledCache.h"
#include "kit/Scene.h"
#include "kit/ShapeNode.h"
#include "kit/SpriteNode.h"

#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace kit {

namespace {

// Fills `r` (inside a 32-bit picture of `bits`, `stride` bytes a row) with `pixel`. A narrow strip
// (beside a copied picture, a flake's rectangle) is filled in place: a call to memset costs more than
// its few pixels.
[[gnu::always_inline]] inline void fillRows(uchar* bits, qsizetype stride, QRect r, QRgb pixel) {
    const int width = r.width(); // a local: the rows written cannot change it
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bits + stride * y) + r.left();
        if (width <= 16)
            for (int x = 0; x < width; ++x)
                line[x] = pixel;
        else if (pixel == 0)
            std::memset(line, 0, size_t(width) * sizeof(QRgb));
        else
            std::fill_n(line, width, pixel);
    }
}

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

// Image pixels (y down) onto a sprite rectangle (y up).
QTransform imageToRect(const QRectF& r, const QImage& image) {
    return QTransform(r.width() / image.width(), 0, 0, -r.height() / image.height(), r.left(), r.bottom());
}

// Nearest-texel enlargement for pictures that live one frame: each source row is widened once and
// copied down the rows it covers.
QImage enlarged(const QImage& source, QSize size, bool mirrorX, bool mirrorY) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    std::vector<int> columns(size.width());
    for (int x = 0; x < size.width(); ++x) {
        const int sx = int(qint64(x) * source.width() / size.width());
        columns[x] = mirrorX ? source.width() - 1 - sx : sx;
    }
    int lastRow = -1;
    const QRgb* widened = nullptr;
    for (int y = 0; y < size.height(); ++y) {
        int sy = int(qint64(y) * source.height() / size.height());
        if (mirrorY) sy = source.height() - 1 - sy;
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (sy == lastRow && widened) {
            std::memcpy(line, widened, size_t(size.width()) * sizeof(QRgb));
            continue;
        }
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
        for (int x = 0; x < size.width(); ++x)
            line[x] = from[columns[x]];
        lastRow = sy;
        widened = line;
    }
    return out;
}

// A child's transform into the view: its local transform times its parent's, worked out directly for
// an unrotated child under an affine parent (the very numbers QTransform's product gives, without
// building the local transform first). Asked for every node on every tick.
inline QTransform childTransform(const Node& child, const QTransform& parent) {
    if (child.zRotation != 0 || parent.m13() != 0 || parent.m23() != 0 || parent.m33() != 1)
        return child.localTransform() * parent;
    const double sx = child.xScale, sy = child.yScale;
    const double px = child.position.x(), py = child.position.y();
    return QTransform(sx * parent.m11(), sx * parent.m12(), sy * parent.m21(), sy * parent.m22(),
                      px * parent.m11() + py * parent.m21() + parent.dx(),
                      px * parent.m12() + py * parent.m22() + parent.dy());
}

using pixelRects::around;
using pixelRects::common;
using pixelRects::holds;
using pixelRects::meets;
using pixelRects::spanning;

} // namespace

// Adding many small rectangles one by one to a region costs quadratic time, a tree of unions n log n.
QRegion regionOf(const std::vector<QRect>& rects) {
    std::vector<QRegion> parts(rects.begin(), rects.end());
    while (parts.size() > 1) {
        size_t kept = 0;
        for (size_t k = 0; k + 1 < parts.size(); k += 2)
            parts[kept++] = parts[k].united(parts[k + 1]);
        if (parts.size() % 2) parts[kept++] = std::move(parts.back());
        parts.resize(kept);
    }
    return parts.empty() ? QRegion() : std::move(parts.front());
}

class DisplayList {
public:
    Renderer::ListCounts counts;
    std::vector<DrawItem> items;    // tree order
    std::vector<int> order;         // draw order: indices into items
    std::vector<DrawItem> previous; // the list before the last update
    std::vector<std::pair<const Node*, int>> byNode, previousByNode;
    std::vector<QRect> dirty;
    int sequence = 0;
    QRect view;
    QTransform viewTransform;
    ScaledCache scaled;
    RasterCache rasters;
    FlatCache flats;
    mutable FadedCache fadedPictures; // filled while painting
    DrawItem scratch;                 // what a node shows, when checking the list against the tree

    // Axis-aligned sprites are drawn from a copy scaled to the whole pixels they cover: their edges
    // snap to the nearest pixel.
    void prepareBlit(DrawItem& item) {
        const QTransform full = imageToRect(item.rect, item.image) * item.transform;
        if (full.type() > QTransform::TxScale) return;
        const QRectF placed = full.mapRect(QRectF(0, 0, item.image.width(), item.image.height()));
        const int left = snapped(placed.left()), top = snapped(placed.top());
        const QSize size(snapped(placed.right()) - left, snapped(placed.bottom()) - top);
        if (size.width() <= 0 || size.height() <= 0 || size.width() > 4096 || size.height() > 4096) return;
        item.blit = item.live ? enlarged(item.image, size, full.m11() < 0, full.m22() < 0)
                              : scaled.get(item.image, size, full.m11() < 0, full.m22() < 0);
        item.blitAt = QPoint(left, top);
    }

    QRect boundsOf(const DrawItem& item, const QRectF& local) const {
        if (!item.blit.isNull()) return QRect(item.blitAt, item.blit.size()).adjusted(-1, -1, 1, 1) & view;
        return placedBounds(item, local);
    }
    // Where the item's drawing lands in the view, with a pixel's margin, without a picture of it.
    QRect placedBounds(const DrawItem& item, const QRectF& local) const {
        return item.transform.mapRect(local).toAlignedRect().adjusted(-1, -1, 1, 1) & view;
    }

    // What `node` shows, without any picture work: the item's inputs and its extent in item space.
    // False when it shows nothing.
    static bool describe(const Node& node, DrawItem& item, QRectF& local) {
        item.additive = node.blendMode == BlendMode::add;
        item.live = false;
        switch (node.kind()) {
        case Node::Kind::plain:
            return false;
        case Node::Kind::sprite:
        case Node::Kind::paint: {
            const auto* sprite = static_cast<const SpriteNode*>(&node);
            local = sprite->localRect();
            if (local.isEmpty()) return false;
            item.rect = local;
            item.colour = sprite->colour;
            if (sprite->texture && !sprite->texture->isEmpty()) {
                item.type = ItemType::texture;
                item.texture = sprite->texture;
                item.blend = std::clamp(sprite->colourBlendFactor, 0.0, 1.0);
                item.live = node.kind() == Node::Kind::paint;
                return true;
            }
            if (sprite->texture && sprite->texture->isEmpty()) return false; // an empty picture draws nothing
            if (sprite->colour.alpha() == 0) return false;
            item.type = ItemType::colourRect;
            return true;
        }
        case Node::Kind::shape: {
            const auto* shape = static_cast<const ShapeNode*>(&node);
            if (shape->path.isEmpty()) return false;
            const bool stroked = shape->lineWidth > 0 && shape->strokeColour.alpha() > 0;
            if (!stroked && shape->fillColour.alpha() == 0) return false;
            item.type = ItemType::shape;
            item.path = shape->path;
            item.colour = shape->fillColour;
            item.stroke = stroked ? shape->strokeColour : QColor(Qt::transparent);
            item.lineWidth = stroked ? shape->lineWidth : 0;
            item.antialiased = shape->antialiased;
            const double half = item.lineWidth / 2;
            local = shape->path.boundingRect().adjusted(-half, -half, half, half);
            return true;
        }
        case Node::Kind::label: {
            const auto* label = static_cast<const LabelNode*>(&node);
            if (label->text.isEmpty() || label->fontColour.alpha() == 0) return false;
            const auto& layout = label->layout();
            item.type = ItemType::label;
            item.colour = label->fontColour;
            item.font = layout.font;
            item.lines = layout.lines;
            item.origins = layout.origins;
            // Glyphs may reach past the measured box (overhangs, accents).
            const double pad = std::max(2.0, label->fontSize * 0.25);
            local = layout.box.adjusted(-pad, -pad, pad, pad);
            return true;
        }
        case Node::Kind::flakes: {
            const auto* flakes = static_cast<const FlakesNode*>(&node);
            if (flakes->colour.alpha() == 0) return false;
            local = flakes->localBounds();
            if (local.isEmpty()) return false;
            item.type = ItemType::flakes;
            item.colour = flakes->colour;
            item.revision = flakes->revision();
            return true;
        }
        }
        return false;
    }

    void collect(const Node& node, const QTransform& transform, double alpha, double z, bool ambient,
                 const Node* group) {
        if (node.hidden) return;
        alpha *= node.alpha;
        if (alpha <= 0) return;
        z += node.zPosition;
        ambient = ambient || node.ambient;
        if (!group && node.flattened) group = &node;
        draw(node, transform, alpha, z, ambient, group);
        for (const auto& child : node.children())
            collect(*child, childTransform(*child, transform), alpha, z, ambient, group);
    }

    void draw(const Node& node, const QTransform& transform, double alpha, double z, bool ambient,
              const Node* group) {
        DrawItem item;
        if (!make(node, transform, alpha, z, ambient, group, item)) return;
        item.sequence = sequence++;
        items.push_back(std::move(item));
    }

    // The item `node` shows at its place with its pictures ready; false when it shows nothing in the
    // view. `item` is a fresh one.
    bool make(const Node& node, const QTransform& transform, double alpha, double z, bool ambient,
              const Node* group, DrawItem& item) {
        item.node = &node;
        item.ambient = ambient;
        item.group = group;
        item.transform = transform;
        item.alpha = alpha;
        item.z = z;
        QRectF& local = item.local;
        if (!describe(node, item, local)) return false;
        // Cheap first: an item wholly outside the view needs no picture.
        const QRect placed = placedBounds(item, local);
        if (placed.isEmpty()) return false;
        switch (item.type) {
        case ItemType::texture:
            item.image = item.blend > 0 ? TintCache::shared().tinted(item.texture, item.colour, item.blend)
                                        : item.texture->image();
            prepareBlit(item);
            break;
        case ItemType::shape:
        case ItemType::label:
            rasters.prepare(item, local);
            break;
        case ItemType::flakes: {
            auto fill =
                std::make_shared<FlakeFill>(static_cast<const FlakesNode&>(node), transform, alpha, view);
            item.bounds = fill->bounds();
            item.fill = std::move(fill);
            ++counts.itemsMade;
            return !item.bounds.isEmpty();
        }
        default:
            break;
        }
        item.bounds = item.blit.isNull() ? placed : boundsOf(item, local);
        ++counts.itemsMade;
        return !item.bounds.isEmpty();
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
            const Node* group = root.flattened ? &root : nullptr;
            draw(root, viewTransform, alpha, z, root.ambient, group);
            for (const auto& child : root.children())
                collect(*child, childTransform(*child, viewTransform), alpha, z, root.ambient, group);
        }
        index();
        flatten();
        scaled.endFrame();
        rasters.endFrame();
        flats.endFrame();
        fadedPictures.endFrame();
    }

    // The draw order and the look-up by node of the items, which stand in tree order.
    void index() {
        order.resize(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(), [this](int a, int b) {
            const DrawItem& x = items[a];
            const DrawItem& y = items[b];
            return x.z != y.z ? x.z < y.z : x.sequence < y.sequence;
        });
        byNode.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            // A node draws at most one item, but the background shares the root's identity.
            const Node* key = items[i].type == ItemType::background ? nullptr : items[i].node;
            byNode.emplace_back(key, int(i));
        }
        std::sort(byNode.begin(), byNode.end());
    }

    // A flattened subtree's sprites, where they follow one another in the draw order, drawn as one
    // picture: `flatAt` gives, for each place in the draw order, the picture that stands for its item
    // (an index into `flat`), or -1 when the item is drawn by itself.
    struct Flat {
        QImage picture;
        QPoint at;
    };
    std::vector<Flat> flat;
    std::vector<int> flatAt;
    std::vector<FlatCache::Piece> pieces;
    bool unflattened = false; // some run of sprites got no picture (yet: the cache composes on a second ask)

    // Only opaque, plainly blended sprites copied from a scaled picture can share one.
    static bool flattens(const DrawItem& item) {
        return item.group && item.type == ItemType::texture && !item.blit.isNull() && item.alpha == 1 &&
               !item.additive && !item.live;
    }

    void flatten() {
        flat.clear();
        flatAt.assign(order.size(), -1);
        unflattened = false;
        for (size_t k = 0; k < order.size();) {
            const DrawItem& first = items[order[k]];
            size_t end = k + 1;
            if (flattens(first))
                while (end < order.size() && items[order[end]].group == first.group &&
                       flattens(items[order[end]]))
                    ++end;
            if (end - k >= 2) {
                pieces.clear();
                for (size_t p = k; p < end; ++p)
                    pieces.push_back({items[order[p]].blit, items[order[p]].blitAt});
                Flat f;
                f.picture = flats.get(pieces, f.at);
                if (!f.picture.isNull()) {
                    std::fill(flatAt.begin() + k, flatAt.begin() + end, int(flat.size()));
                    flat.push_back(std::move(f));
                } else {
                    unflattened = true;
                }
            }
            k = end;
        }
    }

    // Walks the tree against the current list, allocating nothing once warm. The list still fits the
    // tree when every node that draws and was drawn before comes in the same order at the same depth:
    // then `changed` holds the nodes whose inputs differ, `appeared` those that draw now and did not
    // (each before the item it comes before in the list), and `gone` the items whose nodes draw no
    // more; all empty when the tree would build the very list that is current. False when the list no
    // longer fits (a node moved in the tree or to another depth).
    struct Change {
        int index; // into items; of a node that appeared, the item it comes before (or items.size())
        const Node* node;
        QTransform transform;
        double alpha, z;
        bool ambient;
        const Node* group;
        bool moved; // the same picture at another place
        bool faded; // the same picture at the same place, at another alpha
    };
    std::vector<Change> changed, appeared;
    std::vector<int> gone; // into items, ascending
    size_t checked = 0;
    bool fits(const Node& root) {
        checked = 0;
        changed.clear();
        appeared.clear();
        gone.clear();
        if (auto* scene = dynamic_cast<const Scene*>(&root); scene && scene->backgroundColour.alpha() > 0) {
            if (items.empty() || items[0].type != ItemType::background ||
                items[0].colour != scene->backgroundColour)
                return false;
            checked = 1;
        } else if (!items.empty() && items[0].type == ItemType::background) {
            return false;
        }
        if (!root.hidden && root.alpha > 0) {
            const Node* group = root.flattened ? &root : nullptr;
            if (!check(root, viewTransform, root.alpha, root.zPosition, root.ambient, group)) return false;
            for (const auto& child : root.children())
                if (!checkTree(*child, childTransform(*child, viewTransform), root.alpha, root.zPosition,
                               root.ambient, group))
                    return false;
        }
        for (; checked < items.size(); ++checked)
            gone.push_back(int(checked));
        return true;
    }

    bool unchanged() const { return changed.empty() && appeared.empty() && gone.empty(); }

    bool checkTree(const Node& node, const QTransform& transform, double alpha, double z, bool ambient,
                   const Node* group) {
        if (node.hidden) return true;
        alpha *= node.alpha;
        if (alpha <= 0) return true;
        z += node.zPosition;
        ambient = ambient || node.ambient;
        if (!group && node.flattened) group = &node;
        if (!check(node, transform, alpha, z, ambient, group)) return false;
        for (const auto& child : node.children())
            if (!checkTree(*child, childTransform(*child, transform), alpha, z, ambient, group)) return false;
        return true;
    }

    // The index in items of `node`'s item; -1 when it has none (the background is no node's).
    int indexOf(const Node* node) const {
        const auto it = std::lower_bound(byNode.begin(), byNode.end(), std::pair<const Node*, int>(node, -1));
        return it != byNode.end() && it->first == node ? it->second : -1;
    }

    bool check(const Node& node, const QTransform& transform, double alpha, double z, bool ambient,
               const Node* group) {
        DrawItem& item = scratch;
        item.node = &node;
        item.transform = transform;
        item.alpha = alpha;
        item.z = z;
        QRectF local;
        if (!describe(node, item, local)) return true;
        if (checked >= items.size() || items[checked].node != &node ||
            items[checked].type == ItemType::background) {
            const int at = indexOf(&node);
            if (at < 0) {
                // New to the list: it comes in where it shows, before the item the walk is at.
                if (!(transform.mapRect(local).toAlignedRect().adjusted(-1, -1, 1, 1) & view).isEmpty())
                    appeared.push_back(
                        {int(checked), &node, transform, alpha, z, ambient, group, false, false});
                return true;
            }
            if (size_t(at) < checked) return false; // moved in the tree
            // The items passed over no longer draw (or come later, which the walk finds out).
            for (; checked < size_t(at); ++checked)
                gone.push_back(int(checked));
        }
        const DrawItem& was = items[checked];
        if (was.z != z || was.ambient != ambient || was.group != group) return false; // restacked
        if (!was.sameInputs(item))
            changed.push_back({int(checked), &node, transform, alpha, z, ambient, group,
                               !was.live && was.movedOnly(item), was.fadedOnly(item)});
        ++checked;
        return true;
    }

    // Brings the list up to the tree from what fits() found: only the changed and new nodes' items are
    // made, the gone ones dropped, and only their old and new places are dirty.
    std::vector<DrawItem> remade;

    // Where an item's pictures land when only its transform's translation changed to `t`. False when
    // they must be made again: a sprite's scaled picture changes size at another fraction of a pixel,
    // shapes and labels drawn directly have no picture to move, or the item leaves the view.
    struct Move {
        QRect bounds; // empty when the item is made again instead, as remade[remade]
        QPoint blitAt;
        int remade = -1;
        bool faded = false; // only its alpha changes: nothing is made or moved
        bool gone = false;  // it shows nothing in the view now
    };
    std::vector<Move> moves;
    bool moved(DrawItem& item, const QTransform& t, Move& to) const {
        const QTransform was = item.transform;
        item.transform = t; // placed with the new transform, then put back
        const QRect placed = placedBounds(item, item.local);
        to.blitAt = item.blitAt;
        bool ok = !placed.isEmpty();
        if (ok && !item.blit.isNull()) {
            if (item.type == ItemType::texture) {
                const QTransform full = imageToRect(item.rect, item.image) * t;
                const QRectF p = full.mapRect(QRectF(0, 0, item.image.width(), item.image.height()));
                to.blitAt = QPoint(snapped(p.left()), snapped(p.top()));
                ok = snapped(p.right()) - to.blitAt.x() == item.blit.width() &&
                     snapped(p.bottom()) - to.blitAt.y() == item.blit.height();
            } else {
                to.blitAt += QPoint(snapped(t.dx()) - snapped(was.dx()), snapped(t.dy()) - snapped(was.dy()));
            }
        } else if (ok && item.type != ItemType::texture && item.type != ItemType::colourRect) {
            ok = false;
        }
        std::swap(to.blitAt, item.blitAt);
        to.bounds = !ok ? QRect() : item.blit.isNull() ? placed : boundsOf(item, item.local);
        std::swap(to.blitAt, item.blitAt);
        item.transform = was;
        return ok && !to.bounds.isEmpty();
    }

    void remake() {
        remade.clear();
        moves.assign(changed.size(), Move());
        for (size_t k = 0; k < changed.size(); ++k) {
            const Change& c = changed[k];
            moves[k].faded = c.faded;
            if (c.faded) continue;
            if (c.moved && moved(items[size_t(c.index)], c.transform, moves[k])) continue;
            moves[k].bounds = QRect();
            moves[k].remade = int(remade.size());
            if (!make(*c.node, c.transform, c.alpha, c.z, c.ambient, c.group, remade.emplace_back())) {
                remade.pop_back();
                moves[k].remade = -1;
                moves[k].gone = true;
            }
        }
        added.clear();
        addedBefore.clear();
        for (const Change& c : appeared) {
            DrawItem item;
            if (!make(*c.node, c.transform, c.alpha, c.z, c.ambient, c.group, item)) continue;
            added.push_back(std::move(item));
            addedBefore.push_back(c.index);
        }
        dropping.assign(items.size(), false);
        for (int g : gone)
            dropping[size_t(g)] = true;

        // In the order a whole build's comparison meets them (by node), so both give the same rectangles.
        events.clear();
        for (size_t k = 0; k < changed.size(); ++k)
            events.push_back({changed[k].node, Event::change, int(k)});
        for (int g : gone)
            events.push_back({items[size_t(g)].node, Event::gone, g});
        for (size_t a = 0; a < added.size(); ++a)
            events.push_back({added[a].node, Event::added, int(a)});
        std::sort(events.begin(), events.end(),
                  [](const Event& a, const Event& b) { return a.node < b.node; });
        dirty.clear();
        motion = false;
        bool reflatten = false;
        for (const Event& e : events) {
            if (e.kind == Event::gone) {
                const DrawItem& was = items[size_t(e.index)];
                addChange(&was, nullptr);
                motion = motion || !was.ambient;
                ++counts.itemsDropped;
                continue;
            }
            if (e.kind == Event::added) {
                const DrawItem& now = added[size_t(e.index)];
                addChange(nullptr, &now);
                motion = motion || !now.ambient;
                continue;
            }
            const Change& c = changed[size_t(e.index)];
            DrawItem& was = items[size_t(c.index)];
            const Move& m = moves[size_t(e.index)];
            reflatten = reflatten || flattens(was);
            motion = motion || !was.ambient;
            if (m.gone) {
                addChange(&was, nullptr);
                dropping[size_t(c.index)] = true;
                ++counts.itemsDropped;
                continue;
            } else if (m.faded) {
                was.alpha = c.alpha;
                dirty.push_back(pictureRect(was));
                ++counts.itemsFaded;
            } else if (!m.bounds.isEmpty()) {
                addMove(was.bounds, m.bounds);
                was.transform = c.transform;
                was.bounds = m.bounds;
                was.blitAt = m.blitAt;
                ++counts.itemsMoved;
            } else {
                DrawItem& now = remade[size_t(m.remade)];
                now.sequence = was.sequence;
                addChange(&was, &now);
                std::swap(was, now);
            }
            reflatten = reflatten || flattens(was);
            motion = motion || !was.ambient;
        }
        remade.clear(); // the old items' pictures go now, not a frame later
        merge();
        if (!added.empty() || std::find(dropping.begin(), dropping.end(), true) != dropping.end()) {
            splice();
            reflatten = true;
        }
        // What is flattened changes only with an item flattened before or after (never a faded picture,
        // nor snow), with items come or gone, or when a run of sprites may get its picture now:
        // otherwise it stays as it was.
        if (reflatten || unflattened) flatten();
        scaled.endFrame();
        rasters.endFrame();
        flats.endFrame();
        fadedPictures.endFrame();
    }

    // The items that came (`added`, each before the item `addedBefore` gives) and went (`dropping`)
    // put into the list, which then stands in tree order as a whole build leaves it.
    std::vector<DrawItem> added;
    std::vector<int> addedBefore;
    std::vector<bool> dropping;
    struct Event {
        const Node* node;
        enum Kind { change, gone, added } kind;
        int index; // into changed, items or added
    };
    std::vector<Event> events;
    void splice() {
        previous.clear();
        size_t a = 0;
        for (size_t i = 0; i <= items.size(); ++i) {
            for (; a < added.size() && size_t(addedBefore[a]) == i; ++a)
                previous.push_back(std::move(added[a]));
            if (i < items.size() && !dropping[i]) previous.push_back(std::move(items[i]));
        }
        items.swap(previous);
        previous.clear(); // the gone items' pictures go now
        added.clear();
        for (size_t i = 0; i < items.size(); ++i)
            items[i].sequence = int(i);
        index();
    }

    // Pixels that differ between the previous list and this one, into `merged`.
    void diff() {
        dirty.clear();
        motion = false;
        size_t i = 0, j = 0;
        while (i < byNode.size() || j < previousByNode.size()) {
            if (j >= previousByNode.size() ||
                (i < byNode.size() && byNode[i].first < previousByNode[j].first)) {
                const DrawItem& now = items[byNode[i].second];
                addChange(nullptr, &now); // appeared
                motion = motion || !now.ambient;
                ++i;
            } else if (i >= byNode.size() || previousByNode[j].first < byNode[i].first) {
                const DrawItem& before = previous[previousByNode[j].second];
                addChange(&before, nullptr); // vanished
                motion = motion || !before.ambient;
                ++j;
            } else {
                DrawItem& now = items[byNode[i].second];
                const DrawItem& before = previous[previousByNode[j].second];
                if (now.sameLook(before)) {
                    now.matched = previousByNode[j].second;
                } else if (now.fadedOnly(before)) {
                    dirty.push_back(pictureRect(now));
                    motion = motion || !now.ambient;
                } else {
                    addChange(&before, &now);
                    motion = motion || !now.ambient || !before.ambient;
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
            if (r < highest) {
                dirty.push_back(item.bounds);
                motion = motion || !item.ambient;
            } else
                highest = r;
        }
        previous.clear(); // its pictures go now, not at the next build
        merge();
    }

    // The pixels an item's picture covers: all that a change of its alpha alone can change.
    QRect pictureRect(const DrawItem& item) const {
        return item.blit.isNull() ? item.bounds : QRect(item.blitAt, item.blit.size()) & view;
    }

    // Where an item was and where it is now. A small step (a snowflake falling, a limb swinging) dirties
    // one rectangle over both places rather than two apart: a few wasted pixels cost the X server and
    // the compositor less than one more rectangle to copy and composite.
    // `waste` is how many times the two places' pixels the one rectangle may cover.
    void addMove(const QRect& from, const QRect& to, int waste = 2) {
        auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
        if (!from.isEmpty() && !to.isEmpty()) {
            const QRect both = spanning(from, to);
            if (area(both) <= waste * (area(from) + area(to))) {
                dirty.push_back(both);
                return;
            }
        }
        dirty.push_back(from);
        dirty.push_back(to);
    }

    // The pixels that differ where a node's item was `before` and is `now` (either may be null: it
    // appeared or vanished). Snow is compared square by square, so that only the squares that changed
    // are dirty, not the box of all of them; a flake's step of a few times its size is one rectangle
    // (its exact squares leave no margin to overlap, and every rectangle costs more to merge, copy and
    // send than the few pixels between them).
    void addChange(const DrawItem* before, const DrawItem* now) {
        const FlakeFill* was = before && before->type == ItemType::flakes ? before->fill.get() : nullptr;
        const FlakeFill* is = now && now->type == ItemType::flakes ? now->fill.get() : nullptr;
        if ((was || !before) && (is || !now)) {
            FlakeFill::changes(was, is, [this](const QRect& from, const QRect& to) { addMove(from, to, 4); });
            return;
        }
        if (!before)
            dirty.push_back(now->bounds);
        else if (!now)
            dirty.push_back(before->bounds);
        else
            addMove(before->bounds, now->bounds);
    }

    // True when some item drawn in `area` reaches outside it, so painting there needs a clip. Snow
    // keeps to the area by itself, and a picture copied whole lands on its own pixels only, inside the
    // margin of its bounds.
    bool overhangs(const QRect& area, const std::vector<int>& near) const {
        for (int k : near) {
            const DrawItem& item = items[order[k]];
            if (item.type == ItemType::flakes) continue;
            if (meets(area, item.bounds) && !holds(area, pictureRect(item))) return true;
        }
        return false;
    }

    // The items meeting each band of rows of the view, as places in the draw order: a small dirty
    // rectangle then looks at the few items of its band rather than at every item (falling snow makes
    // many of both).
    static constexpr int bandHeight = 64; // pixels
    std::vector<std::vector<int>> bands;
    std::vector<int> nearby;
    bool bandsIndexed = false; // since the last refresh: the list stays as it is until the next
    int bandOf(int y) const { return std::clamp(y / bandHeight, 0, int(bands.size()) - 1); }
    void indexBands() {
        if (bandsIndexed) return;
        bandsIndexed = true;
        bands.resize(size_t(std::max(0, view.height())) / bandHeight + 1);
        for (auto& band : bands)
            band.clear();
        for (size_t k = 0; k < order.size(); ++k) {
            const QRect& b = items[order[k]].bounds;
            if (b.isEmpty()) continue;
            for (int r = bandOf(b.top()); r <= bandOf(b.bottom()); ++r)
                bands[r].push_back(int(k));
        }
    }
    // The places in the draw order of the items that may meet `area`, in draw order.
    const std::vector<int>& near(const QRect& area) {
        const int first = bandOf(area.top()), last = bandOf(area.bottom());
        if (first == last) return bands[first];
        // Each band is in draw order already: merged, not sorted.
        nearby.assign(bands[first].begin(), bands[first].end());
        for (int r = first + 1; r <= last; ++r) {
            joined.clear();
            std::set_union(nearby.begin(), nearby.end(), bands[r].begin(), bands[r].end(),
                           std::back_inserter(joined));
            nearby.swap(joined);
        }
        return nearby;
    }
    std::vector<int> joined;

    // Folds the dirty rectangles into disjoint ones: overlapping ones merge when their bounding box
    // wastes little, otherwise the newcomer is cut around the other. Painting then clips to one plain
    // rectangle at a time, which the raster engine does far faster than a many-rectangle region.
    void merge() {
        merged.clear();
        work.clear();
        edges.clear();
        auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
        for (const QRect& input : dirty) {
            if (input.isEmpty()) continue;
            work.push_back(input);
            while (!work.empty()) {
                const QRect r = work.back();
                work.pop_back();
                const int k = edges.firstMeeting(r);
                if (k < 0) {
                    merged.push_back(r);
                    edges.add(r);
                    continue;
                }
                const QRect m = merged[size_t(k)];
                if (holds(m, r)) continue;
                const QRect i = common(m, r);
                const QRect u = spanning(m, r);
                const qint64 covered = area(m) + area(r) - area(i);
                if (area(u) <= covered + std::max(area(m), area(r)) / 4) {
                    merged[size_t(k)] = merged.back();
                    merged.pop_back();
                    edges.removeByLast(size_t(k));
                    work.push_back(u);
                    continue;
                }
                around(r, i, work);
            }
        }
    }

    // A picture copied into a rectangle that redraw() cleared, in place of its blend: over transparent
    // pixels the blend of a picture at full opacity is the picture itself. `band` is the rows of the
    // rectangle where it was copied; the picture is blended as usual elsewhere.
    struct Copy {
        int place = -1; // in the draw order; -1: none
        QRect band;     // view pixels
        const QImage* picture = nullptr;
        QPoint at;
    };

    // The first picture drawn inside `area` (among the places `near` gives) that can be copied: a
    // plain sprite's, shape's or label's picture at full opacity, or a flattened picture. Its band is
    // the rows of its part of `area` that nothing drawn before it meets (the largest run of them).
    // Only a few items are looked at: a rectangle usually holds one moving thing. Snow, drawn under
    // him, counts only where its squares are: the box of all of them holds every rectangle.
    Copy copyable(const QRect& area, const std::vector<int>& near) const {
        Copy copy;
        std::array<const DrawItem*, 4> earlier;
        size_t before = 0;
        for (int place : near) {
            const DrawItem& item = items[order[place]];
            if (!meets(area, item.bounds)) continue;
            if (const int f = flatAt[place]; f >= 0) {
                copy.picture = &flat[f].picture;
                copy.at = flat[f].at;
            } else if (!item.blit.isNull() && item.alpha == 1 && !item.additive &&
                       item.type != ItemType::colourRect && item.type != ItemType::background) {
                copy.picture = &item.blit;
                copy.at = item.blitAt;
            } else {
                if (before == earlier.size()) return {};
                earlier[before++] = &item;
                continue;
            }
            if (copy.picture->format() != QImage::Format_ARGB32_Premultiplied) return {};
            QRect band = area & QRect(copy.at, copy.picture->size());
            for (size_t k = 0; k < before && !band.isEmpty(); ++k) {
                // Looked for only once a picture is found: most of snow's rectangles have none.
                const DrawItem& other = *earlier[k];
                const QRect e = other.type == ItemType::flakes ? other.fill->boxIn(area) : other.bounds;
                if (e.isEmpty() || !meets(band, e)) continue;
                // Keep the longer run of rows above or below it.
                const int above = e.top() - band.top(), below = band.bottom() - e.bottom();
                if (above >= below)
                    band.setBottom(e.top() - 1);
                else
                    band.setTop(e.bottom() + 1);
            }
            if (band.isEmpty()) return {};
            copy.place = place;
            copy.band = band;
            return copy;
        }
        return {};
    }

    // Whether the item at `place` in the draw order is snow or a faded picture, which drawDirectly()
    // draws without a painter.
    [[gnu::always_inline]] bool drawsAlone(int place) const {
        const DrawItem& item = items[order[place]];
        if (item.additive || flatAt[place] >= 0) return false;
        if (item.type == ItemType::flakes) return item.fill->exact();
        return item.type == ItemType::texture && !item.blit.isNull() && item.alpha < 1 &&
               item.blit.format() == QImage::Format_ARGB32_Premultiplied;
    }

    // Whether every item meeting `area` (among the places `near` gives) draws alone; `picture` gets the
    // place in `near` of the first faded picture (near.size() when there is none), `met` whether any
    // item meets it.
    [[gnu::always_inline]] bool alone(const QRect& area, const std::vector<int>& near, size_t& picture,
                                      bool& met) const {
        picture = near.size();
        met = false;
        for (size_t k = 0; k < near.size(); ++k) {
            const int place = near[k];
            const DrawItem& item = items[order[place]];
            if (!meets(area, item.bounds)) continue;
            if (!drawsAlone(place)) return false;
            met = true;
            if (item.type != ItemType::flakes) picture = std::min(picture, k);
        }
        return true;
    }

    // Clears `area` (view pixels; inside `target`, transparent and 32-bit premultiplied, not held by a
    // painter, whose top-left pixel is the view's pixel `origin`) and draws it when every item meeting it
    // (among the places `near` gives) is snow or a faded picture, each exactly as paint() draws it into a
    // picture; false, with nothing done, otherwise.
    [[gnu::always_inline]] bool drawDirectly(QImage& target, const QRect& area, const std::vector<int>& near,
                                             QPoint origin = {}) const {
        size_t picture;
        bool met;
        if (!alone(area, near, picture, met)) return false;
        // Each pixel is written once where it can be: when the first thing drawn in `area` is a faded
        // picture kept at its level, its part is copied over whatever was there and only the rest is
        // cleared (the stars lie scattered over the screen, so every row of theirs is cold memory).
        // Snow before it may have left `area` all clear: its bounds span the screen, but most
        // rectangles hold none of its squares. Looked for only when a picture follows.
        bool snowFirst = false;
        for (size_t k = 0; k < picture && picture < near.size() && !snowFirst; ++k) {
            const DrawItem& item = items[order[near[k]]];
            snowFirst = meets(area, item.bounds) && !item.fill->boxIn(area).isEmpty();
        }
        const QImage* copied = nullptr;
        if (!snowFirst && picture < near.size()) {
            const DrawItem& item = items[order[near[picture]]];
            const QImage& faded = fadedPictures.get(item.blit, fadedBlit::level(item.alpha));
            if (!faded.isNull()) copied = &faded;
        }
        uchar* const bits = target.bits();
        const qsizetype stride = target.bytesPerLine();
        const QRect at = area.translated(-origin); // in the target's pixels
        if (copied) {
            const DrawItem& item = items[order[near[picture]]];
            const QRect part = common(area, QRect(item.blitAt, copied->size()));
            clearRects.clear();
            around(area, part, clearRects);
            for (const QRect& r : clearRects)
                fillRows(bits, stride, r.translated(-origin), 0);
            fadedBlit::copy(target, item.blitAt - origin, *copied, part.translated(-origin));
        } else {
            fillRows(bits, stride, at, 0);
        }
        for (size_t k = copied ? picture + 1 : 0; k < near.size(); ++k) {
            const DrawItem& item = items[order[near[k]]];
            if (!meets(area, item.bounds)) continue;
            if (item.type == ItemType::flakes) {
                item.fill->draw(target, area, origin);
                continue;
            }
            const QImage& faded = fadedPictures.get(item.blit, fadedBlit::level(item.alpha));
            if (faded.isNull())
                fadedBlit::draw(target, item.blitAt - origin, item.blit, item.alpha, at);
            else
                fadedBlit::drawFaded(target, item.blitAt - origin, faded, at);
        }
        return true;
    }

    mutable std::vector<QRect> clearRects; // drawDirectly(): what a copied picture leaves to clear

    std::vector<QRect> work;
    std::vector<QRect> merged;
    PixelEdges edges;                  // merged's, in the same order
    std::vector<QRect> painted;        // redraw(): the rectangles left to the painter
    mutable quint64 drawnDirectly = 0; // redraw(): the rectangles drawn without it
    std::vector<Copy> copies;          // redraw(): what was copied into each rectangle
    std::vector<QRect> cleared;        // redraw(): what is cleared
    mutable bool drewDirectly = false; // a shape or label was painted without a picture of its own
    bool motion = false;               // the last diff holds a change of a node that is not ambient

    std::vector<int> previousOrder;
    std::vector<int> scratchRank;

    // What the painter is set to, so that items drawn one after another set only what differs (each
    // change costs the raster engine more than copying a small sprite).
    struct PainterState {
        double opacity = -1;
        int additive = -1;
        int antialiased = -1, smooth = -1;
        bool atBase = false; // the world transform is `base`
    };

    // Draws every item that meets `area` (all of them when it is null) with the painter's clip as set;
    // only those at the places `near` gives in the draw order, when given. Of a picture `copy` copied
    // into `area`, only the part outside its band is drawn. The painter's world transform is `base`
    // when it is called and may be anything after: true when it is still `base`. `base` is a copy of its
    // own: the painter's worldTransform() is a reference to the transform that drawing then changes.
    bool paint(QPainter& painter, const QTransform base, const QRect& area,
               const std::vector<int>* near = nullptr, const Copy* copy = nullptr) const {
        PainterState now;
        now.atBase = true;
        auto toBase = [&] {
            if (!now.atBase) painter.setWorldTransform(base);
            now.atBase = true;
        };
        auto transformTo = [&](const QTransform& t) {
            painter.setWorldTransform(t);
            now.atBase = false;
        };
        auto hint = [&](int& known, QPainter::RenderHint which, bool on) {
            if (known == int(on)) return;
            painter.setRenderHint(which, on);
            known = int(on);
        };
        // A whole picture copied as it is: full opacity, source over, unsmoothed, at the base transform.
        auto toPlainCopy = [&] {
            if (now.opacity != 1) {
                painter.setOpacity(1);
                now.opacity = 1;
            }
            if (now.additive != 0) {
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                now.additive = 0;
            }
            hint(now.smooth, QPainter::SmoothPixmapTransform, false);
            toBase();
        };
        // Over an unscaled view, a colour rectangle's place is worked out here exactly as the raster
        // engine would under the item's transform; it then fills it without a transform of its own.
        const bool plainBase = painter.deviceTransform().type() == QTransform::TxNone; // `base` included
        // The picture painted on, when pixels may be blended into it directly: unmoved, and clipped to
        // `area` at most (as paint() of rectangles sets it) or not at all.
        QImage* const target = plainBase && painter.device()->devType() == QInternal::Image &&
                                       (!area.isNull() || !painter.hasClipping())
                                   ? static_cast<QImage*>(painter.device())
                                   : nullptr;
        const size_t count = near ? near->size() : order.size();
        const int copied = copy ? copy->place : -1;
        int flatDrawn = copied >= 0 ? flatAt[copied] : -1;
        for (size_t k = 0; k < count; ++k) {
            const int place = near ? (*near)[k] : int(k);
            if (place == copied) {
                // The rows of its part above and below the band, blended.
                const QRect part = area & QRect(copy->at, copy->picture->size());
                const QRect rest[2] = {
                    QRect(QPoint(part.left(), part.top()), QPoint(part.right(), copy->band.top() - 1)),
                    QRect(QPoint(part.left(), copy->band.bottom() + 1), part.bottomRight())};
                for (const QRect& r : rest) {
                    if (r.isEmpty()) continue;
                    toPlainCopy();
                    painter.drawImage(r.topLeft(), *copy->picture, r.translated(-copy->at));
                }
                continue;
            }
            const DrawItem& item = items[order[place]];
            if (!area.isNull() && !meets(area, item.bounds)) continue;
            if (const int f = flatAt[place]; f >= 0) {
                // The first of its sprites met: the picture stands for all of them. Only the part inside
                // `area` is copied, so nothing outside it is drawn over. Under a painter that scales or
                // moves, the sprites are drawn one by one.
                if (f == flatDrawn) continue;
                const Flat& picture = flat[f];
                const QRect whole(picture.at, picture.picture.size());
                if (plainBase) {
                    flatDrawn = f;
                    const QRect part = area.isNull() ? whole : area & whole;
                    if (part.isEmpty()) continue;
                    toPlainCopy();
                    painter.drawImage(part.topLeft(), picture.picture, part.translated(-picture.at));
                    continue;
                }
            }
            if (now.opacity != item.alpha) {
                painter.setOpacity(item.alpha);
                now.opacity = item.alpha;
            }
            if (now.additive != int(item.additive)) {
                painter.setCompositionMode(item.additive ? QPainter::CompositionMode_Plus
                                                         : QPainter::CompositionMode_SourceOver);
                now.additive = int(item.additive);
            }
            switch (item.type) {
            case ItemType::background:
                toBase();
                painter.fillRect(item.bounds, item.colour);
                break;
            case ItemType::texture: {
                // Image pixels (y down) onto the sprite rectangle (y up), never smoothed.
                hint(now.antialiased, QPainter::Antialiasing, false);
                hint(now.smooth, QPainter::SmoothPixmapTransform, false);
                if (!item.blit.isNull()) {
                    // A faded picture (a twinkling star) is blended here, where the painter's blend
                    // would fade each pixel of it: the same pixels, fewer instructions.
                    // One faded to a level met before is copied from the picture kept for it.
                    if (const int level = fadedBlit::level(item.alpha);
                        target && !item.additive && level < 256) {
                        const QRect clip = area.isNull() ? target->rect() : area;
                        const QImage& faded = fadedPictures.get(item.blit, level);
                        if (faded.isNull()
                                ? fadedBlit::draw(*target, item.blitAt, item.blit, item.alpha, clip)
                                : fadedBlit::drawFaded(*target, item.blitAt, faded, clip))
                            break;
                    }
                    toBase();
                    painter.drawImage(item.blitAt, item.blit);
                } else {
                    transformTo(imageToRect(item.rect, item.image) * item.transform * base);
                    painter.drawImage(QPointF(0, 0), item.image);
                }
                break;
            }
            case ItemType::colourRect:
                hint(now.antialiased, QPainter::Antialiasing, false);
                if (plainBase && item.transform.type() <= QTransform::TxScale) {
                    toBase();
                    painter.fillRect(item.transform.mapRect(item.rect), item.colour);
                } else {
                    transformTo(item.transform * base);
                    painter.fillRect(item.rect, item.colour);
                }
                break;
            case ItemType::flakes:
                // Filled straight into the picture when it can be, otherwise through the painter.
                if (target && !item.additive &&
                    item.fill->draw(*target, area.isNull() ? target->rect() : area))
                    break;
                item.fill->paint(painter, base, item.transform, item.colour, area);
                break;
            case ItemType::shape:
            case ItemType::label:
                if (!item.blit.isNull()) {
                    hint(now.smooth, QPainter::SmoothPixmapTransform, false);
                    toBase();
                    painter.drawImage(item.blitAt, item.blit);
                } else {
                    // Drawn directly: they set hints, pens and fonts of their own.
                    drewDirectly = true;
                    now.antialiased = now.smooth = -1;
                    if (item.type == ItemType::shape) {
                        transformTo(item.transform * base);
                        paintShape(painter, item);
                    } else {
                        transformTo(kFlip * item.transform * base);
                        paintLabel(painter, item);
                    }
                }
                break;
            }
        }
        return now.atBase;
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
    list_->bandsIndexed = false;
    const double s = scale_;
    list_->viewTransform =
        QTransform(s, 0, 0, -s, -sceneRect_.x() * s, (sceneRect_.y() + sceneRect_.height()) * s);
    list_->view = QRect(0, 0, int(std::ceil(sceneRect_.width() * s - 1e-9)),
                        int(std::ceil(sceneRect_.height() * s - 1e-9)));
}

bool Renderer::ambientOnly() const {
    return !list_->merged.empty() && !list_->motion;
}

const std::vector<QRect>& Renderer::refresh(const Node& root) {
    list_->bandsIndexed = false;
    if (!viewChanged_ && list_->fits(root)) {
        if (list_->unchanged()) {
            // Nothing to rebuild or repaint; the last list stays and still matches the tree.
            list_->merged.clear();
            list_->motion = false;
            return list_->merged;
        }
        if (incremental) {
            list_->remake();
            ++list_->counts.remade;
            return list_->merged;
        }
    }
    ++list_->counts.built;
    list_->previousOrder.swap(list_->order);
    list_->build(root);
    list_->diff();
    if (viewChanged_) {
        viewChanged_ = false;
        list_->merged.assign(1, list_->view);
        list_->motion = true;
    }
    return list_->merged;
}

QRegion Renderer::update(const Node& root) {
    return regionOf(refresh(root));
}

void Renderer::clear(QImage& target, const std::vector<QRect>& rects, QColor background) {
    // Transparent or opaque over 32-bit pixels: the pixel value is known, so rows are filled directly
    // (a painter's fill costs more to set up than a small rectangle's pixels).
    const QImage::Format format = target.format();
    const bool direct = (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32) &&
                        (background.alpha() == 0 || background.alpha() == 255);
    if (!direct) {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : rects)
            painter.fillRect(r, background);
        return;
    }
    const QRgb pixel = background.alpha() == 0 ? 0 : background.rgba();
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    for (const QRect& rect : rects) {
        const QRect r = common(rect, target.rect());
        if (!r.isEmpty()) fillRows(bits, stride, r, pixel);
    }
}

const std::vector<QRect>& Renderer::repaint(const Node& root, QImage& target, QColor background) {
    const std::vector<QRect>& dirty = refresh(root);
    redraw(target, dirty, background);
    return dirty;
}

void Renderer::redraw(QImage& target, const std::vector<QRect>& rects, QColor background) const {
    if (rects.empty()) return;
    // Pictures are copied in view pixels: only onto an unscaled image of the usual format.
    if (background.alpha() != 0 || target.format() != QImage::Format_ARGB32_Premultiplied ||
        target.devicePixelRatio() != 1) {
        clear(target, rects, background);
        QPainter painter(&target);
        paint(painter, rects);
        return;
    }
    list_->indexBands();
    const QRect inside = target.rect();
    uchar* const bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // A rectangle where only snow and faded pictures (twinkling stars) are drawn, as on a resting
    // tick under the night sky, is cleared and drawn here: those draw straight into the picture on the
    // painter's path too, which only adds setting the painter up for every rectangle. The others are
    // left to the painter.
    std::vector<QRect>& painted = list_->painted;
    painted.clear();
    std::vector<DisplayList::Copy>& copies = list_->copies;
    copies.clear();
    std::vector<QRect>& cleared = list_->cleared;
    cleared.clear();
    for (const QRect& given : rects) {
        const QRect rect = common(given, inside);
        if (rect.isEmpty()) continue; // outside the picture: nothing to draw
        const std::vector<int>& near = list_->near(rect);
        if (list_->drawDirectly(target, rect, near)) {
            ++list_->drawnDirectly;
            continue;
        }
        painted.push_back(given);
        // Over transparent pixels a picture's blend is the picture itself: where the first one drawn in
        // a rectangle lies over nothing drawn before it, it is copied row by row instead, and only the
        // rest of the rectangle is cleared.
        const DisplayList::Copy copy = list_->copyable(rect, near);
        copies.push_back(copy);
        if (copy.place < 0) {
            cleared.push_back(rect);
            continue;
        }
        const QRect& band = copy.band;
        const size_t rowBytes = size_t(band.width()) * 4;
        for (int y = band.top(); y <= band.bottom(); ++y)
            std::memcpy(bits + stride * y + band.left() * 4,
                        copy.picture->constScanLine(y - copy.at.y()) + (band.left() - copy.at.x()) * 4,
                        rowBytes);
        around(rect, band, cleared); // the rest of the rectangle
    }
    if (painted.empty()) return;
    clear(target, cleared);
    QPainter painter(&target);
    paintRects(painter, painted, true);
}

bool Renderer::drawsAlone(const QRect& area) const {
    list_->indexBands();
    size_t picture;
    bool met;
    return list_->alone(area, list_->near(area), picture, met) && met;
}

bool Renderer::drawAlone(QImage& target, const QRect& area) const {
    if (target.format() != QImage::Format_ARGB32_Premultiplied || target.size() != area.size()) return false;
    list_->indexBands();
    return list_->drawDirectly(target, area, list_->near(area), area.topLeft());
}

void Renderer::paint(QPainter& painter, const QRegion& clip) const {
    if (clip.isEmpty()) {
        painter.save();
        list_->paint(painter, painter.worldTransform(), QRect());
        painter.restore();
    } else {
        // A region's own rectangles are disjoint too (banded).
        paint(painter, std::vector<QRect>(clip.begin(), clip.end()));
    }
}

void Renderer::paint(QPainter& painter, const std::vector<QRect>& rects) const {
    if (rects.empty()) return;
    list_->indexBands();
    paintRects(painter, rects, false);
}

void Renderer::paintedIn(const std::vector<QRect>& rects, std::vector<QRect>& out,
                         std::vector<QRect>* alone) const {
    if (rects.empty()) return;
    list_->indexBands();
    for (const QRect& rect : rects)
        for (int k : list_->near(rect)) {
            const DrawItem& item = list_->items[list_->order[k]];
            const QRect in = item.bounds & rect;
            if (in.isEmpty()) continue;
            if (!alone || !list_->drawsAlone(k)) {
                out.push_back(in);
            } else if (item.type != ItemType::flakes) {
                alone->push_back(in);
            } else {
                for (const FlakeFill::Square& square : item.fill->squares())
                    if (const QRect part = square.pixels & rect; !part.isEmpty()) alone->push_back(part);
            }
        }
}

void Renderer::paintRects(QPainter& painter, const std::vector<QRect>& rects, bool copied) const {
    // save() allocates a state on every frame: over a painter with no clip of its own, what painting
    // changes is put back by hand.
    const bool saved = painter.hasClipping();
    if (saved) painter.save();
    const QTransform base = painter.worldTransform();
    const double opacity = painter.opacity();
    const QPainter::CompositionMode mode = painter.compositionMode();
    const QPainter::RenderHints hints = painter.renderHints();
    const QPen pen = painter.pen();
    const QBrush brush = painter.brush();
    const QFont font = painter.font();
    list_->drewDirectly = false;
    // A rectangle that holds every item it meets whole (a small moving thing, usually) is painted
    // without a clip of its own: setting one costs more than drawing a few sprites. The transform is
    // set again only after a rectangle that changed it (snow's rectangles never do).
    bool atBase = true;
    for (size_t i = 0; i < rects.size(); ++i) {
        const QRect& rect = rects[i];
        if (rect.isEmpty()) continue;
        const std::vector<int>& near = list_->near(rect);
        if (!atBase) painter.setWorldTransform(base);
        if (list_->overhangs(rect, near))
            painter.setClipRect(rect, Qt::ReplaceClip);
        else
            painter.setClipping(false);
        atBase = list_->paint(painter, base, rect, &near, copied ? &list_->copies[i] : nullptr);
    }
    if (saved) {
        painter.restore();
        return;
    }
    painter.setClipping(false);
    painter.setWorldTransform(base);
    painter.setOpacity(opacity);
    painter.setCompositionMode(mode);
    painter.setRenderHints(~hints, false);
    painter.setRenderHints(hints, true);
    if (list_->drewDirectly) {
        painter.setPen(pen);
        painter.setBrush(brush);
        painter.setFont(font);
    }
}

void Renderer::render(const Node& root, QPainter& painter) {
    refresh(root);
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

const Renderer::ListCounts& Renderer::listCounts() const {
    return list_->counts;
}

quint64 Renderer::drawnDirectly() const {
    return list_->drawnDirectly;
}

const FlatCache::Counts& Renderer::flatCounts() const {
    return list_->flats.counts();
}

QPointF Renderer::toView(QPointF scenePoint) const {
    return list_->viewTransform.map(scenePoint);
}

QPointF Renderer::toScene(QPointF viewPoint) const {
    return list_->viewTransform.inverted().map(viewPoint);
}

} // namespace kit
