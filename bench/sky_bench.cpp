// The cost of the night sky and the snow, counted the way a resting overlay pays it: the real scene on the
// lab's pretend 1920x1080 desktop, told to stay put, called for every 0.05 s step of scene time and drawn
// (only what changed) once every 0.1 s. Cases, as bench/app-sky has them:
//   plain  4 s in, no festive season: he stands
//   asleep 190 s in, no festive season: he sleeps, the night not yet fallen
//   night  250 s in, no festive season: he sleeps, the moon and 26 stars are up
//   sky    250 s in, festive, snowing: the same with snow falling
//   walk   4 s in, no festive season, free to roam: he wanders about, and the overlay ticks at 30 fps
//          with one scene step a tick, as it does while he walks
//   snowwalk  the same 20 s in, festive and snowing: the app's default run in December
// For each: the time a tick takes (wall clock, noisy on a shared machine), and the fair counts: the
// dirty rectangles and pixels a tick, how many ticks drew anything, how many woke the overlay (a change
// that is not scenery), and how many nodes changed a tick; then what the overlay sends of it: the image
// requests (dirty groups) a tick and the rows of their boxes (the X server's copy and the compositor's
// composites cost per row), and the pixels the overlay's cut to what changed leaves of the rectangles
// (`--whole`: no copy aside and no cut, every rectangle sent whole; `--every`: every rectangle compared,
// none sent whole out of habit), and the ticks that send anything. For instruction counts run it under
// callgrind and collect only the ticks:
//   valgrind --tool=callgrind --toggle-collect='*drawTick*' build/release/bench/sky_bench 20 sky
// `--cold`: the caches filled with other memory before each tick (the time a tick takes then counts the
// picture's rows brought back from memory, as in the app).
// `--canvas`: every rectangle drawn on the screen-sized picture (the overlay draws rectangles that only
// snow and stars meet alone, on a small picture of their own, and sends them without compare).
// Usage: sky_bench [--whole | --every] [--canvas] [--cold] [SECONDS] [CASE...] (default 20 s, plain night
// sky; asleep on request; walk and snowwalk on request).
#include "SeededScene.h"
#include "desk/ChangedPixels.h"
#include "desk/DirtyGroups.h"
#include "desk/OverlayPresenter.h"
#include "kit/Renderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

double sceneStep = 0.05; // the scene is called this often, resting or not
int stepsPerTick = 2;    // a resting overlay ticks ten times a second

// `--every`: every rectangle compared, none sent whole out of habit (changedPixels::Habits).
bool everyRect = false;
// `--canvas`: every rectangle drawn on the screen-sized picture, none alone on a small one of its own
// (desk::OverlayPresenter::presentAlone()).
bool canvasOnly = false;

// `--cold`: before each tick the caches are filled with other memory, as the other programs of a desktop
// leave them between two resting ticks a tenth of a second apart, so that the time a tick takes counts
// its first touches of the picture's scattered rows (each in a page of its own).
bool coldTicks = false;
void evictCaches() {
    static std::vector<unsigned char> other(64 << 20);
    static unsigned char round = 0;
    std::memset(other.data(), ++round, other.size());
}

struct Look {
    QPointF position;
    double alpha;
    double xScale, yScale;
    bool hidden;
    bool operator==(const Look&) const = default;
};

void lookOf(const kit::Node& node, std::map<const kit::Node*, Look>& out) {
    out[&node] = {node.position, node.alpha, node.xScale, node.yScale, node.hidden};
    for (const auto& child : node.children())
        lookOf(*child, out);
}

// One tick of a resting overlay, as the overlay draws it: the scene's steps since the last one, then the
// changed rectangles' pixels kept aside (those that do not change wholly frame after frame), cleared
// and painted again, cut to what really changed and grouped into the image requests the overlay would send.
// Not inlined, so that callgrind can collect it alone. `compare` false skips the copy aside and the cut
// (every changed rectangle sent whole).
// The rectangles of a tick drawn alone (only snow and faded pictures meet them), grouped and drawn
// box by box on a small picture, as the overlay sends them; the others are left in `rest`.
struct Alone {
    std::vector<QRect> rects, rest;
    desk::dirtyGroups::Grouping grouping;
    std::vector<quint32> pixels;
    long requests = 0;
    double sentPixels = 0, sharedPixels = 0; // all, and those of boxes too large to go inside a request

