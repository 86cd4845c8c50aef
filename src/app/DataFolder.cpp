#include "app/DataFolder.h"

#include "kit/Logging.h"
#include "services/DataLock.h"
#include "services/DataPaths.h"
#include "services/FileTrouble.h"
#include "services/SafeSave.h"

#include <cstdio>

namespace DataFolder {

bool claim(DataLock& lock) {
    switch (lock.acquire()) {
    case DataLock::Outcome::taken: {
        QString line =
            QStringLiteral("Pemmet is already running with this data folder (%1)").arg(lock.folder());
        if (!lock.holder().isEmpty()) line += QStringLiteral(", as ") + lock.holder();
        std::fputs((line + QStringLiteral(".\n")).toUtf8().constData(), stdout);
        return false;
    }
    case DataLock::Outcome::unavailable:
        qCWarning(logFiles).noquote()
            << QStringLiteral("Could not lock the data folder (%1); going on without").arg(lock.problem());
        break;
    case DataLock::Outcome::held:
        // No other copy can be saving now: every temporary file beside a stored one is a leftover.
        for (const QString& file : DataPaths::storedFiles())
            SafeSave::removeLeftovers(file);
        break;
    }
    if (const QString why = DataPaths::whyNothingKept(); !why.isEmpty()) {
        qCWarning(logFiles).noquote()
            << QStringLiteral("HOME is not set: his settings, memory and statistics will not be kept");
        FileTrouble::shared().nothingKept(why);
    }
    return true;
}

} // namespace DataFolder
