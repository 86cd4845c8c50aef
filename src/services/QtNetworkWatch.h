#pragma once

#include "services/NetworkWatch.h"

#include <QObject>

// Internet reachability from Qt's network information backend (NetworkManager on this desktop).
// Without a backend, or while reachability is unknown, nothing is reported.
class QtNetworkWatch : public QObject, public NetworkWatch {
    Q_OBJECT
public:
    // The present state, when known, is reported from the event loop, after the owner set onChange.
    QtNetworkWatch();
};
