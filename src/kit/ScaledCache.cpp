#include "kit/ScaledCache.h"

#include <functional>

namespace kit {

size_t ScaledCache::KeyHash::operator()(const Key& k) const {
    return std::hash<qint64>()(k.image) ^ (std::hash<int>()(k.width) * 31 + std::hash<int>()(k.height) * 131 +
                                           (k.mirrorX ? 7 : 0) + (k.mirrorY ? 13 : 0));
}

QImage ScaledCache::get(const QImage& image, QSize size, bool mirrorX, bool mirrorY) {
    if (size == image.size() && !mirrorX && !mirrorY) return image; // nothing to make
    const Key key{image.cacheKey(), size.width(), size.height(), mirrorX, mirrorY};
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        it->second.used = frame_;
        return it->second.image;
    }
    QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (mirrorX || mirrorY) scaled = scaled.mirrored(mirrorX, mirrorY);
    entries_.emplace(key, Entry{scaled, image, frame_});
    return scaled;
}

void ScaledCache::endFrame() {
    ++frame_;
    if (entries_.size() <= 64) return;
    // Pictures off screen for two frames go once there are many (a crowd of things, scenery). One that
    // a drawn item still holds is on screen, though not asked for: the renderer keeps the items of
    // nodes that did not change.
    std::erase_if(entries_, [this](const auto& e) {
        return e.second.used + 2 < frame_ && e.second.image.isDetached();
    });
}

} // namespace kit
