#pragma once

#include "kit/Node.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <vector>

namespace kit {

// Many small squares of one colour (falling snow) as one node: the squares are plain records, not nodes,
// so a step that moves all of them costs no tree work, and the renderer fills them straight into the
// picture and repaints only the squares that changed (their old and new pixels, square by square).
class FlakesNode : public Node {
public:
    using Ptr = std::shared_ptr<FlakesNode>;

    // A square centred at `centre` (this node's coordinates, y up), `side` points wide.
    struct Flake {
        QPointF centre;
        double side = 0;
        double alpha = 1;
        // Tells this square apart from the others from step to step; the list keeps ids ascending
        // (ids from newId(), squares added at the end).
        quint64 id = 0;
    };

    FlakesNode();
    static Ptr make(QColor colour = Qt::white);

    QColor colour = Qt::white;

    const std::vector<Flake>& flakes() const { return flakes_; }
    // The squares to change, drawn oldest first; every call counts as a change.
    std::vector<Flake>& change();
    quint64 newId() { return ++lastId_; }

    // Changes with every change(), unique among all nodes of this kind.
    quint64 revision() const { return revision_; }

    QRectF frame() const override;
    // The squares' extent in this node's coordinates.
    QRectF localBounds() const;

private:
    std::vector<Flake> flakes_;
    quint64 lastId_ = 0;
    quint64 revision_;
    mutable quint64 boundsRevision_ = 0;
    mutable QRectF bounds_;
};

} // namespace kit
