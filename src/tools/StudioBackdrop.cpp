// The pictures the studio paints itself: the portrait desktop behind a short, the pointer and the end
// card.
#include "tools/Studio.h"
#include "tools/StudioPictures.h"

#include "gfx/PixelDraw.h"
#include "gfx/PixelFont.h"
#include "kit/Fonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace Studio {

namespace {

constexpr double W = 540, H = 960; // points
constexpr double pixelsPerPoint = 4;

// Points with the origin at the bottom left, as the scene counts them, to the painter's top-left ones.
QRectF up(double x, double y, double w, double h) {
    return {x, H - y - h, w, h};
}
QPointF up(double x, double y) {
    return {x, H - y};
}

QFont systemFont(double size, QFont::Weight weight = QFont::Normal) {
    QFont f = kit::Fonts::font(QStringLiteral("HelveticaNeue-Medium"), size);
    f.setWeight(weight);
    return f;
}

// Text whose bottom-left corner is at (x, y) in scene points.
void text(QPainter& p, const QString& s, double x, double y, const QFont& font, const QColor& colour) {
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPointF(x, H - y - QFontMetricsF(font).descent()), s);
}

void glow(QPainter& p, QColor colour, QPointF centre, double radius) {
    QRadialGradient g(up(centre.x(), centre.y()), radius);
    g.setColorAt(0, colour);
    colour.setAlphaF(0);
    g.setColorAt(1, colour);
    p.fillRect(QRectF(0, 0, W, H), g);
}

// A soft shadow: the shape drawn small and scaled up smoothly.
void shadow(QPainter& p, const QRectF& r, double radius, double blur, QPointF offset, QColor colour) {
    constexpr double shrink = 8; // pixels of the full picture per pixel of the small one
    const double margin = blur * 2;
    const QRectF area = r.adjusted(-margin, -margin, margin, margin).translated(offset);
    const QSize small((area.size() * pixelsPerPoint / shrink).toSize());
    QImage image(small, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter s(&image);
        s.setRenderHint(QPainter::Antialiasing);
        s.scale(pixelsPerPoint / shrink, pixelsPerPoint / shrink);
        s.translate(-area.topLeft());
        s.setPen(Qt::NoPen);
        s.setBrush(colour);
        s.drawRoundedRect(r.translated(offset), radius, radius);
    }
    // Two passes of shrinking and growing again spread the edge over about the blur radius.
    const QSize tiny((QSizeF(small) / (blur * pixelsPerPoint / shrink / 2)).toSize().expandedTo(QSize(1, 1)));
    image = image.scaled(tiny, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(area, image);
    p.restore();
}

void roundedBox(QPainter& p, const QRectF& r, double radius, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// The six panel icons, each in a 46-point square: files, notes, calendar, music, text editor, settings.
void icon(QPainter& p, int k, const QRectF& r) {
    p.save();
    p.translate(r.topLeft());
    p.scale(r.width() / 46, r.height() / 46);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(2, 2, 42, 42);
    switch (k) {
    case 0: { // files: a blue folder
        roundedBox(p, tile, 9, QColor(235, 240, 248));
        roundedBox(p, QRectF(8, 12, 14, 8), 2, QColor(60, 130, 220));
        roundedBox(p, QRectF(8, 15, 30, 20), 3, QColor(82, 156, 240));
        break;
    }
    case 1: { // notes: a yellow pad with lines
        roundedBox(p, tile, 9, QColor(255, 255, 250));
        roundedBox(p, QRectF(2, 2, 42, 11), 0, QColor(250, 204, 60));
        p.setPen(QPen(QColor(200, 200, 190), 1.2));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(8, 20 + 6 * i), QPointF(38, 20 + 6 * i));
        break;
    }
    case 2: { // calendar: a red top and the day
        roundedBox(p, tile, 9, Qt::white);
        p.setPen(QColor(230, 70, 60));
        p.setFont(systemFont(7, QFont::Bold));
        p.drawText(QRectF(2, 5, 42, 9), Qt::AlignCenter, QStringLiteral("THU"));
        p.setPen(QColor(40, 40, 40));
        p.setFont(systemFont(20));
        p.drawText(QRectF(2, 13, 42, 28), Qt::AlignCenter, QStringLiteral("26"));
        break;
    }
    case 3: { // music: a note on red
        QLinearGradient g(0, 2, 0, 44);
        g.setColorAt(0, QColor(250, 90, 110));
        g.setColorAt(1, QColor(240, 50, 80));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(tile, 9, 9);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(12, 27, 9, 7));
        p.drawEllipse(QRectF(25, 24, 9, 7));
        p.drawRect(QRectF(19, 12, 2.2, 19));
        p.drawRect(QRectF(32, 9, 2.2, 19));
        p.drawPolygon(QPolygonF({QPointF(19, 12), QPointF(34.2, 9), QPointF(34.2, 13), QPointF(19, 16)}));
        break;
    }
    case 4: { // text editor: a page with lines
        roundedBox(p, tile, 9, QColor(70, 80, 95));
        roundedBox(p, QRectF(11, 7, 24, 32), 2, Qt::white);
        p.setPen(QPen(QColor(120, 130, 145), 1.5));
        for (int i = 0; i < 5; ++i)
            p.drawLine(QPointF(15, 14 + 5 * i), QPointF(i == 4 ? 24 : 31, 14 + 5 * i));
        break;
    }
    default: { // settings: a gear
        roundedBox(p, tile, 9, QColor(140, 145, 155));
        p.translate(23, 23);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(225, 228, 232));
        for (int i = 0; i < 8; ++i) {
            p.drawRect(QRectF(-3, -15, 6, 8));
            p.rotate(45);
        }
        p.drawEllipse(QPointF(0, 0), 10, 10);
        p.setBrush(QColor(140, 145, 155));
        p.drawEllipse(QPointF(0, 0), 4, 4);
        break;
    }
    }
    p.restore();
}

