// Building the lab's scene on its pretend screen.
#include "tools/Lab.h"

#include "kit/LabelNode.h"
#include "kit/ShapeNode.h"
#include "kit/SpriteNode.h"
#include "scene/ZibScene.h"
#include "services/Settings.h"
#include "services/Sound.h"
#include "tools/LabVisits.h"

namespace Lab {

namespace {

// A pretend window under its ledge: body, title bar and title, as far back as the panel strip.
void drawWindow(ZibScene& scene, const Surface& s) {
    const double width = s.maxX - s.minX;
    // The node stands at the window's middle, so it goes to the stage of the display showing it.
    auto body = kit::ShapeNode::rect(QRectF(-width / 2, -95, width, 190), 8);
    body->fillColour = QColor::fromRgbF(0.93f, 0.93f, 0.93f);
    body->strokeColour = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    body->position = {s.minX + width / 2, s.y - 95};
    body->zPosition = -55;
    scene.addChild(body);

    auto bar = kit::SpriteNode::make(QColor::fromRgbF(0.82f, 0.82f, 0.82f), QSizeF(width - 2, 24));
    bar->position = {s.minX + width / 2, s.y - 13};
    bar->zPosition = -54;
    scene.addChild(bar);

    auto title = kit::LabelNode::make(s.owner, QStringLiteral("Menlo"), 11);
    title->fontColour = QColor::fromRgbF(0.35f, 0.35f, 0.35f);
    title->verticalAlignment = kit::VAlign::centre;
    title->position = bar->position;
    title->zPosition = -53;
    scene.addChild(title);
}

} // namespace

std::shared_ptr<ZibScene> startScene(QColor background) {
    // The visit code goes on before start(), which sets it up, and goes just before the scene.
    auto scene = LabVisits::withVisits(std::make_unique<ZibScene>(size));
    scene->backgroundColour = background;
    scene->brain->enabled = false;
    Settings::brain.set(false);
    if (headless) {
        Sound::shared().enabled = false; // still told to Sound::onPlay
        Settings::sounds.set(false);
    }
    scene->start();
    scene->speech.muted = false;
    Settings::muted.set(false);
    return scene;
}

std::shared_ptr<ZibScene> makeScene() {
    auto scene = startScene(wallpaper());
    scene->speech.chatGap = 75;
    Settings::chatGap.set(75);

    auto strip = kit::SpriteNode::make(QColor::fromRgbF(0.14f, 0.11f, 0.17f), QSizeF(size.width(), floor));
    strip->anchorPoint = {0, 0};
    strip->position = {0, 0};
    strip->zPosition = -60;
    scene->addChild(strip);
    for (const Surface& s : windows())
        drawWindow(*scene, s);
    return scene;
}

} // namespace Lab
