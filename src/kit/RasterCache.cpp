#include "kit/RasterCache.h"

namespace kit {

void RasterCache::prepare(DrawItem& item, const QRectF& local) {
    const QTransform& t = item.transform;
    const QTransform linear(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
    const QPoint place(snapped(t.dx()), snapped(t.dy()));
    auto it = entries_.find(item.node);
    if (it != entries_.end() && it->second.linear == linear && it->second.look.sameContent(item)) {
        it->second.used = frame_;
        item.blit = it->second.image;
        item.blitAt = place + it->second.origin;
        return;
    }
    const QRect area = linear.mapRect(local).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (area.isEmpty() || qint64(area.width()) * area.height() > largestPicture) {
        if (it != entries_.end()) entries_.erase(it);
        return;
    }
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QTransform toImage = linear * QTransform::fromTranslate(-area.left(), -area.top());
    if (item.type == ItemType::label) {
        painter.setWorldTransform(kFlip * toImage);
        paintLabel(painter, item);
    } else {
        painter.setWorldTransform(toImage);
        paintShape(painter, item);
    }
    painter.end();

    Entry& entry = entries_[item.node];
    entry.look.type = item.type;
    entry.look.colour = item.colour;
    entry.look.path = item.path;
    entry.look.stroke = item.stroke;
    entry.look.lineWidth = item.lineWidth;
    entry.look.antialiased = item.antialiased;
    entry.look.font = item.font;
    entry.look.lines = item.lines;
    entry.look.origins = item.origins;
    entry.linear = linear;
    entry.image = image;
    entry.origin = area.topLeft();
    entry.used = frame_;
    item.blit = image;
    item.blitAt = place + entry.origin;
}

void RasterCache::endFrame() {
    ++frame_;
    if (frame_ % 64 != 0) return;
    // A picture a drawn item still holds stays: the renderer keeps the items of nodes that did not
    // change without asking again.
    std::erase_if(entries_, [this](const auto& e) {
        return e.second.used + 64 < frame_ && e.second.image.isDetached();
    });
}

} // namespace kit
