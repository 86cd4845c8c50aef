#include "relay/RelayLog.h"

Q_LOGGING_CATEGORY(lcRelay, "pemmet.relay")
