#pragma once

#include <QImage>
#include <QRect>
#include <QtGlobal>
#include <vector>

namespace desk {

// What a redraw really changed. The renderer marks a node's old and new box dirty whenever any of its
// inputs moved, but many such frames leave most of their pixels as they were (a sprite moved by less
// than a pixel, a pose that repeats, a blink's frame that matches the last). Each frame sent costs
// the X server and the compositor per box and per row, so only the changed pixels need to go.
namespace changedPixels {

// Copies the pixels of `rects` (inside `image`, 32 bits a pixel) into the start of `kept` (grown to
// hold them and a few pixels more, never shrunk), rectangle after rectangle, row after row.
void keep(const QImage& image, const std::vector<QRect>& rects, std::vector<quint32>& kept);

// The parts of `rects` whose pixels in `image` differ from `kept` (as keep() left it for the same
// rectangles): each rectangle becomes the bands of its rows that changed, split where at least
// `gapRows` unchanged rows lie between two bands, each band cut to its changed columns. Rectangles
// that did not change are left out; the answer's rectangles lie inside `rects` and are disjoint.
std::vector<QRect> of(const QImage& image, const std::vector<QRect>& rects, const std::vector<quint32>& kept,
                      int gapRows = 4);

// Which redrawn rectangles are worth comparing. A rectangle redrawn at the same place as in the frame
// before, whose pixels changed (nearly) wholly the last `learnFrames` times it was compared (a twinkling
// star: its box changes on every step), is sent whole, without the copy aside and the compare, except
// every `checkEvery`th redraw, which compares it again. Holds one frame's rectangles.
class Habits {
public:
    static constexpr int learnFrames = 2;
    static constexpr int checkEvery = 4;

    // Splits `rects` into those to keep aside and compare and those to send whole.
    void split(const std::vector<QRect>& rects, std::vector<QRect>& compared, std::vector<QRect>& whole);
    // What of() found for `compared` (as split() gave them): `cut`, its answer.
    void learn(const std::vector<QRect>& compared, const std::vector<QRect>& cut);

private:
    struct Entry {
        QRect rect;
        quint64 corner = 0, far = 0; // its top left and bottom right corners, as entryOf() packs them
        int wholly = 0;              // compares in a row that found it changed (nearly) wholly
        int unchecked = 0;           // redraws in a row sent whole without a compare
    };
    static Entry entryOf(const QRect& r);
    // Both corners mixed, so that boxes in a row or a column spread over the table.
    static size_t hashOf(const Entry& e) {
        return size_t((e.corner * 0x9E3779B97F4A7C15ull ^ e.far) * 0xC2B2AE3D27D4EB4Full >> 32);
    }
    std::vector<Entry> last_, now_;
    std::vector<int> table_; // last_'s entries by hashOf(), open addressing; -1 where empty
};

} // namespace changedPixels

} // namespace desk
