#pragma once

#include "kit/Node.h"

#include <QColor>
#include <QPainterPath>

namespace kit {

// A vector shape in the node's own coordinates (y up), filled and then stroked. Joins are round.
class ShapeNode : public Node {
public:
    using Ptr = std::shared_ptr<ShapeNode>;

    ShapeNode() { kind_ = Kind::shape; }

    static Ptr make(QPainterPath path = {});
    static Ptr ellipse(QSizeF size);                       // centred on the origin
    static Ptr rect(QRectF rect, double cornerRadius = 0); // rounded when cornerRadius > 0
    static Ptr circle(double radius);

    QPainterPath path;
    QColor fillColour = Qt::transparent;
    QColor strokeColour = Qt::white;
    double lineWidth = 1;
    bool antialiased = true;

    QRectF frame() const override;
};

} // namespace kit
