#include "visits/VisitState.h"

#include "services/Settings.h"

#include <QUuid>

QString VisitState::visitID(Defaults& store) {
    QString id = Settings::visitID.value(store);
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        Settings::visitID.set(id, store);
    }
    return id;
}

VisitState::VisitState(Defaults& store, std::unique_ptr<ServiceDiscovery> discovery, RelayClock& clock) {
    const QString id = visitID(store);
    net = std::make_unique<VisitNet>(id, VisitNet::defaultServiceType, std::move(discovery));
    relay = std::make_unique<Relay>(id, store, clock);
}
