#include "gfx/PixelDraw.h"

#include "gfx/PixelFont.h"
#include "gfx/SpriteBook.h"
#include "services/Settings.h"

#include <algorithm>
#include <cmath>

namespace PixelDraw {

namespace {

QColor rgb(float red, float green, float blue) {
    return QColor::fromRgbF(red, green, blue);
}

// Hue, saturation and value from 0 to 1 in double precision; a grey has hue 0.
void toHsv(double r, double g, double b, double& h, double& s, double& v) {
    const double high = std::max({r, g, b}), low = std::min({r, g, b}), chroma = high - low;
    h = 0;
    if (chroma > 0) {
        if (high == r)
            h = std::fmod((g - b) / chroma + 6, 6);
        else if (high == g)
            h = (b - r) / chroma + 2;
        else
            h = (r - g) / chroma + 4;
        h /= 6;
    }
    s = high > 0 ? chroma / high : 0;
    v = high;
}

// Back to 0xRRGGBB, each component cut to its whole part.
quint32 fromHsv(double h, double s, double v) {
    const double sector = h * 6, floor = std::floor(sector), f = sector - floor;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r, g, b;
    switch (int(floor) % 6) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    auto byte = [](double x) { return quint32(std::clamp(x * 255, 0.0, 255.0)); };
    return byte(r) << 16 | byte(g) << 8 | byte(b);
}

} // namespace

const QColor& ink() {
    static const QColor colour = rgb(0.16f, 0.12f, 0.17f);
    return colour;
}
const QColor& backdrop() {
    static const QColor colour = rgb(0.23f, 0.19f, 0.27f);
    return colour;
}
const QColor& panel() {
    static const QColor colour = rgb(0.30f, 0.25f, 0.35f);
    return colour;
}
const QColor& cream() {
    static const QColor colour = rgb(1.0f, 0.95f, 0.84f);
    return colour;
}
const QColor& muted() {
    static const QColor colour = rgb(0.76f, 0.68f, 0.80f);
    return colour;
}
const QColor& gold() {
    static const QColor colour = rgb(1.0f, 0.82f, 0.30f);
    return colour;
}

Colours shades(quint32 colour) {
    double h, s, v;
    toHsv(((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0, h, s, v);
    return {{u'b', colour},
            {u'd', fromHsv(h, std::min(s + 0.12, 1.0), v * 0.82)},
            {u'l', fromHsv(h, s * 0.55, std::min(v * 1.08 + 0.08, 1.0))}};
}

Colours bodyColours() {
    const std::optional<qint64> stored =
        bodyColourSource ? bodyColourSource() : Settings::bodyColour.stored();
    if (!stored) return {};
    return shades(quint32(quint64(*stored)));
}

QColor blended(const QColor& colour, double fraction, const QColor& target) {
    if (!colour.isValid() || !target.isValid()) return colour;
    const QColor from = colour.toRgb(), to = target.toRgb();
    auto mix = [fraction](float a, float b) { return float(a + (b - a) * fraction); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

void block(QPainter& painter, const QRectF& rect, const QColor& face, std::optional<QColor> corner,
           int depth) {
    const QRectF r = rect.normalized();
    painter.fillRect(r, ink());
    if (corner) {
        for (QPointF at : {r.topLeft(), QPointF(r.right() - 3, r.top()), QPointF(r.left(), r.bottom() - 3),
                           QPointF(r.right() - 3, r.bottom() - 3)})
            painter.fillRect(QRectF(at, QSizeF(3, 3)), *corner);
    }
    const QRectF f = r.adjusted(3, 3, -3, -3);
    painter.fillRect(f, face);
    painter.fillRect(QRectF(f.left(), f.top(), f.width(), 3), blended(face, 0.28, Qt::white));
    if (depth > 0)
        painter.fillRect(QRectF(f.left(), f.bottom() - 3.0 * depth, f.width(), 3.0 * depth),
                         blended(face, 0.32, Qt::black));
}

QImage bannerImage(const QStringList& lines, const QColor& accent) {
    double widest = 0;
    for (qsizetype i = 0; i < lines.size(); ++i)
        widest = std::max(widest, PixelFont::width(lines[i], i == 0 ? 3 : 2));
    const int w = lines.isEmpty() ? 148 : int(std::ceil(widest)) + 48;
    const int h = 20 * int(lines.size()) + 34;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRectF all(0, 0, w, h);
    block(painter, all, panel(), std::nullopt, 2);
    double y = 14;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == 0) {
            PixelFont::centred(painter, lines[i], all, y, 3, accent);
            y += 24;
        } else {
            PixelFont::centred(painter, lines[i], all, y, 2, i == 1 ? cream() : muted());
            y += 18;
        }
    }
    return image;
}

kit::SpriteNode::Ptr banner(const QStringList& lines, const QColor& accent) {
    const QImage image = bannerImage(lines, accent);
    return kit::SpriteNode::make(kit::Texture::fromImage(image), QSizeF(image.width(), image.height()));
}

void pemmet(QPainter& painter, QPointF at, double scale, bool happy, std::optional<Colours> colours) {
    pemmet(painter, at, scale, happy, std::move(colours), SpriteBook::shared());
}

void pemmet(QPainter& painter, QPointF at, double scale, bool happy, std::optional<Colours> colours,
            SpriteBook& book) {
    const Colours use = colours ? *colours : bodyColours();
    struct Part {
        const char* sprite;
        double dx, dy;
    };
    const Part parts[] = {{"foot", 4, 21},
                          {"foot", 15, 21},
                          {"body", 0, 3},
                          {happy ? "eyes_happy" : "eyes_open", 0, 3},
                          {happy ? "mouth_smile" : "mouth_neutral", 0, 3}};
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setOpacity(1);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const Part& part : parts) {
        const QString name = QString::fromLatin1(part.sprite);
        QImage picture = book.image(name, use);
        if (picture.isNull()) picture = book.texture(name, use)->image();
        if (picture.isNull()) continue;
        const QRectF target(at + QPointF(part.dx, part.dy) * scale,
                            QSizeF(picture.width(), picture.height()) * scale);
        painter.drawImage(target, picture);
    }
    painter.restore();
}

} // namespace PixelDraw
