#include "services/LogFile.h"

#include "kit/SafeText.h"
#include "services/DataPaths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A failure to log from inside the log must not come back here.
    static thread_local bool logging = false;
    const bool ours = context.category && qstrncmp(context.category, "pemmet.", 7) == 0;
    // Our messages carry window titles, names and paths: one line each, with nothing that a terminal
    // or a log reader would take as a command.
    const QString said = ours ? SafeText::escaped(message) : message;
    if (ours && type != QtDebugMsg && type != QtInfoMsg && !logging) {
        logging = true;
        const QString line = QLatin1Char('[') + QDateTime::currentDateTimeUtc().toString(Qt::ISODate) +
                             QStringLiteral("] ") + QLatin1String(context.category) + QStringLiteral(": ") +
                             said + QLatin1Char('\n');
        LogFile::append(DataPaths::logFile(), line.toUtf8());
        logging = false;
    }
    if (previousHandler) previousHandler(type, context, said);
}

// Said once, straight to standard error: the log itself is what is refused.
void refused(const QString& path) {
    static bool told = false;
    if (told) return;
    told = true;
    std::fprintf(stderr, "Pemmet: not writing to the log %s: it is not a regular file of yours\n",
                 QFile::encodeName(path).constData());
}

} // namespace

namespace LogFile {

bool append(const QString& path, const QByteArray& bytes, qint64 cap) {
    if (path.isEmpty()) return false;
    if (!DataPaths::ensureDirectory(QFileInfo(path).absolutePath())) return false;
    const QByteArray name = QFile::encodeName(path);
    // No link is followed, and a FIFO neither blocks the open nor passes the checks below.
    const auto open = [&name] {
        return ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      0600);
    };
    int fd = open();
    if (fd < 0) {
        if (errno == ELOOP || errno == ENXIO) refused(path);
        return false;
    }
    struct stat st {};
    bool fit = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (fit && st.st_size > 0 && st.st_size + bytes.size() > cap) {
        // Full: the log so far becomes the one older copy, and a new one is started. A rename moves
        // the name itself, so nothing is followed or written through.
        ::close(fd);
        if (::rename(name.constData(), (name + ".1").constData()) != 0) return false;
        fd = open();
        if (fd < 0) return false;
        fit = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    }
    if (!fit) refused(path);
    // An older file may have been made with looser rights.
    bool written = fit && ::fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            written = false;
        else
            done += n;
    }
    ::close(fd);
    return written;
}

void captureWarnings() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    previousHandler = qInstallMessageHandler(handleMessage);
}

} // namespace LogFile
