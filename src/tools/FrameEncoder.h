#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

// Raw BGRA frames streamed into ffmpeg, which writes an H.264 video. ffmpeg is found on PATH and run
// with an argument list. Frames go straight into the encoder's input pipe: write() returns once the
// whole frame is in the pipe, so a slow encoder slows the caller down instead of piling frames up in
// memory.
class FrameEncoder {
public:
    // ffmpeg's path on PATH, or empty.
    static QString locate();
    static QStringList arguments(QSize size, int fps, const QString& output);

    FrameEncoder() = default;
    ~FrameEncoder();
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    // Starts `program` writing `output` from frames of `size` at `fps`. False when it would not start.
    bool start(const QString& program, QSize size, int fps, const QString& output);
    // One frame of width x height x 4 bytes. False once the encoder has gone.
    bool write(const uchar* bytes, qint64 count);
    // Ends the input and waits for the encoder; true when it finished cleanly.
    bool finish();

private:
    void closePipe();
    QProcess process_;
    int input_ = -1; // our end of the encoder's standard input
    bool started_ = false;
};
