#include "kit/FadedCache.h"

#include "kit/FadedBlit.h"

#include <algorithm>

namespace kit {

const QImage& FadedCache::get(const QImage& picture, int level) {
    if (qint64(picture.width()) * picture.height() > largestPixels ||
        picture.format() != QImage::Format_ARGB32_Premultiplied)
        return none_;
    const Key key{picture.cacheKey(), level};
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        QImage faded = fadedBlit::faded(picture, level);
        bytes_ += faded.sizeInBytes();
        it = entries_.emplace(key, Entry{std::move(faded), picture, frame_}).first;
    }
    it->second.used = frame_;
    return it->second.faded;
}

void FadedCache::endFrame() {
    ++frame_;
    if (bytes_ <= budgetBytes) return;
    // The older half of the frames since the longest-kept picture was last asked for goes, except what
    // the frame just drawn asked for: a level not met for that long is met again seldom.
    quint64 oldest = frame_;
    for (const auto& [key, entry] : entries_)
        oldest = std::min(oldest, entry.used);
    const quint64 before = oldest + (frame_ - oldest) / 2;
    std::erase_if(entries_, [&](const auto& e) {
        const quint64 used = e.second.used;
        if (used > before || used + 1 >= frame_) return false;
        bytes_ -= e.second.faded.sizeInBytes();
        return true;
    });
}

} // namespace kit
