#include "kit/FlatCache.h"

#include <QPainter>
#include <functional>

namespace kit {

size_t FlatCache::KeyHash::operator()(const Key& k) const {
    size_t h = k.pieces.size();
    for (const auto& [image, at] : k.pieces) {
        h ^= std::hash<qint64>()(image) + 0x9e3779b9 + (h << 6) + (h >> 2);
        h ^= std::hash<int>()(at.x() * 8191 + at.y()) + 0x9e3779b9 + (h << 6) + (h >> 2);
    }
    return h;
}

QImage FlatCache::get(const std::vector<Piece>& pieces, QPoint& origin) {
    QRect box;
    for (const Piece& p : pieces)
        box |= QRect(p.at, p.image.size());
    origin = box.topLeft();
    probe_.pieces.clear();
    for (const Piece& p : pieces)
        probe_.pieces.emplace_back(p.image.cacheKey(), p.at - origin);
    auto it = entries_.find(probe_);
    if (it != entries_.end() && it->second.tried) {
        it->second.used = frame_;
        ++counts_.hits;
        return it->second.picture;
    }
    if (qint64(box.width()) * box.height() > largestPicture) return {};
    if (it == entries_.end()) {
        // Composing costs several copies: a pose seen once (a squash, a jump) is drawn piece by piece,
        // one seen again is composed.
        makeRoom(0);
        entries_.emplace(probe_, Entry{{}, false, frame_});
        ++counts_.first;
        return {};
    }
    entries_.erase(it);
    Entry entry;
    entry.tried = true;
    entry.picture = compose(pieces, box);
    entry.used = frame_;
    const qint64 bytes = entry.picture.sizeInBytes();
    makeRoom(bytes);
    bytes_ += bytes;
    entry.picture.isNull() ? ++counts_.refused : ++counts_.composed;
    return entries_.emplace(probe_, std::move(entry)).first->second.picture;
}

bool FlatCache::solid(const QImage& image) {
    const qint64 key = image.cacheKey();
    if (auto it = solid_.find(key); it != solid_.end()) return it->second;
    bool clean = image.format() == QImage::Format_ARGB32_Premultiplied;
    for (int y = 0; clean && y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (const int alpha = qAlpha(line[x]); alpha != 0 && alpha != 255) {
                clean = false;
                break;
            }
    }
    if (solid_.size() >= 512) solid_.clear();
    solid_.emplace(key, clean);
    return clean;
}

QImage FlatCache::compose(const std::vector<Piece>& pieces, const QRect& box) {
    // A translucent pixel blends differently over a picture than over the view.
    for (const Piece& p : pieces)
        if (!solid(p.image)) return {};
    QImage out(box.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(0);
    QPainter painter(&out);
    for (const Piece& p : pieces)
        painter.drawImage(p.at - box.topLeft(), p.image);
    return out;
}

void FlatCache::makeRoom(qint64 bytes) {
    while (!entries_.empty() && (bytes_ + bytes > capacityBytes || entries_.size() >= 256)) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.used < oldest->second.used) oldest = it;
        bytes_ -= oldest->second.picture.sizeInBytes();
        entries_.erase(oldest);
    }
}

} // namespace kit
