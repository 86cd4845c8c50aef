#pragma once

// The practice friend, `pemmet --fake-friend`, as its own process with a home of its own.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// One `pemmet --fake-friend` with a home of its own; killed when the test ends.
class PracticeProcess {
public:
    explicit PracticeProcess(const QStringList& switches) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = dir_.path();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_STATE_HOME", home + "/state");
        env.insert("PEMMET_DATA_DIR", home + "/data/Pemmet");
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(PEMMET_BINARY), QStringList{"--fake-friend"} + switches);
    }
    ~PracticeProcess() {
        process_.kill();
        process_.waitForFinished(5000);
    }

    QStringList lines() {
        out_ += process_.readAllStandardOutput();
        QStringList all = QString::fromUtf8(out_).split(QLatin1Char('\n'));
        all.removeAll(QString());
        return all;
    }
    bool saw(const QString& line) { return lines().contains(line); }
    // Whether a line starting with `start` was printed.
    bool sawStart(const QString& start) {
        for (const QString& line : lines())
            if (line.startsWith(start)) return true;
        return false;
    }
    QString home() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QByteArray out_;
};
