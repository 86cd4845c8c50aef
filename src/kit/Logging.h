#pragma once

#include <QLoggingCategory>

// The program's log categories. Warnings show by default; the rest is switched on with QT_LOGGING_RULES
// (e.g. "pemmet.scene.debug=true") or, for display crossings, with PEMMET_CROSSING.
Q_DECLARE_LOGGING_CATEGORY(logScene)
Q_DECLARE_LOGGING_CATEGORY(logCrossing)
Q_DECLARE_LOGGING_CATEGORY(logBrain)
Q_DECLARE_LOGGING_CATEGORY(logDesk)
Q_DECLARE_LOGGING_CATEGORY(logCard)
Q_DECLARE_LOGGING_CATEGORY(logVisits)
Q_DECLARE_LOGGING_CATEGORY(logFiles)
Q_DECLARE_LOGGING_CATEGORY(logSprites)
Q_DECLARE_LOGGING_CATEGORY(logThings)
Q_DECLARE_LOGGING_CATEGORY(logApp)
Q_DECLARE_LOGGING_CATEGORY(logUi)
