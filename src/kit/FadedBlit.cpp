#include "kit/FadedBlit.h"

#include <algorithm>

namespace kit::fadedBlit {

namespace {

// Each channel of `pixel` times `a` / 255, rounded as the painter's blending rounds it.
inline quint32 byteMul(quint32 pixel, quint32 a) {
    quint64 t = ((quint64(pixel) | (quint64(pixel) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return quint32(t) | quint32(t >> 24);
}

} // namespace

int level(double opacity) {
    return int(std::clamp(opacity, 0.0, 1.0) * 256);
}

bool draw(QImage& target, QPoint at, const QImage& picture, double opacity, const QRect& clip) {
    if (target.format() != QImage::Format_ARGB32_Premultiplied ||
        picture.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int whole = level(opacity);
    if (whole >= 256) return false;
    const QRect area = QRect(at, picture.size()) & clip & target.rect();
    if (whole <= 0 || area.isEmpty()) return true;
    const quint32 a = quint32(whole * 255) >> 8;
    // Where a painter on `target` draws: the painter made the picture its own when it began, so no
    // detaching copy here (bits() would make one if the picture were shared since).
    uchar* const bits = const_cast<uchar*>(target.constBits());
    const qsizetype stride = target.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* out = reinterpret_cast<quint32*>(bits + stride * y) + area.left();
        const auto* in =
            reinterpret_cast<const quint32*>(picture.constScanLine(y - at.y())) + (area.left() - at.x());
        quint32 seen = 0, faded = 0;
        for (int x = 0, n = area.width(); x < n; ++x) {
            const quint32 s = in[x];
            if (s == 0) continue;
            if (s != seen) {
                seen = s;
                faded = byteMul(s, a);
            }
            const quint32 d = out[x];
            out[x] = d == 0 ? faded : faded + byteMul(d, 255 - (faded >> 24));
        }
    }
    return true;
}

} // namespace kit::fadedBlit
