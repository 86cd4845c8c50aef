#pragma once

#include "services/PowerSource.h"

#include <QString>

// The battery from the kernel's power-supply folder, for machines without UPower. Batteries of
// devices (a mouse, a phone) say so in their "scope" and are left out.
class SysfsPowerSource : public PowerSource {
public:
    explicit SysfsPowerSource(QString root = QStringLiteral("/sys/class/power_supply"));
    void read(Done done) override;
    std::optional<BatteryReading> readNow();

private:
    QString root_;
    bool loggedBad_ = false;
};
