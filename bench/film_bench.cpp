// The film studio's costs: one film frame drawn off screen at 2160 x 3840 on one core (the figure to
// keep under 25 ms), the peak memory of the program filming a whole short with the real ffmpeg (under
// 400 MB), and a contact sheet of one scenario from the command line (under 10 s).
//
//   film_bench [SHORT]       the short to draw and film; "yeet" by default
#include "tools/FilmSet.h"
#include "tools/Studio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <vector>

namespace {

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Resident set size of a process in MB, or 0 once it has gone.
double residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

void loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (f.open(QIODevice::ReadOnly)) std::printf("load average: %s", f.readLine().constData());
}

void drawFrames(const QString& name) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one); // drawing runs on one core

    const Studio::Short* script = Studio::find(name);
    Studio::FilmSet set(*script);
    std::vector<double> stepMs, drawMs;
    QElapsedTimer t;
    for (int f = 0; f < script->frameCount(); ++f) {
        t.start();
        set.step(f);
        stepMs.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        const QImage& picture = set.render();
        drawMs.push_back(t.nsecsElapsed() / 1e6);
        (void)picture;
    }
    std::printf("short \"%s\", %d frames of 2160 x 3840 on one core:\n", qPrintable(name),
                script->frameCount());
    std::printf("  scene step  median %.2f ms, 95th %.2f ms\n", percentile(stepMs, 0.5),
                percentile(stepMs, 0.95));
    std::printf("  drawing     median %.2f ms, 95th %.2f ms, worst %.2f ms\n", percentile(drawMs, 0.5),
                percentile(drawMs, 0.95), percentile(drawMs, 1.0));
    cpu_set_t all;
    CPU_ZERO(&all);
    for (int i = 0; i < CPU_SETSIZE; ++i)
        CPU_SET(i, &all);
    sched_setaffinity(0, sizeof all, &all);
}

// Runs the program, sampling its resident memory (and ffmpeg's, its only child) every 20 ms.
void runProgram(const QString& what, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(PEMMET_BINARY), args);
    p.waitForStarted();
    double peak = 0, peakEncoder = 0;
    while (!p.waitForFinished(20)) {
        peak = std::max(peak, residentMb(p.processId()));
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(p.processId()));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray& child : children.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    peakEncoder = std::max(peakEncoder, residentMb(child.toLongLong()));
    }
    std::printf("%s: %.1f s, exit %d, peak memory %.0f MB", qPrintable(what), t.elapsed() / 1000.0,
                p.exitCode(), peak);
    if (peakEncoder > 0) std::printf(" (ffmpeg %.0f MB)", peakEncoder);
    std::printf("\n  %s", p.readAllStandardOutput().constData());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("yeet");
    if (!Studio::find(name)) {
        std::fprintf(stderr, "no short called %s\n", argv[1]);
        return 1;
    }
    loadAverage();
    drawFrames(name);
    QTemporaryDir dir;
    runProgram(QStringLiteral("--film %1").arg(name), {QStringLiteral("--film"), name, dir.path()});
    runProgram(QStringLiteral("--shoot cat (12 s, 9 frames)"),
               {QStringLiteral("--shoot"), QStringLiteral("cat"), dir.path() + QStringLiteral("/cat.png")});
    loadAverage();
    return 0;
}
