#include "kit/Texture.h"

namespace kit {

std::shared_ptr<const Texture> Texture::fromImage(const QImage& image) {
    auto texture = std::make_shared<Texture>();
    if (!image.isNull()) texture->image_ = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return texture;
}

std::shared_ptr<const Texture> Texture::empty() {
    static const auto none = std::make_shared<const Texture>();
    return none;
}

} // namespace kit
