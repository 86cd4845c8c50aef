#include "services/NetworkWatch.h"

Q_LOGGING_CATEGORY(lcNetwork, "pemmet.sensors.network")
