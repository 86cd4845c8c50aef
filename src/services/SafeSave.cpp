#include "services/SafeSave.h"

#include "kit/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeSave {

std::function<int(Step)> fault;

namespace {

constexpr int temporaryLetters = 6;
constexpr int maxLinks = 8;

const char* stepName(Step step) {
    switch (step) {
    case Step::open:
        return "open";
    case Step::write:
        return "write";
    case Step::sync:
        return "sync";
    case Step::close:
        return "close";
    case Step::rename:
        return "rename";
    case Step::syncFolder:
        return "sync folder";
    }
    return "?";
}

// Runs `call` unless a test makes the step fail; -1 with errno set on failure, as system calls do.
template <typename Call> int attempt(Step step, Call call) {
    if (fault) {
        if (const int error = fault(step)) {
            errno = error;
            return -1;
        }
    }
    return call();
}

// The file a path names at the end of its links (the path itself when it is no link).
QString finalTarget(const QString& path) {
    QString at = path;
    for (int i = 0; i < maxLinks; ++i) {
        const QFileInfo info(at);
        if (!info.isSymLink()) break;
        at = info.symLinkTarget();
    }
    return at;
}

QString randomLetters() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < temporaryLetters; ++i)
        out += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return out;
}

bool writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = attempt(
            Step::write, [&] { return int(::write(fd, bytes.constData() + done, bytes.size() - done)); });
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// Keeps the file about to be replaced under a second name: a hard link, so nothing is copied.
void keepAsPrevious(const QString& target) {
    const QByteArray name = QFile::encodeName(target);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
    const QByteArray previous = QFile::encodeName(previousOf(target));
    ::unlink(previous.constData());
    // A file system without hard links keeps no previous copy: the save itself goes on.
    if (::link(name.constData(), previous.constData()) != 0) {
        qCDebug(logFiles) << "no previous copy of" << target << std::strerror(errno);
        return;
    }
    // Private like the new file, whatever rights the old one had been given.
    ::chmod(previous.constData(), 0600);
}

} // namespace

QString Outcome::step() const {
    return QLatin1String(stepName(failedAt));
}

QString Outcome::why() const {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString Outcome::reason() const {
    return step() + QStringLiteral(": ") + why();
}

QString previousOf(const QString& path) {
    return finalTarget(path) + QStringLiteral(".previous");
}

bool isTemporaryOf(const QString& entry, const QString& fileName) {
    if (entry.size() != fileName.size() + 1 + temporaryLetters || !entry.startsWith(fileName) ||
        entry.at(fileName.size()) != QLatin1Char('.'))
        return false;
    for (qsizetype i = fileName.size() + 1; i < entry.size(); ++i) {
        const QChar c = entry.at(i);
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

void removeLeftovers(const QString& path) {
    if (path.isEmpty()) return;
    const QFileInfo info(finalTarget(path));
    const QDir folder = info.absoluteDir();
    const QString name = info.fileName();
    const QStringList entries = folder.entryList(
        {name + QStringLiteral(".*")}, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (!isTemporaryOf(entry, name)) continue;
        const QString leftover = folder.filePath(entry);
        if (QFile::remove(leftover))
            qCWarning(logFiles).noquote()
                << QStringLiteral("Removed %1, left by a save that never finished").arg(leftover);
    }
}

Outcome replace(const QString& path, const QByteArray& bytes, bool privateMode, bool keepPrevious) {
    Outcome outcome;
    auto fail = [&outcome](Step step) {
        outcome.failedAt = step;
        outcome.error = errno;
        return outcome;
    };
    const QString target = finalTarget(path);
    QString temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temporary = target + QLatin1Char('.') + randomLetters();
        const QByteArray name = QFile::encodeName(temporary);
        fd = attempt(Step::open, [&] {
            return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          privateMode ? 0600 : 0666);
        });
        if (fd < 0 && errno != EEXIST) return fail(Step::open);
    }
    if (fd < 0) return fail(Step::open);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    auto abandon = [&](Step step) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temporaryName.constData());
        errno = error;
        return fail(step);
    };
    // Exactly private, whatever the umask; a shared file keeps what the umask allows.
    if (privateMode && ::fchmod(fd, 0600) != 0) return abandon(Step::open);
    if (!writeAll(fd, bytes)) return abandon(Step::write);
    // A write can be taken into the cache and fail only on its way to the disk: the sync tells.
    if (attempt(Step::sync, [&] { return ::fsync(fd); }) != 0) return abandon(Step::sync);
    const int closed = attempt(Step::close, [&] { return ::close(fd); });
    fd = -1;
    if (closed != 0) return abandon(Step::close);

    if (keepPrevious) keepAsPrevious(target);
    const QByteArray targetName = QFile::encodeName(target);
    if (attempt(Step::rename, [&] { return ::rename(temporaryName.constData(), targetName.constData()); }) !=
        0)
        return abandon(Step::rename);

    // The rename is in the folder: flushed too, or a power cut could bring the old name back.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const int synced = attempt(Step::syncFolder, [&] { return ::fsync(dir); });
        const int error = errno;
        ::close(dir);
        // Some file systems cannot sync a folder at all; that is no failure of this save.
        if (synced != 0 && error != EINVAL && error != EROFS) {
            errno = error;
            return fail(Step::syncFolder);
        }
    }
    outcome.saved = true;
    return outcome;
}

QString words(int error) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("DISK FULL");
    case EDQUOT:
        return QStringLiteral("DISK QUOTA FULL");
    case EROFS:
        return QStringLiteral("DISK IS READ-ONLY");
    case EACCES:
    case EPERM:
        return QStringLiteral("NOT ALLOWED");
    case EIO:
        return QStringLiteral("DISK ERROR");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("FOLDER MISSING");
    case EISDIR:
        return QStringLiteral("A FOLDER IS IN THE WAY");
    default:
        return QStringLiteral("SEE THE LOG");
    }
}

} // namespace SafeSave
