#include "kit/ScaledCache.h"

#include <functional>

namespace kit {

size_t ScaledCache::KeyHash::operator()(const Key& k) const {
    return std::hash<qint64>()(k.image) ^ (std::hash<int>()(k.width) * 31 + std::hash<int>()(k.height) * 131 +
                                           (k.mirrorX ? 7 : 0) + (k.mirrorY ? 13 : 0));
}

QImage ScaledCache::get(const QImage& image, QSize size, bool mirrorX, bool mirrorY) {
    const Key key{image.cacheKey(), size.width(), size.height(), mirrorX, mirrorY};
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        it->second.used = frame_;
        return it->second.image;
    }
    QImage scaled =
        size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (mirrorX || mirrorY) scaled = scaled.mirrored(mirrorX, mirrorY);
    entries_.emplace(key, Entry{scaled, image, frame_});
    return scaled;
}

void ScaledCache::endFrame() {
    ++frame_;
    if (entries_.size() <= 64) return;
    // A walking body's pictures come back within a stride (a blink, a swung arm, a turn), so they stay
    // a while; only a crowd of pictures is dropped as soon as it is off screen.
    // Large pictures (scenery) go as soon as they are off screen, as do all once there are many.
    const bool crowd = entries_.size() > 256;
    std::erase_if(entries_, [this, crowd](const auto& e) {
        const bool small = qint64(e.second.image.width()) * e.second.image.height() <= 96 * 96;
        return e.second.used + (small && !crowd ? 90 : 2) < frame_;
    });
}

} // namespace kit
