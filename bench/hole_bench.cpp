// Renders the black-hole portal at its largest (the bench's radius 110, at the top of its opening
// overshoot and its breath) in the middle of a 1920x1080 overlay for 600 frames, as the overlay does:
// the layers painted for the frame's time, the display list brought up to date, the dirty region
// cleared and repainted. Prints the cost of a frame with additive layers (the bench's portal) and with
// alpha-blended ones (the doors').
#include "gfx/BlackHole.h"
#include "kit/Renderer.h"
#include "kit/Scene.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

constexpr int frames = 600;
constexpr double step = 1.0 / 60;

void run(bool additive, bool print = true) {
    auto scene = kit::Scene::make(QSizeF(1920, 1080));
    auto holder = kit::Node::make();
    holder->position = {960, 540};
    holder->setScale(1.18); // the opening's overshoot
    auto portal = BlackHole::proposed(110, additive);
    portal->removeAllActions();
    portal->setScale(1.04); // the top of a breath
    holder->addChild(portal);
    scene->addChild(holder);

    kit::Renderer renderer(QRectF(0, 0, 1920, 1080));
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QElapsedTimer clock;
    qint64 spent = 0;
    double dirtyPixels = 0;
    for (int i = 0; i < frames; ++i) {
        clock.start();
        scene->evaluateActions(step);
        for (const QRect& r : renderer.repaint(*scene, target))
            dirtyPixels += double(r.width()) * r.height();
        if (i > 0) spent += clock.nsecsElapsed(); // the first frame makes every picture
    }
    if (print)
        std::printf("%-9s %8.3f ms/frame  %10.0f dirty pixels/frame\n", additive ? "additive" : "alpha",
                    spent / 1e6 / (frames - 1), dirtyPixels / frames);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::printf("black hole at its largest on a 1920x1080 overlay, %d frames (target: under 2 ms)\n", frames);
    run(true, false); // warms up: fonts, allocations, page faults
    run(true);
    run(false);
    return 0;
}
