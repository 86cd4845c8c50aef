#include "kit/Logging.h"

Q_LOGGING_CATEGORY(logScene, "pemmet.scene", QtInfoMsg)
Q_LOGGING_CATEGORY(logCrossing, "pemmet.scene.crossing", QtWarningMsg)
Q_LOGGING_CATEGORY(logBrain, "pemmet.brain", QtInfoMsg)
Q_LOGGING_CATEGORY(logCard, "pemmet.card", QtInfoMsg)
Q_LOGGING_CATEGORY(logDesk, "pemmet.desk", QtInfoMsg)
Q_LOGGING_CATEGORY(logVisits, "pemmet.visits", QtInfoMsg)
Q_LOGGING_CATEGORY(logRelay, "pemmet.relay", QtInfoMsg)
