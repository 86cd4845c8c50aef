#pragma once

#include "support/RelayProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

namespace relaytest {

// `pemmet --fake-friend --online` against a relay on loopback, with a settings folder of its own, and the
// lines it printed.
class OnlinePracticeFriend {
public:
    OnlinePracticeFriend(const RelayProcess& relay, const QString& config, const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PEMMET_RELAY", relay.url());
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(env);
        process_.setProgram(PEMMET_BINARY);
        process_.setArguments(QStringList{"--fake-friend", "--online"} + args);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        });
        process_.start();
        EXPECT_TRUE(process_.waitForStarted(5000)) << process_.errorString().toStdString();
    }
    ~OnlinePracticeFriend() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(2000);
    }
    OnlinePracticeFriend(const OnlinePracticeFriend&) = delete;
    OnlinePracticeFriend& operator=(const OnlinePracticeFriend&) = delete;

    // The last line printed so far that starts with `prefix`, or empty.
    QString line(const QString& prefix) const {
        QString found;
        for (const QString& l : lines_)
            if (l.startsWith(prefix)) found = l;
        return found;
    }
    // Waits for a line starting with `prefix`; answers it, or empty on time-out.
    QString waitFor(const QString& prefix, int ms) {
        QString found;
        spinUntil(
            [&] {
                found = line(prefix);
                return !found.isEmpty();
            },
            ms);
        return found;
    }
    QStringList lines() const { return lines_; }

    // The friend code from "online as Sam's Gerald, code X".
    QString code(int ms = 10000) { return waitFor("online as Sam's Gerald, code ", ms).section(' ', -1); }

private:
    QProcess process_;
    QStringList lines_;
};

} // namespace relaytest
