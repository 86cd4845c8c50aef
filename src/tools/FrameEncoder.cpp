#include "tools/FrameEncoder.h"

#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

QString FrameEncoder::locate() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

FrameEncoder::~FrameEncoder() {
    closePipe();
    if (!started_ || process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
}

QStringList FrameEncoder::arguments(QSize size, int fps, const QString& output) {
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-y"),
            QStringLiteral("-f"),
            QStringLiteral("rawvideo"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("bgra"),
            QStringLiteral("-s"),
            QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
            QStringLiteral("-r"),
            QString::number(fps),
            QStringLiteral("-i"),
            QStringLiteral("-"),
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-crf"),
            QStringLiteral("12"),
            QStringLiteral("-preset"),
            QStringLiteral("veryfast"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"),
            output};
}

bool FrameEncoder::start(const QString& program, QSize size, int fps, const QString& output) {
    // An encoder that dies mid-film must end the film with an error, not the process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    const int readEnd = ends[0];
    input_ = ends[1];
    process_.setProgram(program);
    process_.setArguments(arguments(size, fps, output));
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The pipe's read end becomes the encoder's standard input (dup2 clears close-on-exec on the copy).
    process_.setChildProcessModifier([readEnd] { ::dup2(readEnd, STDIN_FILENO); });
    process_.start();
    started_ = process_.waitForStarted(10000);
    ::close(readEnd);
    if (!started_) closePipe();
    return started_;
}

bool FrameEncoder::write(const uchar* bytes, qint64 count) {
    if (input_ < 0) return false;
    while (count > 0) {
        const ssize_t n = ::write(input_, bytes, size_t(count));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false; // EPIPE: the encoder has gone
        }
        bytes += n;
        count -= n;
    }
    return true;
}

void FrameEncoder::closePipe() {
    if (input_ < 0) return;
    ::close(input_);
    input_ = -1;
}

bool FrameEncoder::finish() {
    if (!started_) return false;
    closePipe();
    process_.waitForFinished(-1);
    started_ = false;
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}
