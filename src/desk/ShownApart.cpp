#include "desk/ShownApart.h"

#include "kit/PixelRects.h"

#include <algorithm>

namespace desk {

template <class Visit> void ShownApart::eachNear(const QRect& rect, Visit visit) const {
    const int first = std::max(0, rect.top() / bandRows);
    const int last = std::min(int(bands_.size()) - 1, rect.bottom() / bandRows);
    for (int b = first; b <= last; ++b)
        for (int index : bands_[size_t(b)])
            visit(index);
}

std::vector<QRect> ShownApart::boxes() const {
    std::vector<QRect> out;
    for (const QRect& box : boxes_)
        if (!box.isEmpty()) out.push_back(box);
    return out;
}

bool ShownApart::meets(const QRect& rect) const {
    if (live_ == 0 || rect.isEmpty()) return false;
    bool met = false;
    // A freed slot holds an empty rectangle, which meets nothing; one used again for a box elsewhere is
    // a true answer all the same.
    eachNear(rect, [&](int index) {
        const QRect& box = boxes_[size_t(index)];
        met = met || (!box.isEmpty() && kit::pixelRects::meets(box, rect));
    });
    return met;
}

void ShownApart::forget(const QRect& rect) {
    if (live_ == 0 || rect.isEmpty()) return;
    hits_.clear();
    eachNear(rect, [&](int index) {
        const QRect& box = boxes_[size_t(index)];
        if (!box.isEmpty() && kit::pixelRects::meets(box, rect)) hits_.push_back(index);
    });
    if (hits_.empty()) return;
    std::sort(hits_.begin(), hits_.end());
    hits_.erase(std::unique(hits_.begin(), hits_.end()), hits_.end());
    pieces_.clear();
    for (int index : hits_) {
        QRect& box = boxes_[size_t(index)];
        kit::pixelRects::around(box, kit::pixelRects::common(box, rect), pieces_);
        box = QRect();
        freed_.push_back(index);
        --live_;
    }
    for (const QRect& piece : pieces_)
        add(piece);
    // Freed and moved boxes leave their old entries behind: listed again once they outnumber the live.
    if (listed_ > 4 * size_t(live_) + 256) relist();
}

void ShownApart::add(const QRect& box) {
    if (box.isEmpty()) return;
    int index;
    if (freed_.empty()) {
        index = int(boxes_.size());
        boxes_.push_back(box);
    } else {
        index = freed_.back();
        freed_.pop_back();
        boxes_[size_t(index)] = box;
    }
    ++live_;
    list(index);
}

void ShownApart::list(int index) {
    const QRect& box = boxes_[size_t(index)];
    const int first = std::max(0, box.top() / bandRows), last = std::max(0, box.bottom() / bandRows);
    if (bands_.size() <= size_t(last)) bands_.resize(size_t(last) + 1);
    for (int b = first; b <= last; ++b) {
        std::vector<int>& band = bands_[size_t(b)];
        // A slot used again may still be listed from its last box.
        if (std::find(band.begin(), band.end(), index) != band.end()) continue;
        band.push_back(index);
        ++listed_;
    }
}

void ShownApart::relist() {
    for (std::vector<int>& band : bands_)
        band.clear();
    listed_ = 0;
    for (size_t i = 0; i < boxes_.size(); ++i)
        if (!boxes_[i].isEmpty()) list(int(i));
}

void ShownApart::clear() {
    boxes_.clear();
    freed_.clear();
    for (std::vector<int>& band : bands_)
        band.clear();
    listed_ = 0;
    live_ = 0;
}

} // namespace desk
