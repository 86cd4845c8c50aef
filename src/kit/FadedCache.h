#pragma once

#include <QImage>
#include <unordered_map>

namespace kit {

// Small pictures faded to one opacity level each (fadedBlit::faded), kept while they are asked for: a
// twinkling star passes through the same few hundred levels over and over, and copying its picture at
// a level costs a fraction of fading every pixel on every step.
class FadedCache {
public:
    // Larger pictures are faded as they are drawn (a fade through them seldom repeats).
    static constexpr int largestPixels = 64 * 64;
    // What the kept pictures may hold before those not asked for lately go: most of a star's levels
    // (4.7 KB each), kept small because the pet's whole memory is counted in a few megabytes.
    static constexpr qint64 budgetBytes = 1 << 20;

    // `picture` at `level` (0-256), or null when it is too large or not 32-bit premultiplied.
    const QImage& get(const QImage& picture, int level);
    // Drops pictures no frame has asked for lately once the budget is spent.
    void endFrame();

private:
    struct Key {
        qint64 image;
        int level;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return std::hash<qint64>()(k.image) * 257 + size_t(k.level); }
    };
    struct Entry {
        QImage faded;
        QImage source; // keeps the cache key from being reused while the entry lives
        quint64 used;
    };
    std::unordered_map<Key, Entry, KeyHash> entries_;
    qint64 bytes_ = 0;
    quint64 frame_ = 0;
    QImage none_;
};

} // namespace kit
