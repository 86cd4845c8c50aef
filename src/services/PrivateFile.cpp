#include "services/PrivateFile.h"

#include "kit/Logging.h"

#include "services/DataPaths.h"
#include "services/FileRead.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {

// "<path>\n<kind>" of each write failure already logged; main thread only.
QSet<QString>& loggedFailures() {
    static QSet<QString> logged;
    return logged;
}

bool failed(const QString& path, const char* kind, const QString& reason) {
    const QString key = path + QLatin1Char('\n') + QLatin1String(kind);
    if (!loggedFailures().contains(key)) {
        loggedFailures().insert(key);
        qCWarning(logFiles).noquote()
            << QStringLiteral("Could not save %1 (%2): %3; trying again at the next save")
                   .arg(path, QLatin1String(kind), reason);
    }
    return false;
}

void succeeded(const QString& path) {
    const QString prefix = path + QLatin1Char('\n');
    auto& logged = loggedFailures();
    for (auto it = logged.begin(); it != logged.end();)
        it = it->startsWith(prefix) ? logged.erase(it) : std::next(it);
}

} // namespace

namespace PrivateFile {

bool write(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!DataPaths::ensureDirectory(folder))
        return failed(path, "folder", QStringLiteral("cannot make ") + folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return failed(path, "open", file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed(path, "write", reason);
    }
    if (!file.commit()) return failed(path, "commit", file.errorString());
    succeeded(path);
    return true;
}

bool moveAside(const QString& path, const QDateTime& when, const QString& why) {
    const QString stem =
        path + QStringLiteral(".bad-") + when.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 1; QFileInfo::exists(aside) && n < 1000; ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    QFile file(path);
    const bool taken = QFileInfo::exists(aside);
    if (taken || !file.rename(aside)) {
        qCWarning(logFiles).noquote()
            << QStringLiteral("Could not move %1 %2 aside to %3 (%4); leaving it and not saving over it")
                   .arg(why, path, aside,
                        taken ? QStringLiteral("every name for it is taken") : file.errorString());
        return false;
    }
    qCWarning(logFiles).noquote() << QStringLiteral("Moved %1 %2 aside to %3").arg(why, path, aside);
    return true;
}

Loaded load(const QString& path, qint64 maxBytes, const QDateTime& when) {
    const FileRead::Result found = FileRead::read(path, maxBytes);
    switch (found.outcome) {
    case FileRead::Result::Outcome::missing:
        return {};
    case FileRead::Result::Outcome::read:
        return {found.bytes, true};
    case FileRead::Result::Outcome::tooLarge:
        return {std::nullopt, moveAside(path, when, QStringLiteral("oversized (%1)").arg(found.reason))};
    case FileRead::Result::Outcome::unreadable:
        break;
    }
    qCWarning(logFiles).noquote()
        << QStringLiteral("Could not read %1 (%2); leaving it as it is and keeping this session's changes "
                          "in memory only")
               .arg(path, found.reason);
    return {std::nullopt, false};
}

} // namespace PrivateFile
