#include "DesktopTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

// What the running program maps: a pet kept quiet never loads the sound and speech libraries, and the
// network is watched without Qt's network-information plugins (and the GLib stack they pull in). The sound
// server's client library (libpulse) is the sound sensor's, which follows the server's events through it.
namespace {

TEST(AppLibrariesX11, AQuietPetMapsNoAudioOrNetworkPlugin) {
    QTemporaryDir home;
    QDir().mkpath(home.filePath("config/Pemmet"));
    QFile settings(home.filePath("config/Pemmet/defaults.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"sounds": false, "brain": false, "welcomed": true})");
    settings.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PEMMET_DATA_DIR", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(PEMMET_BINARY, {});
    ASSERT_TRUE(app.waitForStarted());
    const QString pid = QString::number(app.processId());
    ASSERT_TRUE(desktop::waitFor(
        [&] {
            return !desktop::output("xdotool", {"search", "--onlyvisible", "--pid", pid}).trimmed().isEmpty();
        },
        60000))
        << "the app showed no window within 60 s";
    QThread::msleep(3000); // he falls in, lands and looks around
    QFile maps("/proc/" + pid + "/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    app.terminate();
    EXPECT_TRUE(app.waitForFinished(10000));
    ASSERT_TRUE(mapped.contains("libQt6Gui")) << "not the program's own map";
    for (const char* library :
         {"pemmet_audio", "libQt6Multimedia", "libespeak-ng", "networkinformation", "libgio-2.0"})
        EXPECT_FALSE(mapped.contains(library)) << library << " is mapped";
}

} // namespace
