#include "services/QtNetworkWatch.h"

#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QTimer>

Q_LOGGING_CATEGORY(lcNetwork, "pemmet.sensors.network")

namespace {
// Online is the only state with the internet; local and site reach the network but not beyond it.
void report(const NetworkWatch& watch, QNetworkInformation::Reachability r) {
    if (r == QNetworkInformation::Reachability::Unknown || !watch.onChange) return;
    watch.onChange(r == QNetworkInformation::Reachability::Online);
}
} // namespace

QtNetworkWatch::QtNetworkWatch() {
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcNetwork) << "no network information backend; network changes go unnoticed";
        return;
    }
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability r) { report(*this, r); });
    QTimer::singleShot(0, this, [this] {
        if (auto* info = QNetworkInformation::instance()) report(*this, info->reachability());
    });
}
