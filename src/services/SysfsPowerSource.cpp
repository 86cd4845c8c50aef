#include "services/SysfsPowerSource.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcSysfsPower, "pemmet.sensors.power")

namespace {

QString value(const QString& folder, const char* name) {
    QFile f(folder + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.read(128)).trimmed();
}

std::optional<double> number(const QString& folder, const char* name) {
    bool ok = false;
    const double v = value(folder, name).toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The charge in percent: the kernel's own figure, else now over full in energy or charge units.
std::optional<double> percent(const QString& folder) {
    if (const auto capacity = number(folder, "capacity")) return capacity;
    for (const auto& [now, full] :
         {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
        const auto n = number(folder, now), f = number(folder, full);
        if (n && f && *f > 0) return *n * 100 / *f;
    }
    return std::nullopt;
}

} // namespace

SysfsPowerSource::SysfsPowerSource(QString root)
    : root_(std::move(root)) {}

void SysfsPowerSource::read(Done done) {
    done(readNow());
}

std::optional<BatteryReading> SysfsPowerSource::readNow() {
    const QDir dir(root_);
    std::optional<double> level;
    QString status;
    std::optional<bool> mains;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = dir.filePath(name);
        if (value(folder, "scope") == QLatin1String("Device")) continue; // a peripheral's own battery
        const QString type = value(folder, "type");
        if (type == QLatin1String("Mains") || type == QLatin1String("USB")) {
            mains = mains.value_or(false) || value(folder, "online") == QLatin1String("1");
        } else if (type == QLatin1String("Battery") && !level) {
            if (value(folder, "present") == QLatin1String("0")) continue;
            const auto pct = percent(folder);
            if (!pct || *pct < 0 || *pct > 100) {
                if (!loggedBad_)
                    qCInfo(lcSysfsPower) << "ignoring battery" << name << "without a usable charge level";
                loggedBad_ = true;
                continue;
            }
            level = pct;
            status = value(folder, "status");
        }
    }
    if (!level) return std::nullopt;
    // Without an adapter of its own to ask, the battery's status tells whether it is on the charger.
    const bool charging =
        mains.value_or(status == QLatin1String("Charging") || status == QLatin1String("Full") ||
                       status == QLatin1String("Not charging"));
    return BatteryReading{int(std::floor(*level)), charging};
}
