#pragma once

#include <QRect>
#include <vector>

namespace desk {

// Where the overlay's window shows pixels drawn alone that its picture lacks: disjoint boxes, listed by
// bands of rows. A night sky with snow keeps a few hundred of them (a star's, a flake's), and every frame
// looks up and cuts out a hundred rectangles: over one plain list those looks were a fifth of the app's
// time at night.
class ShownApart {
public:
    bool empty() const { return live_ == 0; }
    // The boxes, in no order (for tests).
    std::vector<QRect> boxes() const;
    // Whether some box shares a pixel with `rect`.
    bool meets(const QRect& rect) const;
    // Cuts `rect` out of the boxes.
    void forget(const QRect& rect);
    // Adds `box`, which meets no box held.
    void add(const QRect& box);
    void clear();

    // The height of a band, in pixels.
    static constexpr int bandRows = 64;

private:
    // Calls `visit` with the index of every box listed in a band `rect` spans (a box may come more than
    // once, and freed ones too: their slots hold empty rectangles).
    template <class Visit> void eachNear(const QRect& rect, Visit visit) const;
    void list(int index);
    void relist();

    std::vector<QRect> boxes_;            // empty where freed
    std::vector<int> freed_;              // slots of boxes_ to use again
    std::vector<std::vector<int>> bands_; // indices of the boxes that meet each band (or did)
    size_t listed_ = 0;                   // entries in bands_ in all
    int live_ = 0;                        // boxes held
    std::vector<int> hits_;               // forget()'s
    std::vector<QRect> pieces_;           // forget()'s
};

} // namespace desk
