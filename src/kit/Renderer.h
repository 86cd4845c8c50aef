#pragma once

#include "kit/FlatCache.h"
#include "kit/Node.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QRegion>
#include <memory>
#include <vector>

namespace kit {

class DisplayList;

// Draws a node tree in software. A view shows the scene rectangle `sceneRect` (scene points, y up)
// at `scale` device pixels per point, with the view's top-left pixel at the rectangle's top-left.
// Textures are never smoothed. The root's own transform is not applied; its descendants are drawn
// in the root's coordinates.
//
// Axis-aligned sprites snap to whole device pixels and are copied from pictures scaled once; shapes
// and labels are drawn once into pictures of their own and copied until they change.
//
// For the overlay: refresh() rebuilds the display list when the tree changed and answers the pixels
// that differ from the previous list as a few disjoint rectangles; paint() then repaints only those. A
// tree that did not change costs one walk and no drawing. Offscreen users call render() or image().
class Renderer {
public:
    Renderer(QRectF sceneRect, double scale = 1.0);
    ~Renderer();

    QRectF sceneRect() const { return sceneRect_; }
    double scale() const { return scale_; }
    void setView(QRectF sceneRect, double scale = 1.0); // the next refresh() is then wholly dirty

    // Brings the display list up to `root`; returns the pixels that differ, as disjoint rectangles in
    // view pixels (y down), none when nothing changed. They stay valid until the next refresh.
    const std::vector<QRect>& refresh(const Node& root);
    // refresh() as one region.
    QRegion update(const Node& root);
    // True when the last refresh found changes and all of them were of ambient nodes (Node::ambient).
    bool ambientOnly() const;
    // Paints the current display list; only inside `clip` when it is not empty (that clip then
    // replaces any clip set on the painter). Does not clear.
    void paint(QPainter& painter, const QRegion& clip = {}) const;
    // The same inside each of `rects` (disjoint), as refresh() gives them; nothing when there are none.
    void paint(QPainter& painter, const std::vector<QRect>& rects) const;
    // Fills each of `rects` on `target` with `background`, replacing what was there.
    static void clear(QImage& target, const std::vector<QRect>& rects, QColor background = Qt::transparent);
    // Fills each of `rects` (disjoint) on `target` with `background` and paints it again: clear() and
    // paint(), with the same pixels. Over a transparent background, the picture drawn first in a
    // rectangle is copied in place of the fill and its blend.
    void redraw(QImage& target, const std::vector<QRect>& rects, QColor background = Qt::transparent) const;
    // True when some item of the current display list meets `area` (view pixels) and every one that does
    // is snow or a faded picture (a twinkling star): drawAlone() can then draw it with nothing of the rest
    // of the picture.
    bool drawsAlone(const QRect& area) const;
    // Draws `area` (view pixels) alone onto `target`, a 32-bit premultiplied picture of the area's size
    // whose top-left pixel is the area's: the pixels redraw() gives there over a transparent background.
    // False (nothing drawn) where drawsAlone() is false.
    bool drawAlone(QImage& target, const QRect& area) const;
    // Appends to `out` where the current display list may paint inside each of `rects`: the bounds of
    // the items meeting it, cut to it (they may overlap). Outside them paint() leaves pixels alone. With
    // `alone`, what drawAlone() draws (snow square by square, faded pictures) goes there instead.
    void paintedIn(const std::vector<QRect>& rects, std::vector<QRect>& out,
                   std::vector<QRect>* alone = nullptr) const;
    // refresh() and then, on an image kept between frames, the changed pixels redrawn. Returns the
    // changed rectangles (none when nothing changed or was drawn).
    const std::vector<QRect>& repaint(const Node& root, QImage& target, QColor background = Qt::transparent);

    // One-shot drawing onto a painter whose device is the view.
    void render(const Node& root, QPainter& painter);
    // A new image of the view, filled with `background` first.
    static QImage image(const Node& root, QRectF sceneRect, QColor background = Qt::transparent,
                        double scale = 1.0);

    // How refreshes that found changes brought the display list up: built whole, or only the changed,
    // new and gone nodes' items made again or dropped; the items made in all (each with its picture
    // look-ups), the items whose pictures only moved, those only faded from one alpha below 1 to
    // another, and those dropped from a list kept.
    struct ListCounts {
        quint64 built = 0, remade = 0, itemsMade = 0, itemsMoved = 0, itemsFaded = 0, itemsDropped = 0;
    };
    const ListCounts& listCounts() const;

    // The rectangles redraw() has cleared and drawn without a painter: only snow and faded pictures
    // (twinkling stars) were drawn in them.
    quint64 drawnDirectly() const;

    // What drawing flattened subtrees (Node::flattened) as one picture found in the pictures kept.
    const FlatCache::Counts& flatCounts() const;

    // When the tree changed but every node that draws and drew before is where it was in the tree and
    // in depth, only the changed and new nodes' items are made, and the gone ones dropped. False builds the
    // whole list on every change (what the incremental path must always match).
    bool incremental = true;

    // Scene point <-> view pixel.
    QPointF toView(QPointF scenePoint) const;
    QPointF toScene(QPointF viewPoint) const;

private:
    // paint() of the rectangles; with `copied`, what redraw() copied into each of them is not drawn
    // again.
    void paintRects(QPainter& painter, const std::vector<QRect>& rects, bool copied) const;

    QRectF sceneRect_;
    double scale_;
    std::unique_ptr<DisplayList> list_;
    bool viewChanged_ = true;
};

// The union of disjoint rectangles.
QRegion regionOf(const std::vector<QRect>& rects);

} // namespace kit
