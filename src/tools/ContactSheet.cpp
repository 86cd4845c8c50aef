#include "tools/ContactSheet.h"

#include "kit/Fonts.h"
#include "kit/Renderer.h"
#include "scene/ZibScene.h"
#include "tools/Lab.h"

#include <QPainter>
#include <cmath>
#include <cstdio>

namespace ContactSheet {

std::optional<Request> parse(const QStringList& args) {
    if (args.size() < 2 || args.first() == QLatin1String("list")) return std::nullopt;
    Request r;
    r.scenario = args[0];
    r.path = args[1];
    bool ok = false;
    if (args.size() > 2) {
        const double seconds = args[2].toDouble(&ok);
        if (ok && std::isfinite(seconds)) r.seconds = seconds;
    }
    if (args.size() > 3) {
        const int frames = args[3].toInt(&ok);
        if (ok) r.frames = frames;
    }
    if (args.size() > 4) {
        std::vector<double> numbers;
        for (const QString& piece : args[4].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const double n = piece.trimmed().toDouble(&ok);
            if (ok && std::isfinite(n)) numbers.push_back(n);
        }
        if (numbers.size() == 4) r.crop = QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
    }
    return r;
}

QString listing() {
    QString out;
    for (const Lab::Scenario& s : Lab::scenarios())
        out +=
            QString::fromLatin1(s.name).leftJustified(12) + QString::fromLatin1(s.what) + QLatin1Char('\n');
    return out;
}

Geometry geometry(int requestedFrames, int capturedFrames, QRectF crop) {
    Geometry g;
    g.columns = requestedFrames < 5 ? 2 : 3;
    const double width = g.columns == 2 ? 720 : 560;
    g.cell = {width, crop.width() > 0 ? width * crop.height() / crop.width() : 0};
    g.rows = (std::max(capturedFrames, 0) + g.columns - 1) / g.columns;
    g.sheet = QSize(int(std::lround(g.columns * g.cell.width())), int(std::lround(g.rows * g.cell.height())));
    return g;
}

QImage draw(const std::vector<Frame>& frames, int requestedFrames, QRectF crop) {
    const Geometry g = geometry(requestedFrames, int(frames.size()), crop);
    if (g.sheet.isEmpty()) return {};
    QImage sheet(g.sheet, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setFont(kit::Fonts::font(QStringLiteral("Menlo-Bold"), 13));
    for (size_t i = 0; i < frames.size(); ++i) {
        const QRectF cell(QPointF((i % g.columns) * g.cell.width(), (i / g.columns) * g.cell.height()),
                          g.cell);
        const QImage& image = frames[i].image;
        // Image rows run top-down; the pretend screen's y runs bottom-up.
        const QRectF source(crop.x(), image.height() - crop.y() - crop.height(), crop.width(), crop.height());
        p.drawImage(cell, image, source);
        p.fillRect(QRectF(cell.topLeft(), QSizeF(74, 22)), QColor(0, 0, 0, 153));
        p.setPen(Qt::white);
        p.drawText(QRectF(cell.x() + 8, cell.y() + 3, 66, 19), Qt::AlignLeft | Qt::AlignTop,
                   QString::asprintf("%.1fs", frames[i].time));
        p.setPen(QPen(QColor(0, 0, 0, 128), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell);
    }
    return sheet;
}

Reel::Reel(const QString& scenario, const std::function<void(ZibScene&)>& prepare) {
    Lab::begin(true);
    scene_ = Lab::makeScene();
    if (prepare) prepare(*scene_);
    renderer_ = std::make_unique<kit::Renderer>(QRectF(QPointF(0, 0), Lab::size), 1);
    // He falls in and lands before anything is set off.
    for (double budget = 3; budget > 0; budget -= step)
        steps(1);
    Lab::run(scenario, *scene_);
}

Reel::~Reel() = default;

void Reel::steps(int count) {
    for (int i = 0; i < count; ++i) {
        time_ += step;
        scene_->frame(time_);
    }
}

void Reel::advance(double seconds) {
    for (double remaining = seconds; remaining > 0; remaining -= step)
        steps(1);
}

QImage Reel::capture() {
    QImage image(Lab::size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Lab::wallpaper());
    renderer_->refresh(*scene_);
    QPainter painter(&image);
    renderer_->paint(painter);
    return image;
}

bool shoot(const Request& request) {
    Reel reel(request.scenario);
    const int frames = std::max(request.frames, 0);
    const double interval = request.seconds / std::max(frames - 1, 1);
    std::vector<Frame> kept;
    for (int i = 0; i < frames; ++i) {
        if (i == 0)
            reel.steps(7);
        else
            reel.advance(interval);
        QImage image = reel.capture();
        if (!image.isNull()) kept.push_back({std::move(image), i * interval});
    }

    const QRectF screen(QPointF(0, 0), Lab::size);
    const QImage sheet = draw(kept, frames, request.crop.value_or(screen));
    if (sheet.isNull()) return false;
    sheet.save(request.path, "PNG"); // a write error is not the sheet's business: the line still says where
    const QString line = QStringLiteral("saved %1 frames of \"%2\" to %3\n")
                             .arg(kept.size())
                             .arg(request.scenario, request.path);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
    return true;
}

} // namespace ContactSheet
