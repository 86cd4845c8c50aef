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

// The environment of a program run with no display and `home` as its private home, so nothing of the
// user's is touched: its settings, data, runtime and temporary folders all inside `home`.
inline QProcessEnvironment privateHome(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PEMMET_DISCORD_ID"})
        env.remove(name);
    env.insert("PEMMET_DATA_DIR", home + "/data");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_RUNTIME_DIR", home);
    env.insert("TMPDIR", home);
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
