#pragma once

#include "kit/Node.h"
#include "kit/Texture.h"

#include <QColor>
#include <QSizeF>

namespace kit {

// A textured rectangle, or a plain colour rectangle when it has no texture. The texture is stretched
// over `size` with nearest filtering; anchorPoint (0..1 in each axis, y up) is the point of the
// rectangle that sits at the node's position.
class SpriteNode : public Node {
public:
    using Ptr = std::shared_ptr<SpriteNode>;

    SpriteNode() { kind_ = Kind::sprite; }

    static Ptr make(TexturePtr texture = nullptr); // size = the texture's size
    static Ptr make(TexturePtr texture, QSizeF size);
    static Ptr make(QColor colour, QSizeF size);

    TexturePtr texture;
    QSizeF size;
    QPointF anchorPoint{0.5, 0.5};
    // Without a texture: the fill. With one: blended over the texture's colours by colourBlendFactor.
    QColor colour = Qt::white;
    double colourBlendFactor = 0;

    // Sets the texture and, when resize is true, the size to the texture's size.
    void setTexture(TexturePtr newTexture, bool resize = true);

    QRectF frame() const override;
    // The sprite's rectangle in its own coordinates.
    QRectF localRect() const;
};

} // namespace kit
