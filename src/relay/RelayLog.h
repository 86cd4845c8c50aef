#pragma once

#include <QLoggingCategory>

// The relay server's log: "pemmet.relay".
Q_DECLARE_LOGGING_CATEGORY(lcRelay)
