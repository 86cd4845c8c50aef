#include "services/AudioModule.h"

#include "services/Sound.h"

#include <QFileInfo>
#include <gtest/gtest.h>

// The sound and speech module is found and loaded from the build: without it every sound and the
// voice would go silent with no failure anywhere else.
TEST(AudioModule, LoadsAndRefusesWhatItCannotPlay) {
    const AudioModule* audio = AudioModule::shared();
    ASSERT_NE(audio, nullptr) << "the audio module was not found";
    EXPECT_EQ(AudioModule::shared(), audio); // loaded once
    EXPECT_FALSE(audio->player(QByteArray("RIFF\x10\0\0\0WAVEjunk", 16)));
    EXPECT_GE(audio->speechRate(), 0);
    std::vector<short> samples;
    if (audio->speechRate() > 0) {
        EXPECT_TRUE(audio->synthesize("Hi.", {}, samples));
        EXPECT_FALSE(samples.empty());
    }
}

// An installed program looks beside itself and in its private folder, never in the folder it was built
// in (it may be gone, or belong to someone else); the tests of this build, in folders of its own, do.
TEST(AudioModule, OnlyThisBuildsProgramsLookInTheBuild) {
    const QString build = QFileInfo(QStringLiteral(PEMMET_BINARY)).absolutePath();
    const QStringList installed = AudioModule::places("/usr/bin");
    ASSERT_EQ(installed.size(), 2);
    EXPECT_EQ(installed[0], "/usr/bin");
    EXPECT_TRUE(installed[1].startsWith("/usr/lib")) << installed[1].toStdString();
    EXPECT_TRUE(installed[1].endsWith("/pemmet")) << installed[1].toStdString();
    EXPECT_FALSE(AudioModule::places(build + "2/bin").contains(build));
    EXPECT_TRUE(AudioModule::places(build + "/tests").contains(build));
}
