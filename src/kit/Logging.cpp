#include "kit/Logging.h"

Q_LOGGING_CATEGORY(logScene, "pemmet.scene", QtInfoMsg)
Q_LOGGING_CATEGORY(logCrossing, "pemmet.scene.crossing", QtWarningMsg)
Q_LOGGING_CATEGORY(logBrain, "pemmet.brain", QtInfoMsg)
Q_LOGGING_CATEGORY(logCard, "pemmet.card", QtInfoMsg)
Q_LOGGING_CATEGORY(logDesk, "pemmet.desk", QtInfoMsg)
Q_LOGGING_CATEGORY(logVisits, "pemmet.visits", QtInfoMsg)
Q_LOGGING_CATEGORY(logFiles, "pemmet.files", QtInfoMsg)
Q_LOGGING_CATEGORY(logSprites, "pemmet.sprites", QtInfoMsg)
Q_LOGGING_CATEGORY(logThings, "pemmet.things", QtInfoMsg)
Q_LOGGING_CATEGORY(logApp, "pemmet.app", QtInfoMsg)
Q_LOGGING_CATEGORY(logUi, "pemmet.ui", QtInfoMsg)
