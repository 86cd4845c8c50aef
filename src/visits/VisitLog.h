#pragma once

#include <QLoggingCategory>

// One log line for each thing that goes wrong on the visit transports.
Q_DECLARE_LOGGING_CATEGORY(lcVisits)
