// Six hours of his life (scene time, as fast as it runs) on the lab's pretend 1920x1080 desktop, drawn
// the way the overlay draws it (only what changed, every frame), with toys, food, furniture, a window
// to climb and the odd bomb, as the six-hour scene test stocks them. Prints the process's memory every
// half hour of his time; the target is no growth: after the first hour (caches filled, everything
// seen once) the resident size and the heap in use stay where they are.
// Usage: soak_bench [HOURS] (default 6).
#include "kit/Renderer.h"
#include "scene/ZibScene.h"
#include "support/NodeCount.h"
#include "support/SoakStock.h"
#include "tools/Lab.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <malloc.h>

namespace {

// A field of /proc/self/status in kB.
long statusKb(const char* field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Sample {
    double hours;
    long rssKb, heapKb;
    int nodes;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double hours = argc > 1 ? std::max(0.5, atof(argv[1])) : 6.0;
    constexpr double step = 1.0 / 30;
    const QSize pixels(1920, 1080);

    Lab::size = QSizeF(pixels);
    Lab::floor = 40;
    Lab::stageWindows = std::vector<Surface>{{580, 400, 1000, 9001, 400, QStringLiteral("Text Editor")}};
    Lab::begin(true);
    auto scene = Lab::startScene(Qt::transparent);
    kit::Renderer renderer(QRectF(QPointF(0, 0), QSizeF(pixels)), 1);
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    auto& things = *scene->things;
    auto stock = [&] { restock(things, pixels.width(), 60); };

    const long frames = long(hours * 3600 / step);
    const long sampleEvery = long(1800 / step); // half an hour of his time
    std::vector<Sample> samples;
    double now = 1000;
    QElapsedTimer wall;
    wall.start();
    for (long i = 0; i <= frames; ++i) {
        if (i % long(600 / step) == 0) stock();
        if (i % long(1800 / step) == 900) // a bomb every half hour, near him
            if (auto bomb = things.spawn("bomb", {scene->me->pos.x() + 150, 60})) bomb->fuse = scene->now + 2;
        if (i % long(2400 / step) == 1200) things.spawn("piano", {scene->me->pos.x(), 700});
        now += step;
        scene->frame(now);
        renderer.repaint(*scene, picture);
        if (i % sampleEvery == 0) {
            const struct mallinfo2 heap = mallinfo2();
            samples.push_back(
                {double(i) * step / 3600, statusKb("VmRSS"), long(heap.uordblks / 1024), countNodes(*scene)});
            const Sample& s = samples.back();
            std::printf("%5.1f h  RSS %7.1f MB  heap in use %7.1f MB  nodes %5d  (%.0f s of wall time)\n",
                        s.hours, s.rssKb / 1024.0, s.heapKb / 1024.0, s.nodes, wall.elapsed() / 1000.0);
            std::fflush(stdout);
        }
    }

    // Growth: the last sample against the first one after an hour.
    const Sample* settled = nullptr;
    for (const Sample& s : samples)
        if (!settled && s.hours >= 1.0) settled = &s;
    if (settled && settled != &samples.back()) {
        const Sample& last = samples.back();
        long peakRss = 0, peakHeap = 0;
        for (const Sample& s : samples)
            if (s.hours >= 1.0) peakRss = std::max(peakRss, s.rssKb), peakHeap = std::max(peakHeap, s.heapKb);
        std::printf("after the first hour: RSS %+.1f MB (peak %.1f MB), heap in use %+.1f MB (peak %.1f MB), "
                    "nodes %+d; peak RSS of the run %.1f MB\n",
                    (last.rssKb - settled->rssKb) / 1024.0, peakRss / 1024.0,
                    (last.heapKb - settled->heapKb) / 1024.0, peakHeap / 1024.0, last.nodes - settled->nodes,
                    statusKb("VmHWM") / 1024.0);
    }
    scene.reset();
    Lab::end();
    return 0;
}
