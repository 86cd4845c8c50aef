#pragma once

#include <QImage>
#include <QSize>
#include <unordered_map>

namespace kit {

// Pictures resized (nearest texel, never smoothed) and mirrored to the whole-pixel size they cover on
// screen. A plain blit of one of these costs a fraction of a transformed draw.
class ScaledCache {
public:
    QImage get(const QImage& image, QSize size, bool mirrorX, bool mirrorY);
    // Drops pictures no frame has asked for lately.
    void endFrame();

private:
    struct Key {
        qint64 image;
        int width, height;
        bool mirrorX, mirrorY;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        QImage image;
        QImage source; // keeps the cache key from being reused while the entry lives
        quint64 used;
    };
    std::unordered_map<Key, Entry, KeyHash> entries_;
    quint64 frame_ = 0;
};

} // namespace kit
