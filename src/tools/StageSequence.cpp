#include "tools/StageSequence.h"

#include "kit/Action.h"
#include "kit/Logging.h"
#include "scene/ZibScene.h"
#include "services/Settings.h"

#include <QDateTime>
#include <QStringList>
#include <cstdio>

namespace Stage {

namespace {

void say(const QString& line) {
    if (write) {
        write(line);
        return;
    }
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

void mark(const QString& step) {
    const double seconds = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    say(QStringLiteral("STAGE %1 %2\n").arg(step).arg(seconds, 0, 'f', 3));
}

} // namespace

std::optional<Numbers> parse(const QString& value) {
    std::vector<double> numbers;
    for (const QString& piece : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (piece != piece.trimmed()) continue; // blanks round the digits: not a number
        bool ok = false;
        const double number = piece.toDouble(&ok);
        if (ok) numbers.push_back(number);
    }
    if (numbers.size() != 5) return std::nullopt;
    return Numbers{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]};
}

VisitMessage knockRecord() {
    VisitMessage record;
    record.kind = QStringLiteral("knock");
    record.owner = QStringLiteral("The Developer");
    record.pet = QStringLiteral("Nebula");
    record.colour = 0xA78BFA;
    record.hat = QStringLiteral("crown");
    record.entrance = QStringLiteral("blackhole");
    record.dev = true;
    return record;
}

void begin(ZibScene& scene, const Knock& knock) {
    if (!qEnvironmentVariableIsSet("PEMMET_STAGE")) return;
    const auto numbers = parse(qEnvironmentVariable("PEMMET_STAGE"));
    if (!numbers) {
        say(QStringLiteral("PEMMET_STAGE needs five numbers\n"));
        return;
    }
    const double left = scene.stageLeft();
    const double spot = left + numbers->spot;
    const double doorX = left + numbers->doorX;
    const double lift = numbers->lift;

    scene.brain->enabled = false;
    Settings::brain.set(false);

    using kit::Action;
    ZibScene* s = &scene;
    // Steps keep their order; a time before the previous step's runs it right after that one.
    auto gap = [](double seconds) { return Action::wait(std::max(0.0, seconds)); };
    scene.run(Action::sequence({
        gap(2.5),
        Action::run([s, spot] {
            mark(QStringLiteral("placed"));
            s->stagePlace(spot);
        }),
        gap(numbers->pianoAt - 2.5),
        Action::run([s] {
            mark(QStringLiteral("piano"));
            s->stagePiano();
        }),
        gap(numbers->knockAt - std::max(numbers->pianoAt, 2.5)),
        Action::run([s, doorX, lift, knock] {
            mark(QStringLiteral("hole"));
            hole = QPointF(doorX, lift);
            const bool muted = s->speech.muted;
            s->speech.muted = true; // his remark about the knock stays silent
            if (knock) {
                knock(knockRecord(), VisitLink::overClosures([](const VisitMessage&) {}, [] {}));
            } else {
                // Without the visit host in this build, at least the portal opens where asked.
                qCInfo(logScene) << "stage: no visit host to knock at; opening the portal alone";
                s->doors().make({doorX, s->world.floorY}, Doors::blackHoleName, lift);
            }
            s->speech.muted = muted;
        }),
        Action::wait(1.1),
        Action::run([s] {
            mark(QStringLiteral("line"));
            s->stageLine();
        }),
    }));
}

} // namespace Stage
