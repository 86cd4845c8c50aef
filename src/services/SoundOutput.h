#pragma once

#include <QString>
#include <functional>
#include <optional>

// The default sound output at one moment.
struct SinkReading {
    std::optional<QString> name; // nothing when it has no readable name
    std::optional<bool> running; // whether something is playing through it; nothing when unknown
};

// Where the default sound output is read. Like PowerSource: answers at once or later on the main
// thread; nothing when there is no sound server or no default output.
class SoundOutput {
public:
    using Done = std::function<void(std::optional<SinkReading>)>;
    virtual ~SoundOutput() = default;
    virtual void read(Done done) = 0;
};

class PretendSoundOutput : public SoundOutput {
public:
    std::optional<SinkReading> sink;
    void read(Done done) override { done(sink); }
};
