#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace kit {

// Copies a picture onto another with an opacity (source over, 32-bit premultiplied pixels on both), giving
// the same pixels as QPainter's drawImage at a whole-pixel place with that opacity, for less: clear
// pixels of the picture are passed over, and each colour is faded once per run of it (pixel art scaled
// up repeats one colour over whole blocks), where the painter fades and blends every pixel. The night's
// twinkling stars are drawn this way, each at an opacity of its own on every step.
namespace fadedBlit {

// Each channel of `pixel` times `a` / 255, rounded as the painter's blending rounds it.
inline quint32 byteMul(quint32 pixel, quint32 a) {
    quint64 t = ((quint64(pixel) | (quint64(pixel) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return quint32(t) | quint32(t >> 24);
}

// The painter's opacity as the whole number its blending works with (0-256).
int level(double opacity);

// Draws `picture` with its top-left at `at` on `target`, faded to `opacity`, only inside `clip`. False
// (nothing drawn) when the formats are not both 32-bit premultiplied or the opacity is whole (a painter
// copies an opaque picture as fast).
bool draw(QImage& target, QPoint at, const QImage& picture, double opacity, const QRect& clip);

// `picture` faded to `level` (0-255) once, for drawing again and again with drawFaded(): the pixels
// draw() fades on the way. Null when the picture is not 32-bit premultiplied.
QImage faded(const QImage& picture, int level);

// Draws a picture faded() made with its top-left at `at` on `target`, only inside `clip`: the pixels
// draw() gives at that level, rows over clear pixels copied as they are. False (nothing drawn) when the
// formats are not both 32-bit premultiplied.
bool drawFaded(QImage& target, QPoint at, const QImage& picture, const QRect& clip);

// What drawFaded() gives over clear pixels: the rows of `picture` inside `clip` copied onto `target`,
// with its top-left at `at`. False (nothing drawn) when the formats are not both 32-bit premultiplied.
bool copy(QImage& target, QPoint at, const QImage& picture, const QRect& clip);

} // namespace fadedBlit

} // namespace kit
