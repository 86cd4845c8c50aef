#pragma once

#include "services/PowerSource.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <memory>
#include <vector>

// The battery from the UPower daemon on the (system) bus: the first battery that powers the machine,
// never a mouse's or a phone's, and the mains adapter's online state for charging. When UPower does
// not answer the fallback source is read instead. Calls are asynchronous: a stuck daemon costs nothing.
class UPowerSource : public QObject, public PowerSource {
    Q_OBJECT
public:
    UPowerSource(const QDBusConnection& bus, std::unique_ptr<PowerSource> fallback);
    void read(Done done) override;

    // The reading from the devices' properties, in UPower's order; nothing without a usable battery.
    // `bad` is set when a battery had to be skipped for a missing or absurd level.
    static std::optional<BatteryReading> fromDevices(const std::vector<QVariantMap>& devices, bool* bad);

private:
    void fallBack(const Done& done);

    QDBusConnection bus_;
    std::unique_ptr<PowerSource> fallback_;
    bool busy_ = false;
    bool loggedBad_ = false;
    bool loggedAbsent_ = false;
};
