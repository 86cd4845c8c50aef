#include "kit/ShapeNode.h"

namespace kit {

ShapeNode::Ptr ShapeNode::make(QPainterPath path) {
    auto node = std::make_shared<ShapeNode>();
    node->path = std::move(path);
    return node;
}

ShapeNode::Ptr ShapeNode::ellipse(QSizeF size) {
    QPainterPath p;
    p.addEllipse(QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height()));
    return make(p);
}

ShapeNode::Ptr ShapeNode::rect(QRectF rect, double cornerRadius) {
    QPainterPath p;
    if (cornerRadius > 0)
        p.addRoundedRect(rect, cornerRadius, cornerRadius);
    else
        p.addRect(rect);
    return make(p);
}

ShapeNode::Ptr ShapeNode::circle(double radius) {
    return ellipse(QSizeF(2 * radius, 2 * radius));
}

QRectF ShapeNode::frame() const {
    if (path.isEmpty()) return {};
    QRectF r = path.boundingRect();
    if (lineWidth > 0 && strokeColour.alpha() > 0) {
        const double half = lineWidth / 2;
        r.adjust(-half, -half, half, half);
    }
    return localTransform().mapRect(r);
}

} // namespace kit
