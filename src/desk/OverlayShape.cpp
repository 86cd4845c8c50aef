#include "desk/OverlayShape.h"

#include <vector>

namespace desk::overlayShape {

namespace {

struct Span {
    int left;
    int right; // exclusive
    bool operator==(const Span&) const = default;
};

// The runs of non-transparent pixels of one row.
void rowSpans(const QRgb* row, int width, std::vector<Span>& out) {
    out.clear();
    int x = 0;
    while (x < width) {
        while (x < width && qAlpha(row[x]) == 0)
            ++x;
        if (x == width) break;
        const int start = x;
        while (x < width && qAlpha(row[x]) != 0)
            ++x;
        out.push_back({start, x});
    }
}

} // namespace

QRegion opaqueRegion(const QImage& source, QPoint offset) {
    if (source.isNull()) return {};
    const QImage image =
        source.format() == QImage::Format_ARGB32_Premultiplied || source.format() == QImage::Format_ARGB32
            ? source
            : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width(), height = image.height();

    // Rows with the same runs are joined into one band, which keeps the rectangle list y-x sorted and
    // banded as QRegion::setRects wants it, and short for the usual blocky sprites.
    std::vector<QRect> rects;
    std::vector<Span> band, spans;
    int bandTop = 0;
    auto closeBand = [&](int bottom) {
        for (const Span& s : band)
            rects.emplace_back(offset.x() + s.left, offset.y() + bandTop, s.right - s.left, bottom - bandTop);
    };
    for (int y = 0; y < height; ++y) {
        rowSpans(reinterpret_cast<const QRgb*>(image.constScanLine(y)), width, spans);
        if (spans != band) {
            closeBand(y);
            band.swap(spans);
            bandTop = y;
        }
    }
    closeBand(height);

    QRegion region;
    if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
    return region;
}

QRegion drawnIn(const QRegion& dirty, const std::function<void(QPainter&, const QRect&)>& paint) {
    QRegion drawn;
    for (const QRect& rect : dirty) {
        if (rect.isEmpty()) continue;
        QImage scratch(rect.size(), QImage::Format_ARGB32_Premultiplied);
        scratch.fill(Qt::transparent);
        QPainter painter(&scratch);
        painter.translate(-rect.topLeft());
        paint(painter, rect);
        painter.end();
        drawn += opaqueRegion(scratch, rect.topLeft());
    }
    return drawn;
}

} // namespace desk::overlayShape
