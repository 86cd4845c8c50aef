#include "services/PactlSoundOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <memory>
#include <sys/prctl.h>

Q_LOGGING_CATEGORY(lcPactl, "pemmet.sensors.sound")

namespace {
constexpr int answerTimeoutMs = 3000;

QProcessEnvironment clientEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}
} // namespace

PactlSoundOutput::PactlSoundOutput(QString program)
    : program_(std::move(program)) {
    clock_.start();
}

qint64 PactlSoundOutput::now() const {
    return nowMs ? nowMs() : clock_.elapsed();
}

PactlSoundOutput::~PactlSoundOutput() {
    if (!watcher_) return;
    watcher_->disconnect(this);
    watcher_->kill();
    watcher_->waitForFinished(1000); // reaped, not left a zombie
}

void PactlSoundOutput::run(const QStringList& args, std::function<void(std::optional<QByteArray>)> then) {
    auto* process = new QProcess(this);
    process->setProcessEnvironment(clientEnvironment());
    process->setStandardInputFile(QProcess::nullDevice());
    auto answered = std::make_shared<bool>(false);
    auto finish = [process, answered, then](std::optional<QByteArray> out) {
        if (*answered) return;
        *answered = true;
        process->deleteLater();
        then(std::move(out));
    };
    connect(process, &QProcess::finished, this, [process, finish](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 0)
            finish(process->readAllStandardOutput());
        else
            finish(std::nullopt);
    });
    connect(process, &QProcess::errorOccurred, this, [this, finish](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return; // a crash or kill also ends in finished()
        if (!logged_) qCInfo(lcPactl) << "no sound-server client" << program_ << "to ask";
        logged_ = true;
        finish(std::nullopt);
    });
    QTimer::singleShot(answerTimeoutMs, process, [process] { process->kill(); });
    process->start(program_, args);
}

void PactlSoundOutput::read(Done done) {
    watch();
    if (!stale_) return done(kept_);
    if (absent_ && !watcher_) return done(std::nullopt); // until the child is tried again
    if (busy_) return;
    busy_ = true;
    ++asked_;
    // An event from here on may come after the server answered: it makes the answer stale again.
    if (listening_) stale_ = false;
    const auto failed = [this, done] {
        busy_ = false;
        stale_ = true;
        absent_ = true;
        done(std::nullopt);
    };
    run({QStringLiteral("get-default-sink")}, [this, done, failed](std::optional<QByteArray> sink) {
        if (!sink) return failed();
        const QByteArray name = sink->trimmed();
        run({QStringLiteral("--format=json"), QStringLiteral("list"), QStringLiteral("sinks")},
            [this, done, failed, name](std::optional<QByteArray> list) {
                if (!list) return failed();
                busy_ = false;
                absent_ = false;
                bool bad = false;
                kept_ = fromPactl(name, *list, &bad);
                if (bad && !logged_)
                    qCInfo(lcPactl) << "the sound server's default output has no usable name";
                logged_ = logged_ || bad;
                done(kept_);
            });
    });
}

void PactlSoundOutput::watch() {
    if (watcher_) return;
    if (restartMs_ > 0) {
        // A server that answers is watched again within the minute; without one the child is tried rarely.
        const int wait =
            absent_ ? std::min(restartMs_, absentRestartMs) : std::min(restartMs_, lastRestartMs);
        if (now() < lostAtMs_ + wait) return;
    }
    watcher_ = new QProcess(this);
    watcher_->setProcessEnvironment(clientEnvironment());
    watcher_->setStandardInputFile(QProcess::nullDevice());
    watcher_->setStandardErrorFile(QProcess::nullDevice());
    // The child follows the app out even when the app is killed.
    watcher_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(watcher_, &QProcess::readyReadStandardOutput, this, &PactlSoundOutput::heard);
    connect(watcher_, &QProcess::finished, this, &PactlSoundOutput::lost);
    connect(watcher_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) lost();
    });
    watchedAtMs_ = now();
    absent_ = false; // the server may be back: the next read asks
    watcher_->start(program_, {QStringLiteral("subscribe")});
}

void PactlSoundOutput::heard() {
    if (!watcher_) return;
    while (watcher_->canReadLine()) {
        // The first line says the subscription is live; a reading taken before it stays stale.
        listening_ = true;
        if (changesReading(watcher_->readLine())) stale_ = true;
    }
    if (watcher_->bytesAvailable() > 4096) watcher_->readAll(); // no line of the client's is this long
}

void PactlSoundOutput::lost() {
    if (!watcher_) return;
    lostAtMs_ = now();
    const qint64 lived = lostAtMs_ - watchedAtMs_;
    if (lived < steadyMs && !watchLogged_)
        qCInfo(lcPactl)
            << "the sound server's events cannot be followed; its output is asked at each look while "
               "it answers";
    watchLogged_ = watchLogged_ || lived < steadyMs;
    watcher_->disconnect(this);
    watcher_->deleteLater();
    watcher_ = nullptr;
    listening_ = false;
    stale_ = true;
    if (lived >= steadyMs || restartMs_ == 0)
        restartMs_ = firstRestartMs;
    else
        restartMs_ = std::min(restartMs_ * 2, std::max(lastRestartMs, absentRestartMs));
}

bool PactlSoundOutput::changesReading(const QByteArray& line) {
    // "Event 'change' on sink #0", "Event 'new' on sink #3", "Event 'change' on server #4294967295"
    const qsizetype on = line.indexOf("' on ");
    if (!line.startsWith("Event '") || on < 0) return false;
    const QByteArray what = line.mid(on + 5).trimmed();
    return what == "server" || what.startsWith("server #") || what.startsWith("sink #");
}

std::optional<SinkReading> PactlSoundOutput::fromPactl(const QByteArray& defaultSink,
                                                       const QByteArray& sinksJson, bool* bad) {
    const QJsonDocument doc = QJsonDocument::fromJson(sinksJson);
    if (!doc.isArray() || defaultSink.isEmpty()) {
        if (bad) *bad = !doc.isArray();
        return std::nullopt;
    }
    const QString wanted = QString::fromUtf8(defaultSink);
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject sink = v.toObject();
        if (sink.value(QStringLiteral("name")).toString() != wanted) continue;
        SinkReading reading;
        const QString description = sink.value(QStringLiteral("description")).toString().simplified();
        if (description.isEmpty()) {
            if (bad) *bad = true;
        } else {
            reading.name = description.left(200);
        }
        const QJsonValue state = sink.value(QStringLiteral("state"));
        if (state.isString()) reading.running = state.toString() == QLatin1String("RUNNING");
        return reading;
    }
    return std::nullopt;
}
