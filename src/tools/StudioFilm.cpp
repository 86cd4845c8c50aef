// Filming a short: the scene staged, stepped at 60 frames a second, drawn off screen and encoded.
#include "tools/Studio.h"
#include "tools/StudioPictures.h"

#include "kit/Renderer.h"
#include "kit/SpriteNode.h"
#include "kit/Texture.h"
#include "scene/ZibScene.h"
#include "services/Sound.h"
#include "tools/FrameEncoder.h"
#include "tools/Lab.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>
#include <cstdio>

namespace Studio {

double clock = 0;
bool dragging = false;

namespace {

constexpr double step = 1.0 / 60;
constexpr QSize filmSize(2160, 3840); // pixels: four per point of the 540 x 960 screen
constexpr double filmScale = 4;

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

// The things a film writes into its folder, so a failed film can take them back out.
QStringList outputs() {
    return {QStringLiteral("master.mp4"), QStringLiteral("sounds.txt"), QStringLiteral("says.txt"),
            QStringLiteral("meta.json"), QStringLiteral("endcard.png")};
}

void writeText(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(text.toUtf8());
    file.commit();
}

QJsonObject meta(const Short& s) {
    QJsonArray closeUps, music;
    for (const CloseUp& c : s.closeUps)
        closeUps.append(QJsonArray{c.start, c.end, c.at.x(), c.at.y(), c.zoom});
    for (const Music& m : s.music)
        music.append(QJsonArray{m.start, m.end, m.level});
    return {{"name", s.name},       {"title", s.title}, {"length", s.length},           {"tune", s.tune},
            {"closeUps", closeUps}, {"music", music},   {"drone", s.drone.value_or(-1)}};
}

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stderr);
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

Outcome film(const QString& name, const QString& dir) {
    const Short* script = find(name);
    if (!script) {
        say(QStringLiteral("No short called %1.\n").arg(name));
        return Outcome::unknownShort;
    }
    const QString ffmpeg = FrameEncoder::locate();
    if (ffmpeg.isEmpty()) {
        say(QStringLiteral(
            "ffmpeg would not start: there is no ffmpeg on PATH (install the ffmpeg package)\n"));
        return Outcome::noEncoder;
    }
    const QDir folder(dir);
    const QString video = folder.filePath(QStringLiteral("master.mp4"));
    auto takeBack = [&] {
        for (const QString& file : outputs())
            QFile::remove(folder.filePath(file));
    };

    Lab::size = {540, 960};
    Lab::floor = 102;
    const Staging stage = staging(script->layout);
    Lab::stageWindows = stage.ledges;
    Lab::begin(true);

    auto scene = Lab::startScene(Qt::black);
    const QImage backdropImage = backdrop(stage.window);
    if (!backdropImage.isNull()) {
        auto sprite = kit::SpriteNode::make(kit::Texture::fromImage(backdropImage), QSizeF(540, 960));
        sprite->anchorPoint = {0, 0};
        sprite->zPosition = -100;
        scene->addChild(sprite);
    }
    const QImage arrow = pointerImage();
    auto pointerSprite =
        kit::SpriteNode::make(kit::Texture::fromImage(arrow), QSizeF(arrow.size()) / 6 * 1.5);
    pointerSprite->anchorPoint = {0.25, 0.82};
    pointerSprite->zPosition = 900;
    pointerSprite->hidden = true;
    scene->addChild(pointerSprite);

    kit::Renderer renderer(QRectF(0, 0, 540, 960), filmScale);
    FrameEncoder encoder;
    if (!encoder.start(ffmpeg, filmSize, 60, video)) {
        say(QStringLiteral("ffmpeg would not start\n"));
        takeBack();
        return Outcome::noEncoder;
    }

    bool recording = false;
    int frame = 0;
    QString sounds, says;
    // The hooks write into this call's logs: they go when it returns.
    struct Unhook {
        ~Unhook() {
            Sound::onPlay = nullptr;
            ZibScene::onSpeak = nullptr;
        }
    } unhook;
    Sound::onPlay = [&](const QString& effect) {
        if (recording) sounds += QString::asprintf("%s %.3f\n", effect.toUtf8().constData(), frame / 60.0);
    };
    ZibScene::onSpeak = [&](bool isPet, const QString& line) {
        if (recording)
            says += QString::asprintf("%s\t%.3f\t", isPet ? "him" : "other", frame / 60.0) + line +
                    QLatin1Char('\n');
    };

    double time = 1000;
    auto advance = [&] {
        time += step;
        scene->frame(time);
    };
    for (int i = 0; i < 150; ++i)
        advance();

    // Only the script moves him: no sensors, no remarks of his own, no visitors.
    if (scene->sensors) {
        scene->sensors->onEvent = nullptr;
        scene->sensors->onAudioStart = nullptr;
    }
    scene->speech.chatGap = 100000;
    scene->baz.nextRivalVisit = 100000;
    scene->extras.nextMagpie = scene->extras.nextCat = scene->extras.pigeonAt = 100000;

    scene->settle();
    scene->locomotion.riding.reset();
    scene->me->pos = {270, stage.standY};
    scene->extras.stay = true;
    scene->extras.staySpot = scene->me->pos;
    scene->typing.points = 6400;
    scene->updateScoreLabel();
    if (!script->wear.empty() || script->shoes) dress(*scene, script->wear, script->shoes);
    if (script->setup) script->setup(*scene);
    for (int i = 0; i < 90; ++i)
        advance();

    recording = true;
    std::vector<Cue> cues = sortedCues(*script);
    size_t nextCue = 0;
    const int frames = script->frameCount();
    const bool trace = qEnvironmentVariableIsSet("PEMMET_TRACE");
    QImage picture(filmSize, QImage::Format_ARGB32_Premultiplied); // BGRA in memory, reused for every frame
    picture.fill(Qt::black);
    bool encoderGone = false;
    for (frame = 0; frame < frames; ++frame) {
        clock = frame / 60.0;
        if (script->pointer)
            if (const auto p = script->pointer(clock)) Lab::pointer = *p;
        if (dragging) scene->mouseDragged(clock);
        while (nextCue < cues.size() && cues[nextCue].at <= clock)
            cues[nextCue++].action(*scene);
        advance();
        if (trace && frame % 20 == 0) say(traceLine(*scene));
        pointerSprite->hidden = Lab::pointer.x() < -1000;
        if (!pointerSprite->hidden) pointerSprite->position = Lab::pointer;

        // Only what changed is painted again; the picture keeps the rest from the frame before.
        const QRegion dirty = renderer.update(*scene);
        if (!dirty.isEmpty()) {
            QPainter painter(&picture);
            painter.setClipRegion(dirty);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(picture.rect(), Qt::black);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            renderer.paint(painter, dirty);
        }
        if (!encoder.write(picture.constBits(), picture.sizeInBytes())) {
            encoderGone = true;
            break;
        }
    }
    recording = false;
    const bool encoded = encoder.finish() && !encoderGone;
    if (!encoded) {
        say(QStringLiteral("ffmpeg stopped before the film was done; nothing was kept\n"));
        takeBack();
        return Outcome::encoderFailed;
    }

    writeText(folder.filePath(QStringLiteral("sounds.txt")), sounds);
    writeText(folder.filePath(QStringLiteral("says.txt")), says);
    writeText(folder.filePath(QStringLiteral("meta.json")),
              QString::fromUtf8(QJsonDocument(meta(*script)).toJson(QJsonDocument::Indented)));
    const QImage card = endCard();
    if (!card.isNull()) card.save(folder.filePath(QStringLiteral("endcard.png")), "PNG");
    std::fputs(QStringLiteral("filmed %1: %2 frames\n").arg(name).arg(frame).toUtf8().constData(), stdout);
    std::fflush(stdout);
    return Outcome::filmed;
}

} // namespace Studio