    void draw(const kit::Renderer& renderer, const std::vector<QRect>& changed) {
        rects.clear();
        rest.clear();
        for (const QRect& r : changed)
            (!canvasOnly && quint64(r.width()) * quint64(r.height()) <= desk::OverlayPresenter::alonePixels &&
                     renderer.drawsAlone(r)
                 ? rects
                 : rest)
                .push_back(r);
        if (rects.empty()) return;
        const auto send = [&](const QRect& box) {
            const size_t n = size_t(box.width()) * size_t(box.height());
            if (pixels.size() < n) pixels.resize(n);
            QImage picture(reinterpret_cast<uchar*>(pixels.data()), box.width(), box.height(),
                           box.width() * 4, QImage::Format_ARGB32_Premultiplied);
            renderer.drawAlone(picture, box);
            ++requests;
            sentPixels += double(n);
            if (n > desk::OverlayPresenter::inlinePixels) sharedPixels += double(n);
        };
        const std::vector<QRect>& boxes = grouping.boxes(rects);
        for (size_t k = 0; k < boxes.size(); ++k) {
            if (renderer.drawsAlone(boxes[k])) {
                send(boxes[k]);
                continue;
            }
            for (const QRect& member : grouping.members(k))
                send(member);
        }
    }
};

[[gnu::noinline]] const std::vector<QRect>&
drawTick(ZibScene& scene, kit::Renderer& renderer, QImage& picture, double& now, bool compare,
         desk::changedPixels::Habits& habits, std::vector<QRect>& compared, std::vector<QRect>& whole,
         std::vector<quint32>& kept, std::vector<QRect>& sent, desk::dirtyGroups::Grouping& grouping,
         std::vector<QRect>& boxes, Alone& alone) {
    for (int i = 0; i < stepsPerTick; ++i) {
        now += sceneStep;
        scene.frame(now);
    }
    const std::vector<QRect>& all = renderer.refresh(scene);
    boxes.clear();
    sent.clear();
    if (all.empty()) return all;
    alone.draw(renderer, all);
    const std::vector<QRect>& changed = alone.rest;
    if (changed.empty()) return all;
    if (compare) {
        habits.split(changed, compared, whole);
        if (everyRect) {
            compared = changed;
            whole.clear();
        }
        desk::changedPixels::keep(picture, compared, kept);
    }
    renderer.redraw(picture, changed);
    if (compare) {
        sent = desk::changedPixels::of(picture, compared, kept);
        habits.learn(compared, sent);
        sent.insert(sent.end(), whole.begin(), whole.end());
    } else {
        sent = changed;
    }
    if (!sent.empty()) boxes = grouping.boxes(sent);
    return all;
}

