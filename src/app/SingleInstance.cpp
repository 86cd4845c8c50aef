#include "app/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <unistd.h>

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("Pemmet.lock"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("Pemmet-%1.lock").arg(::getuid()));
}

bool SingleInstance::acquire(int waitMs) {
    if (lock_ && lock_->isLocked()) return true;
    lock_ = std::make_unique<QLockFile>(lockPath());
    // Only a dead owner makes a lock stale: a pet that has run for days still holds his.
    lock_->setStaleLockTime(0);
    return lock_->tryLock(waitMs);
}
