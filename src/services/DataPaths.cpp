#include "services/DataPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString appFolder = QStringLiteral("Pemmet");

// An XDG base folder: the variable when it holds an absolute path (relative ones are invalid and
// ignored), else the fallback under the home folder.
QString xdgBase(const char* variable, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}
} // namespace

namespace DataPaths {

QString dataDirectory() {
    const QString overridden = qEnvironmentVariable("PEMMET_DATA_DIR");
    if (!overridden.isEmpty()) return overridden;
    return xdgBase("XDG_DATA_HOME", QStringLiteral(".local/share")) + QLatin1Char('/') + appFolder;
}

QString logDirectory() {
    return xdgBase("XDG_STATE_HOME", QStringLiteral(".local/state")) + QLatin1Char('/') + appFolder;
}

QString logFile() {
    return logDirectory() + QStringLiteral("/Pemmet.log");
}

QString desktopDirectory() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty()) return desktop;
    return QDir::homePath() + QStringLiteral("/Desktop");
}

QString configDirectory() {
    return xdgBase("XDG_CONFIG_HOME", QStringLiteral(".config")) + QLatin1Char('/') + appFolder;
}

QString configFile() {
    return configDirectory() + QStringLiteral("/defaults.json");
}

bool ensureDirectory(const QString& path) {
    if (path.isEmpty()) return false;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir()) return true;

    // Walk down from the root so every folder made here gets the private mode, not just the last.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    QDir dir;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        if (QFileInfo(current).isDir()) continue;
        if (!dir.mkdir(current, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
            !QFileInfo(current).isDir())
            return false;
    }
    return QFileInfo(clean).isDir();
}

} // namespace DataPaths
