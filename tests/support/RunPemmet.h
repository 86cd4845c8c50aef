#pragma once

// Runs the built program, for the tests of its command-line switches.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace testprogram {

struct Outcome {
    int code = -1; // -1 when it did not end normally
    QByteArray out;
    QByteArray err;
};

// The environment of a program run on this process's display with `home` as its private home, so nothing
// of the user's is touched: its settings, data, runtime and temporary folders all inside `home`.
inline QProcessEnvironment privateHomeOnThisDisplay(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("PEMMET_DISCORD_ID");
    env.insert("PEMMET_DATA_DIR", home + "/data");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_RUNTIME_DIR", home);
    env.insert("TMPDIR", home);
    return env;
}

// The same with no display.
inline QProcessEnvironment privateHome(const QString& home) {
    QProcessEnvironment env = privateHomeOnThisDisplay(home);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    return env;
}

inline Outcome runPemmet(const QStringList& args,
                         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PEMMET_BINARY), args);
    Outcome r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace testprogram
