#include "kit/PaintNode.h"

#include "kit/Scene.h"

namespace kit {

PaintNode::Ptr PaintNode::make(QSize pixels, QSizeF size, Painter paint) {
    auto node = std::make_shared<PaintNode>();
    node->pixels = pixels;
    node->size = size;
    node->paint = std::move(paint);
    // An endless step; the elapsed time is ignored, the scene's clock drives the picture.
    node->run(Action::repeatForever(Action::custom(3600,
                                                   [](Node& n, double) {
                                                       auto& self = static_cast<PaintNode&>(n);
                                                       if (const Scene* scene = self.scene())
                                                           self.repaint(scene->actionTime());
                                                   })),
              QStringLiteral("paint"));
    return node;
}

void PaintNode::repaint(double seconds) {
    if (!paint || pixels.isEmpty()) return;
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    if (!paint(picture, seconds)) return;
    texture = Texture::fromImage(picture);
    ++painted_;
}

} // namespace kit
