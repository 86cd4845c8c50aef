#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class ZibScene;

// The film studio: scripted shorts of the real scene, staged on a portrait pretend desktop, drawn off
// screen at four times its size, 60 frames a second, and streamed into ffmpeg. Beside the video go the
// sound and speech logs, a meta file for whoever cuts it, and a transparent end card.
namespace Studio {

// Seconds since the first filmed frame, for the frame being made.
extern double clock;
// A cue-driven drag is on: every frame sends the scene a drag.
extern bool dragging;

enum class Layout {
    onWindow, // he stands at x 270 on the top edge of one pretend editor window
    onGround, // no ledges; he stands on the panel floor
    bare,     // no ledges and the window off the picture
};

struct CloseUp {
    double start, end; // seconds
    QPointF at;        // pretend-screen points
    double zoom;
};
struct Music {
    double start, end; // seconds
    double level;      // 0 .. 1
};
struct Cue {
    double at;     // seconds on the film clock
    QString label; // what it does, in a word or a line ("line Working.", "piano", "press")
    std::function<void(ZibScene&)> action;
};
using PointerPath = std::function<std::optional<QPointF>(double seconds)>;

struct Short {
    QString name;
    QString title;
    Layout layout = Layout::onGround;
    double length = 0; // seconds
    std::vector<CloseUp> closeUps;
    int tune = 0; // 0 .. 3
    std::vector<Music> music;
    std::optional<double> drone;
    std::map<QString, QString> wear; // slot to worn sprite; empty: his own clothes
    std::optional<quint32> shoes;    // 0xRRGGBB
    std::function<void(ZibScene&)> setup;
    std::vector<Cue> cues;
    PointerPath pointer; // empty: the short never moves the pointer

    int frameCount() const { return int(length * 60); }
};

// The 18 shorts, in list order.
const std::vector<Short>& shorts();
const Short* find(const QString& name);
// Eases between keyframes (seconds, point), which must be in time order: nothing before the first,
// the last point after it.
PointerPath path(std::vector<std::pair<double, QPointF>> keys);
// The cues in the order a film runs them: by time, the list's order for equal times.
std::vector<Cue> sortedCues(const Short& s);

// Replaces his worn set and shoe colour (repainting only on a change) and shows the hat again.
void dress(ZibScene& scene, const std::map<QString, QString>& wear, std::optional<quint32> shoes);

// The portrait pretend desktop at 2160 x 3840 pixels: wallpaper, one editor window at `window` (points,
// origin bottom-left) with its menus and its buttons at the right, and the panel along the bottom, 100
// points tall, with the launcher, six pinned applications, the tray and the clock.
QImage backdrop(QRectF window);
// The 1080 x 1920 transparent end card.
QImage endCard();

// "name\ttitle" per short.
QString listing();

enum class Outcome { filmed, unknownShort, noEncoder, encoderFailed };
// Films the short into the existing folder `dir`. On success prints "filmed NAME: N frames".
// Without ffmpeg, or when it fails, nothing is left behind in the folder and one line says why.
Outcome film(const QString& name, const QString& dir);

} // namespace Studio