// The window's buttons at the right end of its title bar, centred on height `y`: minimise, maximise
// and close, drawn as dark glyphs, close on a light disc.
void windowButtons(QPainter& p, double maxX, double y) {
    p.save();
    const QColor ink = QColor::fromRgbF(0.24f, 0.24f, 0.24f);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.84f, 0.84f, 0.84f));
    const QPointF close = up(maxX - 18, y);
    p.drawEllipse(close, 9, 9);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawLine(close + QPointF(-3.5, -3.5), close + QPointF(3.5, 3.5));
    p.drawLine(close + QPointF(-3.5, 3.5), close + QPointF(3.5, -3.5));
    const QPointF maximise = up(maxX - 44, y);
    p.drawRect(QRectF(maximise - QPointF(4, 4), QSizeF(8, 8)));
    const QPointF minimise = up(maxX - 70, y);
    p.drawLine(minimise + QPointF(-4, 3.5), minimise + QPointF(4, 3.5));
    p.restore();
}

// Small tray symbols, white, each in a 16-point square whose bottom-left is (x, y).
void trayIcon(QPainter& p, int k, double x, double y) {
    p.save();
    p.translate(up(x, y + 16));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    switch (k) {
    case 0: // the network: three arcs over a dot
        for (int r = 1; r <= 3; ++r) {
            const double s = 4.5 * r;
            p.drawArc(QRectF(8 - s, 14 - s, 2 * s, 2 * s), 45 * 16, 90 * 16);
        }
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 13.5), 1.2, 1.2);
        break;
    case 1: // the sound: a speaker and two waves
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({{1, 6}, {4, 6}, {8, 2.5}, {8, 13.5}, {4, 10}, {1, 10}}));
        p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(6, 4.5, 5, 7), -60 * 16, 120 * 16);
        p.drawArc(QRectF(5, 2, 9, 12), -60 * 16, 120 * 16);
        break;
    default: // the battery, mostly full
        p.drawRoundedRect(QRectF(1, 4.5, 12, 7), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(13.5, 6.5, 1.8, 3));
        p.drawRect(QRectF(2.8, 6.3, 7, 3.4));
        break;
    }
    p.restore();
}

// The panel along the bottom, as tall as the floor he walks on (100 points): the application launcher,
// six pinned applications with the running text editor marked, the tray and the clock.
void panel(QPainter& p) {
    p.fillRect(up(0, 0, W, 100), QColor::fromRgbF(0.06f, 0.07f, 0.09f, 0.82f));
    p.fillRect(up(0, 99.5, W, 0.5), QColor::fromRgbF(1, 1, 1, 0.18f));
    // The launcher: a grid of nine dots.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            p.drawEllipse(up(20 + 7 * column, 43 + 7 * row), 2.2, 2.2);
    for (int k = 0; k < 6; ++k)
        icon(p, k, up(56 + k * 52, 27, 46, 46));
    // The running application: a bar under its icon.
    p.fillRect(up(56 + 4 * 52 + 15, 14, 16, 3), QColor::fromRgbF(0.55f, 0.78f, 1, 1));
    for (int k = 0; k < 3; ++k)
        trayIcon(p, k, 372 + 22 * k, 42);
    const QFont time = systemFont(15, QFont::Bold), day = systemFont(10);
    const QString clock = QStringLiteral("10:42"), date = QStringLiteral("Thu 26 Nov");
    const double centre = 492;
    text(p, clock, centre - QFontMetricsF(time).horizontalAdvance(clock) / 2, 51, time, Qt::white);
    text(p, date, centre - QFontMetricsF(day).horizontalAdvance(date) / 2, 35, day,
         QColor::fromRgbF(1, 1, 1, 0.8f));
}

} // namespace

