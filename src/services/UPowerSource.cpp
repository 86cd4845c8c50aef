#include "services/UPowerSource.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcUPower, "pemmet.sensors.upower")

namespace {

const QString service = QStringLiteral("org.freedesktop.UPower");
constexpr int callTimeoutMs = 3000;

enum DeviceType : uint { linePower = 1, battery = 2 };
// Battery states that mean the adapter is in: charging, fully charged, pending charge.
bool onAdapter(uint state) {
    return state == 1 || state == 4 || state == 5;
}

} // namespace

UPowerSource::UPowerSource(const QDBusConnection& bus, std::unique_ptr<PowerSource> fallback)
    : bus_(bus)
    , fallback_(std::move(fallback)) {}

void UPowerSource::fallBack(const Done& done) {
    if (fallback_)
        fallback_->read(done);
    else
        done(std::nullopt);
}

void UPowerSource::read(Done done) {
    if (busy_) return; // the last reading is still on its way
    if (!bus_.isConnected()) return fallBack(done);
    busy_ = true;
    const QDBusMessage list = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/UPower"), service, QStringLiteral("EnumerateDevices"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(list, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, done] {
        watcher->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>> reply = *watcher;
        if (reply.isError()) {
            if (!loggedAbsent_)
                qCInfo(lcUPower) << "UPower does not answer, reading the kernel's power supplies:"
                                 << reply.error().message();
            loggedAbsent_ = true;
            busy_ = false;
            return fallBack(done);
        }
        const QList<QDBusObjectPath> paths = reply.value();
        if (paths.isEmpty()) {
            busy_ = false;
            return done(std::nullopt);
        }
        // Every device's properties, asked at once and judged together in UPower's order.
        auto devices = std::make_shared<std::vector<QVariantMap>>(paths.size());
        auto waiting = std::make_shared<int>(int(paths.size()));
        for (qsizetype i = 0; i < paths.size(); ++i) {
            QDBusMessage get = QDBusMessage::createMethodCall(
                service, paths[i].path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("GetAll"));
            get << QStringLiteral("org.freedesktop.UPower.Device");
            auto* one = new QDBusPendingCallWatcher(bus_.asyncCall(get, callTimeoutMs), this);
            connect(one, &QDBusPendingCallWatcher::finished, this, [this, one, i, devices, waiting, done] {
                one->deleteLater();
                const QDBusPendingReply<QVariantMap> props = *one;
                if (!props.isError()) (*devices)[size_t(i)] = props.value();
                if (--*waiting > 0) return;
                busy_ = false;
                bool bad = false;
                const auto reading = fromDevices(*devices, &bad);
                if (bad && !loggedBad_)
                    qCInfo(lcUPower) << "ignoring a battery without a usable charge level";
                loggedBad_ = loggedBad_ || bad;
                done(reading);
            });
        }
    });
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
