#pragma once

#include "services/SoundOutput.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QProcess;

// The default sound output of the PulseAudio or PipeWire sound server, asked through its command-line
// client: the sink's description and whether it is running. No sound server or no client means no
// reading; a client that hangs is killed after a few seconds, and nothing waits for it meanwhile.
//
// Starting the client costs more than everything else the idle pet does, so the server is asked only
// when its answer may have changed: one long-lived `pactl subscribe` child reports the server's events,
// and a sink's or the server's own (a new default output) mark the kept reading stale. Until that child
// has reported anything (its subscription may not be live yet), after it died and while it cannot run,
// every read asks the server, as without it. A child that dies is started again at a later read, each
// quick death doubling the wait; while there is no server at all (the child died and the server did not
// answer) reads find nothing without asking until then, and the wait goes on doubling for longer: a
// machine without a sound server pays for two clients every few minutes, not every minute. The child
// goes with this object, or with the process if that dies first.
class PactlSoundOutput : public QObject, public SoundOutput {
    Q_OBJECT
public:
    explicit PactlSoundOutput(QString program = QStringLiteral("pactl"));
    ~PactlSoundOutput() override;
    void read(Done done) override;

    // The reading for the default sink named `defaultSink` among the client's JSON list of sinks.
    // `bad` is set when the list is unreadable or the sink has no description.
    static std::optional<SinkReading> fromPactl(const QByteArray& defaultSink, const QByteArray& sinksJson,
                                                bool* bad);
    // Whether one line of `pactl subscribe` may change the reading: an event on a sink or on the server.
    static bool changesReading(const QByteArray& line);

    // Times the server was asked for a reading so far.
    int asked() const { return asked_; }
    // Whether the server's events are followed, so that an unchanged reading is kept.
    bool following() const { return listening_; }
    // Whether the child that follows them runs.
    bool watching() const { return watcher_ != nullptr; }

    // The wait before the child is started again after it died, doubled at each quick death up to the
    // last while the server answers and up to `absentRestartMs` while it does not (meanwhile reads find
    // nothing without asking it): a server started later is found within that.
    int firstRestartMs = 15 * 1000;
    int lastRestartMs = 60 * 1000;
    int absentRestartMs = 4 * 60 * 1000;
    static constexpr int steadyMs = 60 * 1000; // a child that lived this long died no quick death
    // Milliseconds on a monotonic clock; unset: since construction.
    std::function<qint64()> nowMs;

private:
    void run(const QStringList& args, std::function<void(std::optional<QByteArray>)> then);
    void watch();
    void heard();
    void lost();
    qint64 now() const;

    QString program_;
    bool busy_ = false;
    bool logged_ = false;
    int asked_ = 0;

    QProcess* watcher_ = nullptr;
    bool listening_ = false; // the watcher has reported an event: its subscription is live
    bool stale_ = true;
    std::optional<SinkReading> kept_;
    QElapsedTimer clock_;    // since construction
    qint64 watchedAtMs_ = 0; // when the watcher last started
    qint64 lostAtMs_ = 0;    // when it last died
    int restartMs_ = 0;      // the wait after its last death, before the cap of the moment
    bool absent_ = false;    // the server did not answer the last read
    bool watchLogged_ = false;
};
