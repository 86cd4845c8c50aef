// Renders a 1920x1080 stage with the pet striding across it (and a score pill in a corner) for 1000
// frames and prints the cost of a frame repainted whole, one repainted only where it changed, and one
// where nothing changed at all. Usage: stage_bench [full|dirty|standing] (one of them alone, e.g. under
// callgrind; all three without).
#include "gfx/PixelRig.h"
#include "kit/LabelNode.h"
#include "kit/Renderer.h"
#include "kit/Scene.h"
#include "kit/ShapeNode.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

constexpr int frames = 1000;
constexpr double step = 1.0 / 30;

struct Stage {
    kit::Scene::Ptr scene = kit::Scene::make(QSizeF(1920, 1080));
    PixelRig::Ptr rig = PixelRig::make(PixelLook::main());
    kit::ShapeNode::Ptr shadow = kit::ShapeNode::ellipse(QSizeF(50, 11));
    kit::ShapeNode::Ptr pill = kit::ShapeNode::rect(QRectF(-40, -11, 80, 22), 11);
    kit::LabelNode::Ptr score = kit::LabelNode::make(QStringLiteral("0"), QStringLiteral("Menlo-Bold"), 13);

    Stage() {
        shadow->fillColour = Qt::black;
        shadow->strokeColour = Qt::transparent;
        shadow->alpha = 0.24;
        scene->addChild(shadow);
        rig->zPosition = 30;
        scene->addChild(rig);
        rig->uniform = [](double lo, double) { return lo; };
        pill->fillColour = QColor(0, 0, 0, 150);
        pill->strokeColour = Qt::transparent;
        pill->position = {1850, 1050};
        pill->zPosition = 50;
        scene->addChild(pill);
        score->position = {1850, 1045};
        score->zPosition = 51;
        scene->addChild(score);
    }

    // One frame of him walking right at 80 points a second, wrapping at the edge; the score goes up
    // every 10 s. Standing, nothing moves.
    void advance(int i, bool walking) {
        if (!walking && i > 0) return;
        if (i % 300 == 0) score->text = QString::number(i / 300);
        const double now = i * step;
        const double x = 40 + std::fmod(now * 80, 1840);
        rig->stride(80, step);
        rig->pose(now, QPointF(200, 0), Face::angry, ArmPose::swing);
        rig->position = {std::round(x * 2) / 2, 30};
        shadow->position = {x, 32};
        scene->evaluateActions(step);
    }
};

enum class Mode { fullRepaint, dirtyRegion, standing };

void run(Mode mode) {
    const bool dirtyOnly = mode != Mode::fullRepaint;
    Stage stage;
    kit::Renderer renderer(QRectF(0, 0, 1920, 1080));
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    double dirtyPixels = 0;
    QElapsedTimer clock;
    qint64 spent = 0;
    for (int i = 0; i < frames; ++i) {
        stage.advance(i, mode != Mode::standing);
        clock.start();
        if (dirtyOnly) {
            // As the overlay does: nothing to paint when nothing changed.
            for (const QRect& r : renderer.repaint(*stage.scene, target))
                dirtyPixels += double(r.width()) * r.height();
        } else {
            renderer.refresh(*stage.scene);
            dirtyPixels += 1920.0 * 1080;
            QPainter painter(&target);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(target.rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            renderer.paint(painter);
        }
        // The first frame draws everything in every mode; it is left out.
        if (i > 0) spent += clock.nsecsElapsed();
    }
    const char* name = mode == Mode::fullRepaint   ? "full repaint"
                       : mode == Mode::dirtyRegion ? "dirty region"
                                                   : "standing";
    std::printf("%-14s %8.4f ms/frame  %10.0f dirty pixels/frame\n", name, spent / 1e6 / (frames - 1),
                dirtyPixels / frames);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::printf("1920x1080 stage, the pet striding across, %d frames (target: dirty region under 0.05 ms)\n",
                frames);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only.isEmpty() || only == QLatin1String("full")) run(Mode::fullRepaint);
    if (only.isEmpty() || only == QLatin1String("dirty")) run(Mode::dirtyRegion);
    if (only.isEmpty() || only == QLatin1String("standing")) run(Mode::standing);
    return 0;
}
