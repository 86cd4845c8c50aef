#include "visits/VisitLog.h"

Q_LOGGING_CATEGORY(lcVisits, "pemmet.visits")
