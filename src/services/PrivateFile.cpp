#include "services/PrivateFile.h"

#include "kit/Logging.h"

#include "services/DataPaths.h"
#include "services/FileRead.h"
#include "services/FileTrouble.h"
#include "services/SafeSave.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// "<path>\n<kind>" of each write failure already logged; main thread only.
QSet<QString>& loggedFailures() {
    static QSet<QString> logged;
    return logged;
}

bool failed(const QString& path, const QString& kind, const QString& reason, const QString& words) {
    const QString key = path + QLatin1Char('\n') + kind;
    if (!loggedFailures().contains(key)) {
        loggedFailures().insert(key);
        qCWarning(logFiles).noquote()
            << QStringLiteral("Could not save %1 (%2): %3; kept the file as it was and trying again at the "
                              "next save")
                   .arg(path, kind, reason);
    }
    FileTrouble::shared().saveFailed(words);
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
    if (path.isEmpty()) return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!DataPaths::ensureDirectory(folder))
        return failed(path, QStringLiteral("folder"), QStringLiteral("cannot make ") + folder,
                      QStringLiteral("NO FOLDER FOR IT"));
    const SafeSave::Outcome saved = SafeSave::replace(path, bytes, true, true);
    if (!saved.saved) return failed(path, saved.step(), saved.why(), SafeSave::words(saved.error));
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

Loaded load(const QString& path, qint64 maxBytes, const QDateTime& when,
            const std::function<bool(const QByteArray&)>& good) {
    const FileRead::Result found = FileRead::read(path, maxBytes);
    if (found.outcome != FileRead::Result::Outcome::read) {
        Loaded loaded = load(path, maxBytes, when);
        // Only a file set aside for its size goes on to the earlier copy; one left alone stays in charge.
        if (found.outcome != FileRead::Result::Outcome::tooLarge || !loaded.writable) return loaded;
    } else if (!found.bytes.isEmpty() && good(found.bytes)) {
        return {found.bytes, true};
    } else if (!moveAside(path, when,
                          found.bytes.isEmpty() ? QStringLiteral("empty") : QStringLiteral("damaged"))) {
        return {std::nullopt, false};
    }
    // A save that never finished can leave an empty file; a damaged one may be anyone's doing. Either
    // way the copy kept by the save before it is better than a fresh start.
    const QString previous = SafeSave::previousOf(path);
    const FileRead::Result kept = FileRead::read(previous, maxBytes);
    if (kept.outcome == FileRead::Result::Outcome::read && !kept.bytes.isEmpty() && good(kept.bytes)) {
        qCWarning(logFiles).noquote()
            << QStringLiteral("Using %1, the copy kept by an earlier save, in place of %2")
                   .arg(previous, path);
        return {kept.bytes, true};
    }
    return {std::nullopt, true};
}

} // namespace PrivateFile
