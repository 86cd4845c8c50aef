// Renders a 1920x1080 stage with the pet striding across it for 1000 frames and prints the cost of a
// frame repainted whole against one repainted only where it changed.
#include "gfx/PixelRig.h"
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

    Stage() {
        shadow->fillColour = Qt::black;
        shadow->strokeColour = Qt::transparent;
        shadow->alpha = 0.24;
        scene->addChild(shadow);
        rig->zPosition = 30;
        scene->addChild(rig);
        rig->uniform = [](double lo, double) { return lo; };
    }

    // One frame of him walking right at 80 points a second, wrapping at the edge.
    void advance(int i) {
        const double now = i * step;
        const double x = 40 + std::fmod(now * 80, 1840);
        rig->stride(80, step);
        rig->pose(now, QPointF(200, 0), Face::angry, ArmPose::swing);
        rig->position = {std::round(x * 2) / 2, 30};
        shadow->position = {x, 32};
        scene->evaluateActions(step);
    }
};

void run(bool dirtyOnly) {
    Stage stage;
    kit::Renderer renderer(QRectF(0, 0, 1920, 1080));
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    double dirtyPixels = 0;
    QElapsedTimer clock;
    qint64 spent = 0;
    for (int i = 0; i < frames; ++i) {
        stage.advance(i);
        clock.start();
        QPainter painter(&target);
        if (dirtyOnly) {
            const QRegion dirty = renderer.update(*stage.scene);
            for (const QRect& r : dirty)
                dirtyPixels += double(r.width()) * r.height();
            painter.setClipRegion(dirty);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : dirty)
                painter.fillRect(r, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            renderer.paint(painter, dirty);
        } else {
            renderer.update(*stage.scene);
            dirtyPixels += 1920.0 * 1080;
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(target.rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            renderer.paint(painter);
        }
        painter.end();
        spent += clock.nsecsElapsed();
    }
    std::printf("%-14s %8.3f ms/frame  %10.0f dirty pixels/frame\n",
                dirtyOnly ? "dirty region" : "full repaint", spent / 1e6 / frames, dirtyPixels / frames);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::printf("1920x1080 stage, the pet striding across, %d frames (target: dirty region under 0.5 ms)\n",
                frames);
    run(false);
    run(true);
    return 0;
}
