#include "services/PulseSoundOutput.h"

#include "services/PulseMainloop.h"

#include <QLoggingCategory>
#include <algorithm>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

Q_LOGGING_CATEGORY(lcPulse, "pemmet.sensors.sound")

struct PulseCallbacks {
    static void stateChanged(pa_context* context, void* self);
    static void subscribed(pa_context*, int success, void* self) {
        static_cast<PulseSoundOutput*>(self)->following_ = success;
    }
    static void event(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self);
    static void serverAnswered(pa_context* context, const pa_server_info* server, void* self);
    static void sinkAnswered(pa_context* context, const pa_sink_info* sink, int last, void* self);
};

PulseSoundOutput::PulseSoundOutput() {
    clock_.start();
}

PulseSoundOutput::~PulseSoundOutput() {
    if (!context_) return;
    // Operations still in flight are cancelled with the connection, without their callbacks.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
}

qint64 PulseSoundOutput::now() const {
    return nowMs ? nowMs() : clock_.elapsed();
}

void PulseSoundOutput::read(Done done) {
    if (!context_) {
        if (retryMs_ > 0) {
            const int wait = std::min(retryMs_, absent_ ? absentRetryMs : lastRetryMs);
            if (now() < lostAtMs_ + wait) return done(std::nullopt); // until it is tried again
        }
        connect();
        if (!context_) return done(std::nullopt);
    }
    if (ready_ && !stale_ && !asking_) return done(kept_);
    waiting_.push_back(std::move(done));
    if (ready_ && !asking_) ask();
}

void PulseSoundOutput::connect() {
    ++tried_;
    openedAtMs_ = now();
    context_ = pa_context_new(PulseMainloop::api(), "Pemmet");
    if (!context_) return lost();
    pa_context_set_state_callback(context_, &PulseCallbacks::stateChanged, this);
    // A sound server is the desktop's to start, not ours: no server, no reading.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 && context_) lost();
}

void PulseCallbacks::stateChanged(pa_context* context, void* self) {
    auto* output = static_cast<PulseSoundOutput*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        output->ready();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        output->lost();
        break;
    default:
        break;
    }
}

void PulseSoundOutput::ready() {
    ready_ = true;
    absent_ = false;
    stale_ = true;
    pa_context_set_subscribe_callback(context_, &PulseCallbacks::event, this);
    // Asked before any question: its events come in order with the answers, so a change after an
    // answer always brings one.
    pa_operation* subscribing = pa_context_subscribe(
        context_, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
        &PulseCallbacks::subscribed, this);
    if (subscribing) pa_operation_unref(subscribing);
    if (!waiting_.empty()) ask();
}

void PulseCallbacks::event(pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
    auto* output = static_cast<PulseSoundOutput*>(self);
    const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility != PA_SUBSCRIPTION_EVENT_SINK && facility != PA_SUBSCRIPTION_EVENT_SERVER) return;
    ++output->events_;
    output->stale_ = true;
}

void PulseSoundOutput::ask() {
    asking_ = true;
    askedAt_ = events_;
    ++asked_;
    found_.reset();
    foundBad_ = false;
    pa_operation* asking = pa_context_get_server_info(context_, &PulseCallbacks::serverAnswered, this);
    if (asking) return pa_operation_unref(asking);
    lost();
}

void PulseCallbacks::serverAnswered(pa_context* context, const pa_server_info* server, void* self) {
    auto* output = static_cast<PulseSoundOutput*>(self);
    const char* sink = server ? server->default_sink_name : nullptr;
    pa_operation* next =
        sink && *sink ? pa_context_get_sink_info_by_name(context, sink, &PulseCallbacks::sinkAnswered, self)
                      : nullptr;
    if (next) return pa_operation_unref(next);
    output->answer(std::nullopt); // no default output
}

void PulseCallbacks::sinkAnswered(pa_context*, const pa_sink_info* sink, int last, void* self) {
    auto* output = static_cast<PulseSoundOutput*>(self);
    if (sink) output->found_ = PulseSoundOutput::fromSink(*sink, &output->foundBad_);
    if (last == 0) return; // more to come: the list's end
    if (output->foundBad_ && !output->logged_)
        qCInfo(lcPulse) << "the sound server's default output has no usable name";
    output->logged_ = output->logged_ || output->foundBad_;
    output->answer(last > 0 ? output->found_ : std::nullopt); // below 0: no such sink
}

void PulseSoundOutput::answer(std::optional<SinkReading> reading) {
    asking_ = false;
    kept_ = std::move(reading);
    // An event heard since the question was asked may not be in the answer.
    stale_ = !following_ || events_ != askedAt_;
    std::vector<Done> waiting;
    waiting.swap(waiting_);
    for (const Done& done : waiting)
        done(kept_);
}

void PulseSoundOutput::lost() {
    const bool wasReady = ready_;
    lostAtMs_ = now();
    const qint64 lived = lostAtMs_ - openedAtMs_;
    if (!lostLogged_)
        qCInfo(lcPulse) << (wasReady ? "the sound server went away; its output is asked for again later"
                                     : "no sound server answers; it is looked for again now and then");
    lostLogged_ = true;
    if (context_) {
        // Inside the library's own callback it holds the connection until the callback returns.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    ready_ = following_ = asking_ = false;
    stale_ = true;
    kept_.reset();
    absent_ = !wasReady;
    if ((wasReady && lived >= steadyMs) || retryMs_ == 0)
        retryMs_ = firstRetryMs;
    else
        retryMs_ = std::min(retryMs_ * 2, std::max(lastRetryMs, absentRetryMs));
    std::vector<Done> waiting;
    waiting.swap(waiting_);
    for (const Done& done : waiting)
        done(std::nullopt);
}

SinkReading PulseSoundOutput::fromSink(const pa_sink_info& sink, bool* bad) {
    SinkReading reading;
    const QString description = QString::fromUtf8(sink.description ? sink.description : "").simplified();
    if (description.isEmpty()) {
        if (bad) *bad = true;
    } else {
        reading.name = description.left(200);
    }
    if (sink.state != PA_SINK_INVALID_STATE) reading.running = sink.state == PA_SINK_RUNNING;
    return reading;
}
