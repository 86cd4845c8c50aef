#pragma once

#include "tools/Studio.h"

#include <QImage>
#include <QSize>
#include <memory>

class ZibScene;
namespace kit {
class Renderer;
class SpriteNode;
} // namespace kit

namespace Studio {

// One short on its set: the portrait pretend desktop in lab mode, the scene warmed up, quieted and
// staged as the short wants it, stepped one film frame at a time and drawn at four pixels a point.
class FilmSet {
public:
    static constexpr QSize pixels{2160, 3840};
    static constexpr double frameSeconds = 1.0 / 60;

    explicit FilmSet(const Short& script);
    ~FilmSet();

    ZibScene& scene() { return *scene_; }
    // Frame f: the film clock, the pointer, a drag in progress, the cues due, then one scene update.
    void step(int frame);
    // The picture of the scene as it stands. Only what changed since the last call is drawn again.
    const QImage& render();
    // One line of the trace: the clock, his mode and body, and the cannon's state.
    QString traceLine() const;

private:
    void advance();
    const Short& script_;
    std::shared_ptr<ZibScene> scene_;
    std::shared_ptr<kit::SpriteNode> pointer_;
    std::unique_ptr<kit::Renderer> renderer_;
    std::vector<Cue> cues_;
    size_t nextCue_ = 0;
    double time_ = 1000; // seconds of renderer time
    QImage picture_;     // BGRA in memory, reused for every frame
};

} // namespace Studio
