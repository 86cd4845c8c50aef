#pragma once

#include "services/PowerSource.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <vector>

class QDBusMessage;
class QDBusServiceWatcher;

// The battery from the UPower daemon on the (system) bus: the first battery that powers the machine,
// never a mouse's or a phone's, and the mains adapter's online state for charging. The devices are
// asked for once at start and kept up to date from UPower's signals (a device's changed properties,
// devices added or removed, the daemon starting or stopping), so a read answers from what is known and
// wakes no daemon. While UPower is absent, or without a bus, the fallback source is read instead.
// Calls are asynchronous: a stuck daemon costs nothing.
class UPowerSource : public QObject, public PowerSource {
    Q_OBJECT
public:
    UPowerSource(const QDBusConnection& bus, std::unique_ptr<PowerSource> fallback);
    ~UPowerSource() override;
    void read(Done done) override;

    // The reading from the devices' properties, in UPower's order; nothing without a usable battery.
    // `bad` is set when a battery had to be skipped for a missing or absurd level.
    static std::optional<BatteryReading> fromDevices(const std::vector<QVariantMap>& devices, bool* bad);

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated, const QDBusMessage& message);
    void devicesChanged();

private:
    // What is known of UPower: its devices, an ask on its way, that it is not on the bus (the fallback
    // answers until it comes), or nothing since an ask failed otherwise (the next read asks again).
    enum class Daemon { known, asking, absent, unsure };
    struct Device {
        QString path;
        QVariantMap properties;
        bool answered = false;
    };

    void ask();
    void asked(Daemon outcome);
    void answer(const Done& done);
    void fallBack(const Done& done);
    void watch(bool on);

    QDBusConnection bus_;
    std::unique_ptr<PowerSource> fallback_;
    std::unique_ptr<QDBusServiceWatcher> owner_;
    Daemon daemon_ = Daemon::unsure;
    std::vector<Device> devices_;  // in UPower's order, as of the last completed ask and signals since
    std::vector<Device> incoming_; // the ask on its way
    quint64 asks_ = 0;             // an answer to an earlier ask than this is stale
    std::vector<Done> waiting_;    // reads that came while an ask was on its way
    bool loggedBad_ = false;
    bool loggedAbsent_ = false;
};
