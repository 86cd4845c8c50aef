#include "app/AppIcon.h"

#include "gfx/PixelDraw.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace AppIcon {

QImage draw() {
    QImage image(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image); // y grows downward
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(100, 100, 824, 824), 185, 185);
    painter.fillPath(tile, QColor::fromRgbF(0.23f, 0.19f, 0.27f));
    painter.setClipPath(tile);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(100, 760, 824, 164), QColor::fromRgbF(0.14f, 0.11f, 0.17f));
    painter.fillRect(QRectF(100, 760, 824, 14), QColor::fromRgbF(0.35f, 0.29f, 0.40f));
    PixelDraw::pemmet(painter, QPointF(200, 150), 26, true);
    painter.end();
    return image;
}

bool write(const QString& path) {
    return draw().save(path, "PNG");
}

QImage scaled(int pixels) {
    return draw().scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

const std::vector<int>& themeSizes() {
    static const std::vector<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

const std::vector<int>& windowSizes() {
    // Up to 128: every size is sent to the X server with each window.
    static const std::vector<int> sizes = {16, 24, 32, 48, 64, 128};
    return sizes;
}

QIcon icon() {
    const QImage whole = draw();
    QIcon icon;
    for (int pixels : windowSizes())
        icon.addPixmap(QPixmap::fromImage(
            whole.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    return icon;
}

} // namespace AppIcon
