#include "tools/FrameEncoder.h"

#include <QStandardPaths>
#include <csignal>

QString FrameEncoder::locate() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

FrameEncoder::~FrameEncoder() {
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
    process_.setProgram(program);
    process_.setArguments(arguments(size, fps, output));
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QIODevice::WriteOnly);
    started_ = process_.waitForStarted(10000);
    return started_;
}

bool FrameEncoder::write(const uchar* bytes, qint64 count) {
    if (!started_ || process_.state() != QProcess::Running) return false;
    if (process_.write(reinterpret_cast<const char*>(bytes), count) != count) return false;
    while (process_.bytesToWrite() > 0)
        if (!process_.waitForBytesWritten(-1)) return false;
    return true;
}

bool FrameEncoder::finish() {
    if (!started_) return false;
    process_.closeWriteChannel();
    process_.waitForFinished(-1);
    started_ = false;
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}