void measure(const char* name, double seconds, bool compare) {
    const bool snowWalk = std::strcmp(name, "snowwalk") == 0;
    const bool snowy = snowWalk || std::strcmp(name, "sky") == 0;
    const bool late = std::strcmp(name, "sky") == 0 || std::strcmp(name, "night") == 0;
    const bool asleep = std::strcmp(name, "asleep") == 0;
    const bool walking = snowWalk || std::strcmp(name, "walk") == 0;
    sceneStep = walking ? 1.0 / 30 : 0.05;
    stepsPerTick = walking ? 1 : 2;
    const QSize pixels = benchScreen;
    auto scene = startSeededScene(snowy, walking);
    kit::Renderer renderer(QRectF(QPointF(0, 0), QSizeF(pixels)), 1);
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);

    // To the moment measured: 4 s in, 190 s, or 250 s (night falls after 240 idle seconds), drawn as it
    // goes for the last 20 s so that the caches hold what they would.
    double now = 1000;
    const double settle = late ? 250 : asleep ? 190 : snowWalk ? 20 : 4; // the snow down to the floor
    const int settleTicks = int(settle / (sceneStep * stepsPerTick));
    for (int i = 0; i < settleTicks; ++i) {
        // By then the app's pet has dozed off (three minutes without typing); the lab's may be at a hobby.
        if ((late || asleep) && i == settleTicks - 300 && scene->mode != ZibScene::Mode::sleep)
            scene->fallAsleep();
        for (int k = 0; k < stepsPerTick; ++k) {
            now += sceneStep;
            scene->frame(now);
        }
        if (i >= settleTicks - 200) renderer.repaint(*scene, picture);
    }

    const int ticks = int(seconds / (sceneStep * stepsPerTick));
    long sentTicks = 0;
    long rects = 0, merged = 0, drawn = 0, woke = 0, changedNodes = 0, nodes = 0, requests = 0, rows = 0;
    desk::dirtyGroups::Grouping grouping;
    std::vector<QRect> boxes;
    desk::changedPixels::Habits habits;
    Alone alone;
    std::vector<quint32> kept;
    std::vector<QRect> compared, whole, sent;
    double dirtyPixels = 0, sentPixels = 0;
    qint64 spentNs = 0;
    std::vector<qint64> tickTimes; // for the median: a shared machine's pauses land in the mean
    std::map<const kit::Node*, Look> before, after;
    lookOf(*scene, before);
    QElapsedTimer clock;
    for (int i = 0; i < ticks; ++i) {
        if (coldTicks) evictCaches();
        clock.start();
        const std::vector<QRect>& changed = drawTick(*scene, renderer, picture, now, compare, habits,
                                                     compared, whole, kept, sent, grouping, boxes, alone);
        const qint64 tickNs = clock.nsecsElapsed();
        spentNs += tickNs;
        tickTimes.push_back(tickNs);
        requests += long(boxes.size());
        for (const QRect& b : boxes)
            rows += b.height();
        for (const QRect& r : sent)
            sentPixels += double(r.width()) * r.height();
        sentTicks += !sent.empty();
        // The same pixels as one banded region, as the overlay once drew them: rects/tick keeps its meaning.
        const QRegion dirty = kit::regionOf(changed);
        rects += dirty.rectCount();
        merged += long(changed.size());
        for (const QRect& r : dirty)
            dirtyPixels += double(r.width()) * r.height();
        drawn += !dirty.isEmpty();
        woke += !dirty.isEmpty() && !renderer.ambientOnly();
        after.clear();
        lookOf(*scene, after);
        nodes += long(after.size());
        for (const auto& [node, look] : after)
            if (auto it = before.find(node); it == before.end() || !(it->second == look)) ++changedNodes;
        before.swap(after);
    }
    const double n = ticks;
    std::sort(tickTimes.begin(), tickTimes.end());
    const double medianUs = tickTimes.empty() ? 0 : tickTimes[tickTimes.size() / 2] / 1000.0;
    std::printf(
        "%-6s %8.1f us/tick (median %6.1f)  %6.1f rects/tick  %8.0f px/tick  drawn %5.1f%%  woke %5.1f%%  "
        "%5.1f of %5.1f nodes changed/tick  (%s, night %s)  %6.1f merged rects/tick  %6.1f requests/tick  "
        "%7.1f box rows/tick  %8.0f changed px/tick  sent %5.1f%%  %6.1f alone requests/tick  %8.0f alone "
        "px/tick (%8.0f in large boxes)\n",
        name, spentNs / 1000.0 / n, medianUs, rects / n, dirtyPixels / n, 100 * drawn / n, 100 * woke / n,
        changedNodes / n, nodes / n, scene->mode == ZibScene::Mode::sleep ? "asleep" : "awake",
        scene->extras.night ? "up" : "not up", merged / n, requests / n, rows / n, sentPixels / n,
        100 * sentTicks / n, alone.requests / n, alone.sentPixels / n, alone.sharedPixels / n);
    std::fflush(stdout);
    scene.reset();
    Lab::end();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int first = 1;
    const bool compare = !(argc > first && std::strcmp(argv[first], "--whole") == 0);
    if (!compare) ++first;
    everyRect = argc > first && std::strcmp(argv[first], "--every") == 0;
    if (everyRect) ++first;
    canvasOnly = argc > first && std::strcmp(argv[first], "--canvas") == 0;
    if (canvasOnly) ++first;
    coldTicks = argc > first && std::strcmp(argv[first], "--cold") == 0;
    if (coldTicks) ++first;
    const double seconds = argc > first ? std::max(1.0, atof(argv[first])) : 20.0;
    std::vector<const char*> cases;
    for (int i = first + 1; i < argc; ++i)
        cases.push_back(argv[i]);
    if (cases.empty()) cases = {"plain", "night", "sky"};
    for (const char* name : cases) {
        if (std::strcmp(name, "plain") && std::strcmp(name, "asleep") && std::strcmp(name, "night") &&
            std::strcmp(name, "sky") && std::strcmp(name, "walk") && std::strcmp(name, "snowwalk")) {
            std::fprintf(stderr, "unknown case: %s (plain, asleep, night, sky, walk or snowwalk)\n", name);
            return 2;
        }
        measure(name, seconds, compare);
    }
    return 0;
}
