#pragma once

#include "kit/SpriteNode.h"

#include <QImage>
#include <QSize>
#include <functional>

namespace kit {

// A sprite whose picture its owner paints afresh every frame, for effects computed per pixel. The
// picture has `pixels` pixels and is stretched over `size` (nearest filtering, like any texture), so an
// effect drawn in big square cells is painted once per cell. Every frame, while the node is in a scene,
// `paint` gets a transparent premultiplied picture and the scene's action time in seconds, and answers
// whether it drew anything new; when it did not, the previous picture stays and costs nothing.
class PaintNode : public SpriteNode {
public:
    using Ptr = std::shared_ptr<PaintNode>;
    using Painter = std::function<bool(QImage& picture, double seconds)>;

    PaintNode() { kind_ = Kind::paint; }

    // Starts the painting action (key "paint") on the node.
    static Ptr make(QSize pixels, QSizeF size, Painter paint);

    QSize pixels;
    Painter paint;

    // Paints for `seconds` now; the painting action calls it once per frame.
    void repaint(double seconds);
    // How many pictures were painted and kept so far.
    int painted() const { return painted_; }

private:
    int painted_ = 0;
};

} // namespace kit
