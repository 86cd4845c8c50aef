#include "kit/SpriteNode.h"

namespace kit {

SpriteNode::Ptr SpriteNode::make(TexturePtr texture) {
    auto node = std::make_shared<SpriteNode>();
    node->setTexture(std::move(texture), true);
    return node;
}

SpriteNode::Ptr SpriteNode::make(TexturePtr texture, QSizeF size) {
    auto node = std::make_shared<SpriteNode>();
    node->texture = std::move(texture);
    node->size = size;
    return node;
}

SpriteNode::Ptr SpriteNode::make(QColor colour, QSizeF size) {
    auto node = std::make_shared<SpriteNode>();
    node->colour = colour;
    node->size = size;
    return node;
}

void SpriteNode::setTexture(TexturePtr newTexture, bool resize) {
    texture = std::move(newTexture);
    if (resize) size = texture ? texture->size() : QSizeF();
}

QRectF SpriteNode::localRect() const {
    return QRectF(-anchorPoint.x() * size.width(), -anchorPoint.y() * size.height(), size.width(),
                  size.height());
}

QRectF SpriteNode::frame() const {
    return localTransform().mapRect(localRect());
}

} // namespace kit
