#pragma once

// The built program run over a fresh private home inside a real X session, for the reliability suite.

#include "desktop/DesktopTools.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace reliability {

using desktop::waitFor;
using testfiles::modeOf;
using testfiles::readAll;

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

inline void makeFifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// A fresh home for one run: settings, data, log and the session's runtime folder are all inside it.
class Home {
public:
    Home() {
        for (const char* runtime : {"/runtime", "/runtime2"})
            QDir().mkdir(dir_.path() + runtime,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys())
            if (name.startsWith("PEMMET_")) env.remove(name);
        env.insert("HOME", dir_.path());
        env.insert("XDG_STATE_HOME", dir_.path() + "/state");
        env.insert("XDG_RUNTIME_DIR", dir_.path() + "/runtime");
        env.insert("QT_QPA_PLATFORM", "xcb");
        storeUnder(dir_.path());
    }
    // Settings and data under `root` ("config" and "data"), the log and the runtime folder where they are.
    void storeUnder(const QString& root) {
        stored_ = root;
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_DATA_HOME", root + "/data");
    }
    // The same home from another login session: a runtime folder of its own.
    QProcessEnvironment otherSession() const {
        QProcessEnvironment other = env;
        other.insert("XDG_RUNTIME_DIR", dir_.path() + "/runtime2");
        return other;
    }
    QString path(const QString& relative) const { return dir_.path() + "/" + relative; }
    QString settings() const { return stored_ + "/config/Pemmet/defaults.json"; }
    QString dataFolder() const { return stored_ + "/data/Pemmet"; }
    QString memory() const { return dataFolder() + "/memory.json"; }
    QString stats() const { return dataFolder() + "/stats.json"; }
    QString log() const { return path("state/Pemmet/Pemmet.log"); }
    // What is in the data folder besides its lock.
    QStringList dataFiles() const {
        QStringList files =
            QDir(dataFolder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        files.removeAll("Pemmet.lock");
        return files;
    }

    QProcessEnvironment env;

private:
    QTemporaryDir dir_;
    QString stored_;
};

struct Ended {
    bool normally = false; // ended by itself or on SIGTERM, not by a crash or a hang
    int code = -1;
    QString out, err;
};

// The program, started in `home`.
class Pet {
public:
    explicit Pet(const Home& home)
        : Pet(home.env) {}
    explicit Pet(const QProcessEnvironment& env) {
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(PEMMET_BINARY), {});
        process_.waitForStarted(10000);
    }
    ~Pet() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // True once his overlay is on the screen of `display` (the session's when empty): he is past the start.
    bool up(const QString& display = {}) {
        QProcess search;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        search.setProcessEnvironment(env);
        search.start("xdotool", {"search", "--pid", QString::number(pid())});
        return search.waitForFinished(5000) && !search.readAllStandardOutput().trimmed().isEmpty();
    }
    // Looks at the process now: nothing here runs an event loop to tell it has ended.
    bool running() {
        process_.waitForFinished(0);
        return process_.state() == QProcess::Running;
    }
    qint64 pid() const { return process_.processId(); }
    // SIGTERM, then waits for the end.
    Ended stop() {
        if (process_.state() == QProcess::Running) process_.terminate();
        return finish(20000);
    }
    Ended finish(int ms) {
        Ended e;
        e.normally = process_.waitForFinished(ms) && process_.exitStatus() == QProcess::NormalExit;
        e.code = process_.exitCode();
        e.out = QString::fromLocal8Bit(process_.readAllStandardOutput());
        e.err = QString::fromLocal8Bit(process_.readAllStandardError());
        if (!e.normally)
            e.err += QStringLiteral("\n[ended: status %1, code %2, %3]")
                         .arg(int(process_.exitStatus()))
                         .arg(process_.exitCode())
                         .arg(process_.errorString());
        return e;
    }

private:
    QProcess process_;
};

// What every case asks of the way it ended: on SIGTERM, at once and cleanly, with no sanitizer report.
inline void expectCleanEnd(const Ended& e) {
    EXPECT_TRUE(e.normally) << e.err.toStdString();
    EXPECT_EQ(e.code, 0) << e.err.toStdString();
    EXPECT_FALSE(e.err.contains("runtime error")) << e.err.toStdString();
    EXPECT_FALSE(e.err.contains("AddressSanitizer")) << e.err.toStdString();
}

// The reason is in the log and on standard error.
inline void expectTold(const Home& home, const Ended& e, const QString& reason) {
    EXPECT_TRUE(QString::fromUtf8(readAll(home.log())).contains(reason)) << reason.toStdString() << "\nlog:\n"
                                                                         << readAll(home.log()).toStdString();
    EXPECT_TRUE(e.err.contains(reason)) << reason.toStdString() << "\nstderr:\n" << e.err.toStdString();
}

inline QJsonObject jsonOf(const QString& path) {
    return QJsonDocument::fromJson(readAll(path)).object();
}

} // namespace reliability
