#pragma once

#include "kit/FadedBlit.h"
#include "kit/FlakeFill.h"
#include "kit/Node.h"
#include "kit/Texture.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QStringList>
#include <QTransform>
#include <optional>
#include <vector>

namespace kit {

enum class ItemType { background, texture, colourRect, shape, label, flakes };

// One thing the renderer draws: a node's look at its place in the view, all in view pixels.
struct DrawItem {
    const Node* node = nullptr;
    ItemType type = ItemType::background;
    QTransform transform; // item space -> view pixels
    QRect bounds;         // view pixels, whole, with a margin
    double z = 0;
    int sequence = 0; // tree order
    double alpha = 1;
    bool additive = false;
    bool live = false; // a picture painted afresh each frame: enlarged for this frame only, never cached
    QRectF rect;       // sprite rectangle (item space)
    QRectF local;      // the extent of the item's drawing (item space)
    TexturePtr texture;
    QImage image; // what a textured sprite draws (the tinted copy when blended)
    QImage blit;  // a picture ready to copy at blitAt: the sprite scaled, or the shape or label drawn
    QPoint blitAt;
    QColor colour;
    double blend = 0;
    QPainterPath path;
    QColor stroke;
    double lineWidth = 0;
    bool antialiased = false;
    std::optional<QFont> font; // labels only: a default font costs a look-up on every item made
    QStringList lines;
    std::vector<QPointF> origins;
    quint64 revision = 0;                  // flakes: the node's revision shown
    std::shared_ptr<const FlakeFill> fill; // flakes: the squares placed
    int matched = -1;                      // index of the same node's item in the previous list
    bool ambient = false;                  // the node or one of its ancestors is ambient
    const Node* group = nullptr;           // the outermost flattened ancestor (or the node itself), if any

    // Same node inputs: the same picture at the same place, whatever the view.
    bool sameInputs(const DrawItem& o) const {
        if (type != o.type || !sameAlpha(o) || additive != o.additive || transform != o.transform || z != o.z)
            return false;
        return sameContent(o);
    }
    // A faded picture is blended at whole levels of its alpha (fadedBlit::level): two alphas of one
    // level draw the same pixels.
    bool sameAlpha(const DrawItem& o) const {
        return alpha == o.alpha || (type == ItemType::texture && alpha < 1 && o.alpha < 1 &&
                                    fadedBlit::level(alpha) == fadedBlit::level(o.alpha));
    }
    // Only the alpha differs, from one fade to another (an opaque picture may be drawn flattened with
    // others): the same picture at the same place, blended at another level.
    bool fadedOnly(const DrawItem& o) const {
        return type == ItemType::texture && !live && !o.live && alpha < 1 && o.alpha < 1 &&
               additive == o.additive && transform == o.transform && z == o.z && sameContent(o);
    }
    bool sameLook(const DrawItem& o) const { return bounds == o.bounds && sameInputs(o); }
    // Same node inputs but for the place: the same picture moved (only the transform's translation
    // differs).
    bool movedOnly(const DrawItem& o) const {
        const QTransform& t = transform;
        const QTransform& u = o.transform;
        if (type != o.type || alpha != o.alpha || additive != o.additive || z != o.z || t.m11() != u.m11() ||
            t.m12() != u.m12() || t.m13() != u.m13() || t.m21() != u.m21() || t.m22() != u.m22() ||
            t.m23() != u.m23() || t.m33() != u.m33())
            return false;
        return sameContent(o);
    }

    // The same picture wherever it is placed.
    bool sameContent(const DrawItem& o) const {
        if (type != o.type) return false;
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
        case ItemType::flakes:
            return colour == o.colour && revision == o.revision;
        }
        return false;
    }
};

// Shapes and labels drawn through the painter's current transform (item space -> device).
void paintShape(QPainter& painter, const DrawItem& item);
void paintLabel(QPainter& painter, const DrawItem& item);

// Maps y-up local coordinates of a label to y-down text coordinates.
inline const QTransform kFlip(1, 0, 0, -1, 0, 0);

// The nearest whole pixel, halves rounding up the same way on both sides of zero.
inline int snapped(double v) {
    return int(std::floor(v + 0.5));
}

} // namespace kit
