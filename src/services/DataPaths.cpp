#include "services/DataPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString appFolder = QStringLiteral("Pemmet");

// An XDG base folder: the variable when it holds an absolute path (relative ones are invalid and
// ignored), else the fallback under the home folder; empty when there is no home folder either.
QString xdgBase(const char* variable, const QString& fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    const QString home = DataPaths::homeDirectory();
    if (home.isEmpty()) return {};
    return home + QLatin1Char('/') + fallbackUnderHome;
}

// The program's folder in a base folder; empty without the base.
QString ours(const QString& base) {
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + appFolder;
}
} // namespace

namespace DataPaths {

QString homeDirectory() {
    // Not the root folder, as a missing HOME would otherwise give: nothing of ours belongs there.
    const QString home = qEnvironmentVariable("HOME");
    return QDir::isAbsolutePath(home) ? QDir::cleanPath(home) : QString();
}

QString whyNothingKept() {
    if (configDirectory().isEmpty() || dataDirectory().isEmpty()) return QStringLiteral("HOME IS NOT SET");
    return {};
}

QString dataDirectory() {
    QString overridden = qEnvironmentVariable("PEMMET_DATA_DIR");
    if (!overridden.isEmpty()) return overridden;
    return ours(xdgBase("XDG_DATA_HOME", QStringLiteral(".local/share")));
}

QString logDirectory() {
    return ours(xdgBase("XDG_STATE_HOME", QStringLiteral(".local/state")));
}

QString logFile() {
    const QString folder = logDirectory();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Pemmet.log");
}

QString desktopDirectory() {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty()) return desktop;
    return QDir::homePath() + QStringLiteral("/Desktop");
}

QString configDirectory() {
    return ours(xdgBase("XDG_CONFIG_HOME", QStringLiteral(".config")));
}

QString configFile() {
    const QString folder = configDirectory();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/defaults.json");
}

QStringList storedFiles() {
    QStringList files;
    if (const QString settings = configFile(); !settings.isEmpty()) files << settings;
    if (const QString data = dataDirectory(); !data.isEmpty())
        files << QDir(data).filePath(QStringLiteral("memory.json"))
              << QDir(data).filePath(QStringLiteral("stats.json"));
    return files;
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
