#pragma once

// Small helpers shared by the tests that run inside a real X session.

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWidget>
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

// xwininfo's view of a window: "Map State", "Absolute upper-left X", "Width", ...
inline QString windowInfo(quint32 window, const QString& field, const QStringList& extra = {}) {
    const QString text =
        output(QStringLiteral("xwininfo"), extra + QStringList{"-id", QString::number(window)});
    for (const QString& line : text.split('\n'))
        if (line.trimmed().startsWith(field + ":")) return line.section(':', 1).trimmed();
    return {};
}

// A window's place as xwininfo sees it, in root pixels.
inline QRect windowRect(quint32 window) {
    return QRect(windowInfo(window, "Absolute upper-left X").toInt(),
                 windowInfo(window, "Absolute upper-left Y").toInt(), windowInfo(window, "Width").toInt(),
                 windowInfo(window, "Height").toInt());
}

inline bool xdotool(const QStringList& arguments) {
    return run(QStringLiteral("xdotool"), arguments);
}

// Starts an xterm in `xterm` and gives it the keyboard focus, somewhere for typed keys to go. Its
// window, or empty when it did not come up.
inline QString focusedXterm(QProcess& xterm) {
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("80x20+100+100")});
    if (!xterm.waitForStarted()) return {};
    QString id;
    waitFor([&] {
        id = output(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--pid"), QString::number(xterm.processId())})
                 .section('\n', 0, 0);
        return !id.isEmpty();
    });
    if (id.isEmpty() || !xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id})) return {};
    return id;
}

// An Xvfb of a test's own. The server picks a display number no other server holds and names it once it
// takes connections: tests of several sessions at once never start on, and then lose, another's server
// (a number merely seen free can be taken by another test before its server starts).
class OwnXServer {
public:
    explicit OwnXServer(const QStringList& options) {
        server_.start(QStringLiteral("Xvfb"),
                      QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                  QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                          options);
        if (!server_.waitForStarted(10000)) return;
        QDeadlineTimer deadline(30000);
        while (!server_.canReadLine() && server_.state() == QProcess::Running && !deadline.hasExpired())
            server_.waitForReadyRead(100);
        const QByteArray number = server_.readLine().trimmed();
        if (!number.isEmpty()) display_ = QStringLiteral(":") + QString::fromLatin1(number);
    }
    ~OwnXServer() { stop(); }
    // ":N", or empty when the server did not come up.
    QString display() const { return display_; }
    // Ends it, letting it clear its socket and lock file.
    void stop() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(5000)) kill();
    }
    // Ends it at once, as a server that crashes.
    void kill() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.kill();
        server_.waitForFinished(5000);
    }

private:
    QProcess server_;
    QString display_;
};

// A plain top-level window that counts the presses it gets.
class Target : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

} // namespace desktop