QImage backdrop(QRectF w) {
    QImage image(int(W * pixelsPerPoint), int(H * pixelsPerPoint), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(pixelsPerPoint, pixelsPerPoint);

    // Wallpaper at 68 degrees from the bottom-left corner, then two glows.
    const double angle = 68 * M_PI / 180;
    const QPointF direction(std::cos(angle), std::sin(angle));
    const double reach = W * direction.x() + H * direction.y();
    QLinearGradient wall(up(0, 0), up(reach * direction.x(), reach * direction.y()));
    wall.setColorAt(0, QColor::fromRgbF(0.05f, 0.16f, 0.24f));
    wall.setColorAt(0.5, QColor::fromRgbF(0.09f, 0.36f, 0.42f));
    wall.setColorAt(1, QColor::fromRgbF(0.42f, 0.66f, 0.62f));
    p.fillRect(QRectF(0, 0, W, H), wall);
    glow(p, QColor::fromRgbF(0.75f, 0.9f, 0.8f, 0.28f), {430, 770}, 360);
    glow(p, QColor::fromRgbF(0.1f, 0.5f, 0.75f, 0.3f), {60, 330}, 380);

    // The window: a rounded white sheet with its title bar, its menus and a short list.
    const QRectF win = up(w.x(), w.y(), w.width(), w.height());
    shadow(p, win, 11, 28, QPointF(0, 12), QColor::fromRgbF(0, 0, 0, 0.45f));
    QPainterPath outline;
    outline.addRoundedRect(win, 11, 11);
    p.save();
    p.fillPath(outline, Qt::white);
    p.setClipPath(outline);
    const double maxX = w.x() + w.width(), maxY = w.y() + w.height();
    p.fillRect(up(w.x(), maxY - 30, w.width(), 30), QColor::fromRgbF(0.93f, 0.93f, 0.93f));
    p.fillRect(up(w.x(), maxY - 30.5, w.width(), 0.5), QColor::fromRgbF(0.8f, 0.8f, 0.8f));
    windowButtons(p, maxX, maxY - 15);
    const QFont titleFont = systemFont(12.5, QFont::DemiBold);
    const QString title = QStringLiteral("to do");
    text(p, title, w.x() + (w.width() - QFontMetricsF(titleFont).horizontalAdvance(title)) / 2, maxY - 23,
         titleFont, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    // The editor's own menus, in a row under its title bar.
    const QFont menus = systemFont(11.5);
    double x = w.x() + 14;
    for (const char* name : {"File", "Edit", "View", "Search", "Help"}) {
        const QString t = QString::fromLatin1(name);
        text(p, t, x, maxY - 47, menus, QColor::fromRgbF(0.25f, 0.25f, 0.25f));
        x += QFontMetricsF(menus).horizontalAdvance(t) + 14;
    }
    p.fillRect(up(w.x(), maxY - 53, w.width(), 0.5), QColor::fromRgbF(0.88f, 0.88f, 0.88f));
    text(p, QStringLiteral("Today"), w.x() + 24, maxY - 84, systemFont(24, QFont::Bold),
         QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    const QString items[] = {QStringLiteral("☐  reply to emails"), QStringLiteral("☐  lunch"),
                             QStringLiteral("☐  actually do some work")};
    for (int i = 0; i < 3; ++i)
        text(p, items[i], w.x() + 24, maxY - 118 - 27 * i, systemFont(15),
             QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    p.restore();

    panel(p);
    return image;
}

QImage pointerImage() {
    // The arrow at six pixels per point, so at 1.5 times its size it lands on whole film pixels.
    constexpr double k = 6;
    QImage image(int(17 * k), int(23 * k), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(k, k);
    const QPolygonF arrow(
        {{4, 2}, {4, 18.5}, {7.8, 14.8}, {10.4, 20.6}, {12.9, 19.5}, {10.4, 13.9}, {15.4, 13.9}});
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    return image;
}

QImage endCard() {
    QImage image(1080, 1920, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    PixelDraw::pemmet(p, QPointF(358, 520), 14, true);
    PixelFont::centred(p, QStringLiteral("PEMMET"), QRectF(0, 0, 1080, 0), 930, 14, PixelDraw::gold());
    p.setPen(Qt::white);
    p.setFont(systemFont(44, QFont::Medium));
    p.drawText(QRectF(60, 1050, 960, 60), Qt::AlignCenter,
               QStringLiteral("A tiny pet that lives on your Linux desktop"));
    roundedBox(p, QRectF(210, 1190, 660, 132), 66, Qt::white);
    p.setPen(QColor::fromRgbF(0.08f, 0.08f, 0.08f));
    p.setFont(systemFont(54, QFont::Bold));
    p.drawText(QRectF(210, 1220, 660, 70), Qt::AlignCenter, QStringLiteral("  Download for Linux"));
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.9f));
    QFont mono = kit::Fonts::font(QStringLiteral("Menlo-Bold"), 40);
    mono.setWeight(QFont::Medium);
    p.setFont(mono);
    p.drawText(QRectF(60, 1370, 960, 56), Qt::AlignCenter, QStringLiteral("pemmet.app"));
    return image;
}

} // namespace Studio
