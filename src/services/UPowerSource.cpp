#include "services/UPowerSource.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcUPower, "pemmet.sensors.upower")

namespace {

const QString service = QStringLiteral("org.freedesktop.UPower");
const QString managerPath = QStringLiteral("/org/freedesktop/UPower");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int callTimeoutMs = 3000;

// The device properties a reading is made of.
const QStringList readProperties = {"Type", "PowerSupply", "IsPresent", "Percentage", "Online", "State"};

enum DeviceType : uint { linePower = 1, battery = 2 };
// Battery states that mean the adapter is in: charging, fully charged, pending charge.
bool onAdapter(uint state) {
    return state == 1 || state == 4 || state == 5;
}

} // namespace

UPowerSource::UPowerSource(const QDBusConnection& bus, std::unique_ptr<PowerSource> fallback)
    : bus_(bus)
    , fallback_(std::move(fallback)) {
    if (!bus_.isConnected()) {
        qCInfo(lcUPower) << "no system bus, reading the kernel's power supplies";
        return;
    }
    // Listening first, then asking: no change falls between the answer and the first signal.
    watch(true);
    owner_ = std::make_unique<QDBusServiceWatcher>(service, bus_, QDBusServiceWatcher::WatchForOwnerChange);
    connect(owner_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (!owner.isEmpty()) return ask();
                if (!loggedAbsent_) qCInfo(lcUPower) << "UPower stopped, reading the kernel's power supplies";
                loggedAbsent_ = true;
                asked(Daemon::absent);
            });
    ask();
}

UPowerSource::~UPowerSource() {
    if (bus_.isConnected()) watch(false);
}

// Every device's changed properties (any path of the daemon's) and the manager's added and removed
// devices.
void UPowerSource::watch(bool on) {
    const auto propertiesSlot = SLOT(propertiesChanged(QString, QVariantMap, QStringList, QDBusMessage));
    const auto devicesSlot = SLOT(devicesChanged());
    if (on) {
        bus_.connect(service, QString(), propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     propertiesSlot);
        for (const char* name : {"DeviceAdded", "DeviceRemoved"})
            bus_.connect(service, managerPath, service, QLatin1String(name), this, devicesSlot);
    } else {
        bus_.disconnect(service, QString(), propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                        propertiesSlot);
        for (const char* name : {"DeviceAdded", "DeviceRemoved"})
            bus_.disconnect(service, managerPath, service, QLatin1String(name), this, devicesSlot);
    }
}

void UPowerSource::read(Done done) {
    if (!bus_.isConnected()) return fallBack(done);
    switch (daemon_) {
    case Daemon::known:
        return answer(done);
    case Daemon::absent:
        return fallBack(done);
    case Daemon::unsure:
        ask();
        [[fallthrough]];
    case Daemon::asking:
        waiting_.push_back(std::move(done));
        return;
    }
}

void UPowerSource::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                     const QStringList& invalidated, const QDBusMessage& message) {
    // The manager's own properties (OnBattery) and the display device (not in the device list) are sums
    // of the devices' changes, which come on their own.
    if (interface != deviceInterface) return;
    const QString path = message.path();
    // Dropped without their new values: only an ask tells them.
    if (std::any_of(invalidated.begin(), invalidated.end(),
                    [](const QString& p) { return readProperties.contains(p); })) {
        if (daemon_ == Daemon::known || daemon_ == Daemon::asking) ask();
        return;
    }
    // An answer not yet in is at least as new as this signal: the daemon sent it later.
    for (std::vector<Device>* devices : {&devices_, &incoming_})
        for (Device& d : *devices)
            if (d.path == path && d.answered)
                for (auto it = changed.begin(); it != changed.end(); ++it)
                    d.properties.insert(it.key(), it.value());
}

void UPowerSource::devicesChanged() {
    if (daemon_ == Daemon::known || daemon_ == Daemon::asking) ask();
}

