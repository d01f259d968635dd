// The audio service before Init, after Shutdown and without a sound device:
// every call is accepted and does nothing.
#include "AudioTestSupport.h"
#include "TestSupport.h"
#include "services/Audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <map>
#include <string>
#include <vector>

namespace {

namespace Audio = qel::Audio;
using qel::g_Audio;
using qel::test::AudioDriver;
using qel::test::UseAudioDriver;

// Every operation of the service once, with a sound file that exists.
void CallEverything(const std::string& file)
{
    // Update runs both before anything plays and again after the plays, so reaping and streaming
    // must both cope with having nothing to work on.
    Audio::Update();
    Audio::PlaySound("coin", 1.0f, 1.0f);
    Audio::PlaySoundAt("hit", glm::vec3(3.0f, 0.0f, 0.0f), 1.0f, 1.0f);
    Audio::PlaySound(file, 1.0f, 1.0f);
    // A name that does not exist is included, because both callers expect stderr to stay empty
    // even for a missing file.
    Audio::PlaySound("missing.wav", 1.0f, 1.0f);
    Audio::PlayMusic(file, 0.5f, true);
    Audio::SetMusicVolume(0.2f);
    Audio::SetMasterVolume(0.5f);
    Audio::SetListener(glm::vec3(1.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    // Play returns null when it starts nothing; its last argument chooses music, which the
    // file-name call tries as well.
    EXPECT_EQ(Audio::Play("coin", false, glm::vec3(0.0f), 1.0f, 1.0f, false), nullptr);
    EXPECT_EQ(Audio::Play(file, false, glm::vec3(0.0f), 1.0f, 1.0f, true), nullptr);
    Audio::Update();
    Audio::StopMusic();
    Audio::StopAll();
    // IsReady is false in both callers: before Init and after Shutdown there is no service, and
    // without a device the service exists with ready set to false.
    EXPECT_FALSE(Audio::IsReady());
}

TEST(AudioSilent, BeforeInitAndAfterShutdownNothingHappens)
{
    qel::test::TempDir dir;
    ASSERT_TRUE(qel::test::WriteSoundFile(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                          qel::test::SineTone(440.0f, 0.1f)));
    // Both streams are captured because calls on an absent service must print nothing at all.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CallEverything((dir / "a.wav").string());
    // SetProjectFolder and Shutdown are also called with no service; g_Audio staying null shows
    // that no call created one.
    Audio::SetProjectFolder(dir.Path().string());
    Audio::Shutdown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_Audio, nullptr);
}

TEST(AudioSilent, NoDeviceAcceptsEveryCall)
{
    // The test runs only when UseAudioDriver accepts the no-device driver; the skip message ties a
    // refusal to needing a process of its own.
    if (!UseAudioDriver(AudioDriver::None)) GTEST_SKIP() << "needs its own process";
    qel::test::TempDir dir;
    ASSERT_TRUE(qel::test::WriteSoundFile(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                          qel::test::SineTone(440.0f, 0.1f)));

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Audio::Init();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    // Init without a device still builds the service, prints one warning on stderr and nothing on
    // stdout.
    EXPECT_EQ(err, "[Qel][warn] Audio: no sound device - the game runs without sound\n");
    ASSERT_NE(g_Audio, nullptr);
    EXPECT_FALSE(g_Audio->ready);
    // All six built-in sounds are synthesized even though nothing can play them.
    EXPECT_EQ(g_Audio->builtinSounds.size(), 6u);

    // Without a device no file is even looked at: no warnings either.
    Audio::SetProjectFolder(dir.Path().string());
    EXPECT_EQ(g_Audio->projectFolder, dir.Path().string());
    testing::internal::CaptureStderr();
    // Here the name is relative, so it would resolve against the project folder set just above if
    // anything looked at it.
    CallEverything("a.wav");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // No one-shot, no music and no remembered warning name: the no-device path stops before any
    // lookup.
    EXPECT_TRUE(g_Audio->oneShots.empty());
    EXPECT_EQ(g_Audio->music, nullptr);
    EXPECT_TRUE(g_Audio->warnedNames.empty());

    Audio::Shutdown();
    EXPECT_EQ(g_Audio, nullptr);
}

TEST(AudioSilent, ReinitialisingSynthesisesTheSameSounds)
{
    if (!UseAudioDriver(AudioDriver::None)) GTEST_SKIP() << "needs its own process";
    testing::internal::CaptureStderr();
    Audio::Init();
    ASSERT_NE(g_Audio, nullptr);
    // The map is copied by value because Shutdown sets g_Audio back to null.
    const std::map<std::string, std::vector<float>> first = g_Audio->builtinSounds;
    Audio::Shutdown();
    Audio::Init();
    ASSERT_NE(g_Audio, nullptr);
    EXPECT_EQ(g_Audio->builtinSounds, first);
    // Each stored sound equals a fresh Synthesize of its name, so Init stores exactly what
    // Synthesize returns.
    for (const char* name : Audio::kBuiltinNames) EXPECT_EQ(first.at(name), Audio::Synthesize(name)) << name;
    Audio::Shutdown();
    // This drains the capture opened before the first Init and discards the no-device warnings
    // from both start-ups.
    testing::internal::GetCapturedStderr();
}

} // namespace
