#include "ui/Picture.h"

#include "gfx/SpriteBook.h"

#include <QPainter>
#include <cmath>

namespace Picture {

QRectF place(const QString& name, const QRectF& rect) {
    return place(name, rect, SpriteBook::shared());
}

QRectF place(const QString& name, const QRectF& rect, SpriteBook& book) {
    const QSizeF size = book.texture(name)->size();
    const double sw = std::max(1.0, size.width()), sh = std::max(1.0, size.height());
    const double s = std::max(1.0, std::min(std::floor(rect.width() / sw), std::floor(rect.height() / sh)));
    return QRectF(rect.center().x() - sw * s / 2, rect.bottom() - sh * s, sw * s, sh * s);
}

void draw(QPainter& painter, const QString& name, const QRectF& rect, bool dim) {
    SpriteBook& book = SpriteBook::shared();
    QImage image = book.image(name);
    if (image.isNull()) image = book.texture(name)->image();
    if (image.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setOpacity(dim ? 0.35 : 1.0);
    painter.drawImage(place(name, rect, book), image);
    painter.restore();
}

} // namespace Picture
