#include "services/PactlSoundOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>
#include <memory>

Q_LOGGING_CATEGORY(lcPactl, "pemmet.sensors.sound")

namespace {
constexpr int answerTimeoutMs = 3000;
}

PactlSoundOutput::PactlSoundOutput(QString program)
    : program_(std::move(program)) {}

void PactlSoundOutput::run(const QStringList& args, std::function<void(std::optional<QByteArray>)> then) {
    auto* process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(env);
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
    if (busy_) return;
    busy_ = true;
    run({QStringLiteral("get-default-sink")}, [this, done](std::optional<QByteArray> sink) {
        if (!sink) {
            busy_ = false;
            return done(std::nullopt);
        }
        const QByteArray name = sink->trimmed();
        run({QStringLiteral("--format=json"), QStringLiteral("list"), QStringLiteral("sinks")},
            [this, done, name](std::optional<QByteArray> list) {
                busy_ = false;
                if (!list) return done(std::nullopt);
                bool bad = false;
                const auto reading = fromPactl(name, *list, &bad);
                if (bad && !logged_)
                    qCInfo(lcPactl) << "the sound server's default output has no usable name";
                logged_ = logged_ || bad;
                done(reading);
            });
    });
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
