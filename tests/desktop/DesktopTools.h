#pragma once

// Small helpers shared by the tests that run inside a real X session.

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

namespace desktop {

// Runs the event loop until `condition` holds or the time is up; answers the condition.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition()) return true;
        QThread::msleep(10);
    }
    return condition();
}

// Runs the event loop for a while, so whatever is on its way arrives.
inline void pump(int milliseconds) {
    waitFor([] { return false; }, milliseconds);
}

// Runs a program to its end; true when it exits normally with status 0.
inline bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Runs a program to its end and answers what it printed.
inline QString output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

inline bool xdotool(const QStringList& arguments) {
    return run(QStringLiteral("xdotool"), arguments);
}

// The first display number from `from` on (below `from` + 70) with neither a socket nor a lock file, as
// ":N", for an X server of a test's own.
inline QString freeDisplay(int from) {
    int n = from;
    while (n < from + 70 && (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                             QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))))
        ++n;
    return QStringLiteral(":%1").arg(n);
}

} // namespace desktop
