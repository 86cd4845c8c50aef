#pragma once

#include <QImage>
#include <QSizeF>
#include <memory>

namespace kit {

// An immutable picture for sprite nodes. Its size in scene points equals its size in pixels, and it is
// always drawn with nearest filtering: pixel art is never smoothed.
class Texture {
public:
    // The image is converted to premultiplied ARGB32 once. A null image gives an empty texture.
    static std::shared_ptr<const Texture> fromImage(const QImage& image);
    static std::shared_ptr<const Texture> empty();

    const QImage& image() const { return image_; }
    QSizeF size() const { return QSizeF(image_.width(), image_.height()); }
    bool isEmpty() const { return image_.isNull(); }

private:
    QImage image_;
};

using TexturePtr = std::shared_ptr<const Texture>;

} // namespace kit