// The device list, then every device's properties at once; a newer ask makes this one's answers stale.
void UPowerSource::ask() {
    daemon_ = Daemon::asking;
    const quint64 number = ++asks_;
    incoming_.clear();
    const QDBusMessage list =
        QDBusMessage::createMethodCall(service, managerPath, service, QStringLiteral("EnumerateDevices"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(list, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, number] {
        watcher->deleteLater();
        if (number != asks_) return;
        const QDBusPendingReply<QList<QDBusObjectPath>> reply = *watcher;
        if (reply.isError()) {
            if (!loggedAbsent_)
                qCInfo(lcUPower) << "UPower does not answer, reading the kernel's power supplies:"
                                 << reply.error().message();
            loggedAbsent_ = true;
            // Not on the bus: its arrival will tell. Anything else: the next read asks again.
            const QDBusError error = reply.error();
            return asked(error.type() == QDBusError::ServiceUnknown ||
                                 error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
                             ? Daemon::absent
                             : Daemon::unsure);
        }
        const QList<QDBusObjectPath> paths = reply.value();
        for (const QDBusObjectPath& p : paths)
            incoming_.push_back({p.path(), {}, false});
        if (paths.isEmpty()) return asked(Daemon::known);
        for (size_t i = 0; i < incoming_.size(); ++i) {
            QDBusMessage get = QDBusMessage::createMethodCall(service, incoming_[i].path, propertiesInterface,
                                                              QStringLiteral("GetAll"));
            get << deviceInterface;
            auto* one = new QDBusPendingCallWatcher(bus_.asyncCall(get, callTimeoutMs), this);
            connect(one, &QDBusPendingCallWatcher::finished, this, [this, one, i, number] {
                one->deleteLater();
                if (number != asks_) return;
                const QDBusPendingReply<QVariantMap> props = *one;
                if (!props.isError()) incoming_[i].properties = props.value();
                incoming_[i].answered = true; // a device gone meanwhile counts as none
                if (std::all_of(incoming_.begin(), incoming_.end(),
                                [](const Device& d) { return d.answered; }))
                    asked(Daemon::known);
            });
        }
    });
}

// An ask ended (or UPower left): what is known now answers the reads that waited.
void UPowerSource::asked(Daemon outcome) {
    ++asks_; // any answer still on its way is stale
    daemon_ = outcome;
    devices_ = outcome == Daemon::known ? std::move(incoming_) : std::vector<Device>();
    incoming_.clear();
    const std::vector<Done> waiting = std::move(waiting_);
    waiting_.clear();
    for (const Done& done : waiting)
        if (daemon_ == Daemon::known)
            answer(done);
        else
            fallBack(done);
}

void UPowerSource::answer(const Done& done) {
    std::vector<QVariantMap> devices;
    devices.reserve(devices_.size());
    for (const Device& d : devices_)
        devices.push_back(d.properties);
    bool bad = false;
    const auto reading = fromDevices(devices, &bad);
    if (bad && !loggedBad_) qCInfo(lcUPower) << "ignoring a battery without a usable charge level";
    loggedBad_ = loggedBad_ || bad;
    done(reading);
}

void UPowerSource::fallBack(const Done& done) {
    if (fallback_)
        fallback_->read(done);
    else
        done(std::nullopt);
}

std::optional<BatteryReading> UPowerSource::fromDevices(const std::vector<QVariantMap>& devices, bool* bad) {
    std::optional<bool> adapterOnline;
    std::optional<BatteryReading> found;
    uint batteryState = 0;
    for (const QVariantMap& d : devices) {
        bool typed = false;
        const uint type = d.value(QStringLiteral("Type")).toUInt(&typed);
        if (!typed) continue;
        if (type == linePower) {
            adapterOnline = adapterOnline.value_or(false) || d.value(QStringLiteral("Online")).toBool();
            continue;
        }
        // A battery that powers the machine: not a peripheral's, and actually there.
        if (type != battery || found || !d.value(QStringLiteral("PowerSupply")).toBool()) continue;
        if (!d.value(QStringLiteral("IsPresent"), true).toBool()) continue;
        const QVariant level = d.value(QStringLiteral("Percentage"));
        bool ok = false;
        const double pct = level.toDouble(&ok);
        if (!level.isValid() || !ok || !std::isfinite(pct) || pct < 0 || pct > 100) {
            if (bad) *bad = true;
            continue;
        }
        found = BatteryReading{int(std::floor(pct)), false};
        batteryState = d.value(QStringLiteral("State")).toUInt();
    }
    if (!found) return std::nullopt;
    found->charging = adapterOnline.value_or(onAdapter(batteryState));
    return found;
}
