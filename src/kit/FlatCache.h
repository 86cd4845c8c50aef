#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <unordered_map>
#include <vector>

namespace kit {

// Pictures of several sprites composed into one, so that a subtree drawn as one picture
// (Node::flattened) costs one copy instead of one blend per overlapping sprite. Composing is exact only
// for pixels that are wholly opaque or wholly clear: the top opaque pixel is what the view shows either
// way. A set of pieces with any pixel in between composes to nothing, and is then drawn piece by piece.
class FlatCache {
public:
    struct Piece {
        QImage image; // premultiplied
        QPoint at;    // view pixels
    };

    // The pieces, in draw order, as one picture whose top-left lands at `origin` (view pixels); null
    // the first time these pieces are asked for, and when they cannot be composed exactly or would be
    // too large to keep. The same pieces at other places the same distance apart give the same
    // picture, composed once.
    QImage get(const std::vector<Piece>& pieces, QPoint& origin);
    // Ages the pictures; the least recently asked for go first once the cache is full.
    void endFrame() { ++frame_; }

    static constexpr qint64 capacityBytes = 512 * 1024;
    static constexpr qint64 largestPicture = 256 * 256; // pixels

    // What get() found, for benches and tests.
    struct Counts {
        quint64 first = 0, hits = 0, composed = 0, refused = 0; // first: seen once, not composed
    };
    const Counts& counts() const { return counts_; }
    size_t size() const { return entries_.size(); }
    qint64 bytes() const { return bytes_; }

private:
    struct Key {
        // Each picture's cache key (never given to another picture) and its offset from the origin.
        std::vector<std::pair<qint64, QPoint>> pieces;
        bool operator==(const Key& o) const { return pieces == o.pieces; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Entry {
        QImage picture;     // null: not composed yet, or the pieces cannot be composed exactly
        bool tried = false; // composed (or refused), not only seen once
        quint64 used = 0;
    };
    QImage compose(const std::vector<Piece>& pieces, const QRect& box);
    // Whether every pixel of `image` is wholly opaque or wholly clear (worked out once a picture).
    bool solid(const QImage& image);
    void makeRoom(qint64 bytes);

    std::unordered_map<Key, Entry, KeyHash> entries_;
    qint64 bytes_ = 0;
    quint64 frame_ = 0;
    Counts counts_;
    Key probe_;                              // reused for look-ups, so a hit allocates nothing
    std::unordered_map<qint64, bool> solid_; // by picture cache key
};

} // namespace kit
