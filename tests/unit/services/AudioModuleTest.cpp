#include "services/AudioModule.h"

#include "services/Sound.h"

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
