#pragma once

#include "services/SoundOutput.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// The default sound output of the PulseAudio or PipeWire sound server, asked through its command-line
// client: the sink's description and whether it is running. No sound server or no client means no
// reading; a client that hangs is killed after a few seconds, and nothing waits for it meanwhile.
class PactlSoundOutput : public QObject, public SoundOutput {
    Q_OBJECT
public:
    explicit PactlSoundOutput(QString program = QStringLiteral("pactl"));
    void read(Done done) override;

    // The reading for the default sink named `defaultSink` among the client's JSON list of sinks.
    // `bad` is set when the list is unreadable or the sink has no description.
    static std::optional<SinkReading> fromPactl(const QByteArray& defaultSink, const QByteArray& sinksJson,
                                                bool* bad);

private:
    void run(const QStringList& args, std::function<void(std::optional<QByteArray>)> then);

    QString program_;
    bool busy_ = false;
    bool logged_ = false;
};
