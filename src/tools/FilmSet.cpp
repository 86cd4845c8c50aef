// A short's set: staging, stepping and drawing the frames of a film.
#include "tools/FilmSet.h"

#include "kit/Renderer.h"
#include "kit/SpriteNode.h"
#include "kit/Texture.h"
#include "scene/ZibScene.h"
#include "tools/Lab.h"
#include "tools/StudioPictures.h"

#include <QPainter>

namespace Studio {

double clock = 0;
bool dragging = false;

namespace {

const char* modeName(ZibScene::Mode mode) {
    using M = ZibScene::Mode;
    switch (mode) {
    case M::idle:
        return "idle";
    case M::walk:
        return "walk";
    case M::chase:
        return "chase";
    case M::air:
        return "air";
    case M::grabbed:
        return "grabbed";
    case M::sleep:
        return "sleep";
    case M::squat:
        return "squat";
    case M::ko:
        return "ko";
    case M::steal:
        return "steal";
    case M::dance:
        return "dance";
    case M::hobby:
        return "hobby";
    case M::inCannon:
        return "inCannon";
    case M::away:
        return "away";
    }
    return "?";
}

QString traceLine(const ZibScene& scene) {
    QString cannonAt = QStringLiteral("none"), fireAt = QStringLiteral("nil");
    int holds = 0;
    if (const auto cannon = scene.things->first(QStringLiteral("cannon"))) {
        const QPointF at = cannon->node->position;
        const double y = cannon->kind.round ? at.y() - cannon->height / 2 : at.y();
        cannonAt = QStringLiteral("(%1,%2)").arg(qint64(at.x())).arg(qint64(y));
        holds = cannon->holdsCritter ? 1 : 0;
        if (cannon->fireAt) fireAt = QString::number(*cannon->fireAt);
    }
    const auto& me = *scene.me;
    return QString::asprintf("%.2f mode=%s pos=(%.0f,%.0f) vel=(%.0f,%.0f) hidden=%d alpha=%.1f ", clock,
                             modeName(scene.mode), me.pos.x(), me.pos.y(), me.vel.x(), me.vel.y(),
                             me.rig->hidden ? 1 : 0, me.rig->alpha) +
           QStringLiteral("cannon=%1 holds=%2 fireAt=%3\n").arg(cannonAt).arg(holds).arg(fireAt);
}

struct Staging {
    std::vector<Surface> ledges;
    QRectF window; // the backdrop's window, points, origin bottom-left
    double standY;
};

Staging staging(Layout layout) {
    switch (layout) {
    case Layout::onWindow:
        return {{{480, 44, 496, 9001, 44, QStringLiteral("Text Editor")}}, QRectF(44, 150, 452, 330), 480};
    case Layout::onGround:
        return {{}, QRectF(60, 340, 420, 320), 102};
    case Layout::bare:
        return {{}, QRectF(-900, 300, 10, 10), 102};
    }
    return {{}, {}, 102};
}

} // namespace

void dress(ZibScene& scene, const std::map<QString, QString>& wear, std::optional<quint32> shoes) {
    auto& rig = *scene.me->rig;
    if (rig.wear != wear) {
        rig.wear = wear;
        rig.repaint();
    }
    if (rig.shoeColour != shoes) {
        rig.shoeColour = shoes;
        rig.repaint();
    }
    scene.updateHat();
}

FilmSet::FilmSet(const Short& script)
    : script_(script)
    , cues_(sortedCues(script)) {
    Lab::size = {540, 960};
    Lab::floor = 102;
    const Staging stage = staging(script.layout);
    Lab::stageWindows = stage.ledges;
    Lab::begin(true);

    scene_ = Lab::startScene(Qt::black);
    const QImage backdropImage = backdrop(stage.window);
    if (!backdropImage.isNull()) {
        auto sprite = kit::SpriteNode::make(kit::Texture::fromImage(backdropImage), QSizeF(540, 960));
        sprite->anchorPoint = {0, 0};
        sprite->zPosition = -100;
        scene_->addChild(sprite);
    }
    const QImage arrow = pointerImage();
    pointer_ = kit::SpriteNode::make(kit::Texture::fromImage(arrow), QSizeF(arrow.size()) / 6 * 1.5);
    pointer_->anchorPoint = {0.25, 0.82};
    pointer_->zPosition = 900;
    pointer_->hidden = true;
    scene_->addChild(pointer_);
    renderer_ = std::make_unique<kit::Renderer>(QRectF(0, 0, 540, 960), 4);

    for (int i = 0; i < 150; ++i) // he falls in and settles
        advance();
    // Only the script moves him: no sensors, no remarks of his own, no visitors.
    if (scene_->sensors) {
        scene_->sensors->onEvent = nullptr;
        scene_->sensors->onAudioStart = nullptr;
    }
    scene_->speech.chatGap = 100000;
    scene_->baz().visitAfter(100000);
    scene_->extras.nextMagpie = scene_->extras.nextCat = scene_->extras.pigeonAt = 100000;

    scene_->settle();
    scene_->locomotion.riding.reset();
    scene_->me->pos = {270, stage.standY};
    scene_->extras.stay = true;
    scene_->extras.staySpot = scene_->me->pos;
    scene_->typing.points = 6400;
    scene_->updateScoreLabel();
    if (!script.wear.empty() || script.shoes) dress(*scene_, script.wear, script.shoes);
    if (script.setup) script.setup(*scene_);
    for (int i = 0; i < 90; ++i)
        advance();

    picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    picture_.fill(Qt::black);
}

FilmSet::~FilmSet() = default;

void FilmSet::advance() {
    time_ += frameSeconds;
    scene_->frame(time_);
}

void FilmSet::step(int frame) {
    clock = frame * frameSeconds;
    if (script_.pointer)
        if (const auto p = script_.pointer(clock)) Lab::pointer = *p;
    if (dragging) scene_->mouseDragged(clock);
    while (nextCue_ < cues_.size() && cues_[nextCue_].at <= clock)
        cues_[nextCue_++].action(*scene_);
    advance();
    pointer_->hidden = Lab::pointer.x() < -1000;
    if (!pointer_->hidden) pointer_->position = Lab::pointer;
}

const QImage& FilmSet::render() {
    renderer_->repaint(*scene_, picture_, Qt::black);
    return picture_;
}

QString FilmSet::traceLine() const {
    return Studio::traceLine(*scene_);
}

} // namespace Studio
