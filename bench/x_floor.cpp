// The least a drawing overlay can cost the X server: the app's own full-screen overlay showing nothing but
// one 64x64 opaque square that moves 3 px a frame, 30 frames a second, so each frame sends the square's
// old and new box the way the app sends its pixels. bench/app-standing runs it beside oneko: what it
// costs the server is the floor under any client that draws at that rate, whatever it draws.
// Usage: x_floor [SECONDS] (default 20).
#include "desk/OverlayWindow.h"
#include "kit/ShapeNode.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "x_floor: DISPLAY is not set\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    constexpr double side = 64, step = 3; // points

    QScreen* screen = QGuiApplication::primaryScreen();
    const QSizeF size = screen->geometry().size();
    const auto root = kit::Node::make();
    const auto square = kit::ShapeNode::rect(QRectF(0, 0, side, side));
    square->fillColour = QColor(0x80, 0x40, 0x20);
    square->strokeColour = Qt::transparent;
    square->antialiased = false;
    square->position = QPointF(200, size.height() / 3);
    root->addChild(square);

    desk::OverlayWindow overlay(screen);
    overlay.setContent(root.get(), QRectF(QPointF(0, 0), size));
    overlay.setClickThrough(true);
    overlay.canRest = [] { return false; };
    double dx = step;
    overlay.onFrame = [&](double) {
        if (square->position.x() + dx < 0 || square->position.x() + dx + side > size.width()) dx = -dx;
        square->position.rx() += dx;
    };
    overlay.show();
    QTimer::singleShot(int(seconds * 1000), &app, &QApplication::quit);
    const int status = QApplication::exec();
    overlay.setContent(nullptr, {});
    return status;
}
