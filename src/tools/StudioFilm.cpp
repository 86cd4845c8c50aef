// Filming a short: the scene staged, stepped at 60 frames a second, drawn off screen and encoded.
#include "tools/FilmSet.h"
#include "tools/Studio.h"

#include "scene/ZibScene.h"
#include "services/Sound.h"
#include "tools/FrameEncoder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstdio>

namespace Studio {

namespace {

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

    FilmSet set(*script);
    FrameEncoder encoder;
    if (!encoder.start(ffmpeg, FilmSet::pixels, 60, video)) {
        say(QStringLiteral("ffmpeg would not start\n"));
        takeBack();
        return Outcome::noEncoder;
    }

    bool recording = true;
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

    const int frames = script->frameCount();
    const bool trace = qEnvironmentVariableIsSet("PEMMET_TRACE");
    bool encoderGone = false;
    for (frame = 0; frame < frames; ++frame) {
        set.step(frame);
        if (trace && frame % 20 == 0) say(set.traceLine());
        const QImage& picture = set.render();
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
