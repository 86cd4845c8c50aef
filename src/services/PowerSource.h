#pragma once

#include <functional>
#include <optional>

// The battery that powers the machine, as the sensors read it every poll.
struct BatteryReading {
    int percent = 0;       // 0 to 100, whole, rounded down
    bool charging = false; // the charger (mains adapter) is connected
};

// Where battery readings come from. A reading may answer before read() returns or later, always on the
// main thread; nothing means no system battery or a failed read.
class PowerSource {
public:
    using Done = std::function<void(std::optional<BatteryReading>)>;
    virtual ~PowerSource() = default;
    virtual void read(Done done) = 0;
};

// A battery the test or harness sets by hand; answers at once.
class PretendPowerSource : public PowerSource {
public:
    std::optional<BatteryReading> battery;
    void read(Done done) override { done(battery); }
};
