#include "services/DataLock.h"

#include "kit/SafeText.h"
#include "services/DataPaths.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

DataLock::DataLock(QString folder)
    : folder_(std::move(folder)) {}

DataLock::~DataLock() {
    // Closing lets the lock go; the file stays for the next holder to take over.
    if (fd_ >= 0) ::close(fd_);
}

QString DataLock::path() const {
    return folder_.isEmpty() ? QString() : QDir(folder_).filePath(QLatin1String(fileName));
}

DataLock::Outcome DataLock::acquire() {
    if (fd_ >= 0) return Outcome::held;
    if (folder_.isEmpty() || !DataPaths::ensureDirectory(folder_)) {
        problem_ = QStringLiteral("no data folder at \"%1\"").arg(folder_);
        return Outcome::unavailable;
    }
    const QByteArray name = QFile::encodeName(path());
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem_ = QStringLiteral("%1: %2").arg(path(), QString::fromLocal8Bit(std::strerror(errno)));
        return Outcome::unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            char said[256] = {};
            const ssize_t n = ::pread(fd, said, sizeof said - 1, 0);
            const QStringList parts =
                QString::fromUtf8(said, n > 0 ? int(n) : 0).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (parts.size() >= 2)
                holder_ = QStringLiteral("process %1 on %2")
                              .arg(SafeText::oneLine(parts[0]), SafeText::oneLine(parts[1]));
            ::close(fd);
            return Outcome::taken;
        }
        problem_ = QStringLiteral("%1: %2").arg(path(), QString::fromLocal8Bit(std::strerror(error)));
        ::close(fd);
        return Outcome::unavailable;
    }
    // Who holds it, for a second copy to say; a failure here costs only that line.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const QByteArray who = QByteArray::number(qint64(::getpid())) + '\n' + QByteArray(host) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, who.constData(), size_t(who.size()), 0);
    }
    fd_ = fd;
    return Outcome::held;
}
