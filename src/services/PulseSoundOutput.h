#pragma once

#include "services/SoundOutput.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <vector>

struct pa_sink_info;

// The default sound output of the PulseAudio sound server (or PipeWire's, which speaks its protocol),
// read through the server's client library on Qt's event loop: the sink's description and whether it
// is running. No server or no default output means no reading.
//
// One connection is kept open, subscribed to the server's sink and server events: the kept reading
// stands until one of those comes, so a look at an unchanged output costs nothing, and no process is
// started for it. A connection that fails (no server) or drops is tried again at a later read, each
// quick failure doubling the wait; meanwhile reads find nothing without asking. The library never
// starts a sound server of its own for us.
class PulseSoundOutput : public SoundOutput {
public:
    PulseSoundOutput();
    ~PulseSoundOutput() override;
    PulseSoundOutput(const PulseSoundOutput&) = delete;
    PulseSoundOutput& operator=(const PulseSoundOutput&) = delete;

    void read(Done done) override;

    // The reading of a sink as the server describes it; `bad` is set when it has no usable name.
    static SinkReading fromSink(const pa_sink_info& sink, bool* bad);

    // Times the server was asked for a reading so far.
    int asked() const { return asked_; }
    // Connections to the server tried so far.
    int tried() const { return tried_; }
    // Whether the server's events are followed, so that an unchanged reading is kept.
    bool following() const { return following_; }
    // Whether a connection is open or being made.
    bool connected() const { return context_ != nullptr; }

    // The wait before a new connection after the last one failed or dropped, doubled at each quick
    // failure up to the last while the server had answered, and up to `absentRetryMs` while it never did
    // (meanwhile reads find nothing without asking it): a server started later is found within that.
    int firstRetryMs = 15 * 1000;
    int lastRetryMs = 60 * 1000;
    int absentRetryMs = 4 * 60 * 1000;
    static constexpr int steadyMs = 60 * 1000; // a connection that lived this long was no quick failure
    // Milliseconds on a monotonic clock; unset: since construction.
    std::function<qint64()> nowMs;

private:
    friend struct PulseCallbacks; // the library's callbacks, which come back here
    void connect();
    void ready();
    void ask();
    void answer(std::optional<SinkReading> reading);
    void lost();
    qint64 now() const;

    struct pa_context* context_ = nullptr;
    bool ready_ = false;
    bool following_ = false;
    bool asking_ = false;
    bool stale_ = true;
    quint64 events_ = 0;  // sink and server events heard on this connection
    quint64 askedAt_ = 0; // events_ when the question in flight was asked
    std::vector<Done> waiting_;
    std::optional<SinkReading> kept_;
    std::optional<SinkReading> found_; // the question in flight's answer so far
    bool foundBad_ = false;
    int asked_ = 0;
    int tried_ = 0;
    bool logged_ = false;
    bool lostLogged_ = false;

    QElapsedTimer clock_;   // since construction
    qint64 openedAtMs_ = 0; // when the connection was last opened
    qint64 lostAtMs_ = 0;   // when it last failed or dropped
    int retryMs_ = 0;       // the wait after its last failure, before the cap of the moment
    bool absent_ = false;   // the last connection never reached the server
};
