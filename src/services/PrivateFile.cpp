#include "services/PrivateFile.h"

#include "services/DataPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace PrivateFile {

bool write(const QString& path, const QByteArray& bytes) {
    if (!DataPaths::ensureDirectory(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool moveAside(const QString& path, const QDateTime& when) {
    const QString stem =
        path + QStringLiteral(".bad-") + when.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 1; QFileInfo::exists(aside) && n < 1000; ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    return !QFileInfo::exists(aside) && QFile::rename(path, aside);
}

} // namespace PrivateFile
