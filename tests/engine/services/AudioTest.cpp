// The audio service on OpenAL Soft's null device: playing, the effect cap,
// reaping, sound files and their paths, music streaming, and the values
// handed to the mixer.
#include "AudioTestSupport.h"
#include "TestSupport.h"
#include "services/Audio.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

namespace Audio = qel::Audio;
namespace fs = std::filesystem;
using qel::g_Audio;
using qel::test::AudioDriver;
using qel::test::SineTone;
using qel::test::UpdateAudioUntil;
using qel::test::WriteSoundFile;

// NaN is passed as pitch, volume and listener direction to check how bad input is handled.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

class AudioNull : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each test needs the null driver; the skip message ties a refusal to needing a process of
        // its own.
        if (!qel::test::UseAudioDriver(AudioDriver::Null)) GTEST_SKIP() << "needs its own process";
        testing::internal::CaptureStdout();
        Audio::Init();
        // ASSERT makes a failed start-up stop the test before anything is played on a service that
        // is not ready.
        ASSERT_EQ(testing::internal::GetCapturedStdout(), "[Qel] Audio ready\n");
        ASSERT_TRUE(Audio::IsReady());
        // Each test gets a fresh temporary folder as its project folder, so the relative names
        // AddSound returns resolve there.
        Audio::SetProjectFolder(m_Dir.Path().string());
    }
    // Shutdown also runs after a skipped SetUp; the silent tests show that Shutdown is accepted
    // with no service.
    void TearDown() override { Audio::Shutdown(); }

    // A sound file inside the project folder; returns its name relative to it.
    std::string AddSound(const std::string& name, float seconds, int format = kWav16, int channels = 1)
    {
        // EXPECT is used because gtest's ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(WriteSoundFile(m_Dir / name, format, SineTone(440.0f, seconds, 0.5f, channels)));
        return name;
    }

    // The caller must have just started a one-shot, because back() on an empty list is undefined.
    static ALuint LastSource() { return g_Audio->oneShots.back()->source.Id(); }
    static ALint SourceInt(ALuint source, ALenum what)
    {
        ALint value = 0;
        alGetSourcei(source, what, &value);
        return value;
    }
    static float SourceFloat(ALuint source, ALenum what)
    {
        ALfloat value = 0.0f;
        alGetSourcef(source, what, &value);
        return value;
    }
    // Predicate passed to UpdateAudioUntil to wait until every one-shot has been removed.
    static bool NoOneShots() { return g_Audio->oneShots.empty(); }

    qel::test::TempDir m_Dir;
};

TEST_F(AudioNull, BuiltinSoundPlaysAndIsReaped)
{
    // Init makes one buffer for each of the six built-in sounds.
    EXPECT_EQ(g_Audio->builtinBuffers.size(), 6u);
    // A second start-up keeps the running service and its device.
    qel::AudioState* running = g_Audio;
    // A second Init keeps the same state pointer, not a new one.
    Audio::Init();
    EXPECT_EQ(g_Audio, running);
    Audio::PlaySound("coin", 1.0f, 1.0f);
    ASSERT_EQ(g_Audio->oneShots.size(), 1u);
    EXPECT_EQ(SourceInt(LastSource(), AL_SOURCE_STATE), AL_PLAYING);
    ALint buffer = SourceInt(LastSource(), AL_BUFFER);
    ALint size = 0;
    alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
    // 12348 coin samples at 4 bytes each: the buffer holds the samples as 32-bit floats.
    EXPECT_EQ(size, 12348 * 4);
    EXPECT_TRUE(UpdateAudioUntil(NoOneShots));
}

TEST_F(AudioNull, TheDeviceRestsWhileNothingPlaysAndWakesForTheNextSound)
{
    // A non-null pauseDevice means the pausing entry point was found; the message says OpenAL Soft
    // provides it.
    ASSERT_NE(g_Audio->pauseDevice, nullptr) << "OpenAL Soft pauses its devices";
    Audio::Update();
    // An Update with nothing playing pauses the device.
    EXPECT_TRUE(g_Audio->devicePaused);
    struct Case
    {
        const char* what;
        std::function<void()> play;
        std::function<bool()> ended;
    };
    const Case cases[] = {
        {"an effect", [] { Audio::PlaySound("click", 1.0f, 1.0f); }, NoOneShots},
        {"music", [&] { Audio::PlayMusic(AddSound("short.wav", 0.2f), 1.0f, false); },
         [] { return g_Audio->music == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.play();
        // Starting a sound resumes the device at once, without waiting for the next Update.
        EXPECT_FALSE(g_Audio->devicePaused);
        Audio::Update();
        EXPECT_FALSE(g_Audio->devicePaused) << "a sound plays";
        // The sound ends only where the device mixes it.
        EXPECT_TRUE(UpdateAudioUntil(c.ended));
        // Once the sound has ended and been removed, Update pauses the device again.
        EXPECT_TRUE(g_Audio->devicePaused);
    }
}

TEST_F(AudioNull, AtMost64EffectsAtOnce)
{
    // Sixty-four win sounds, 0.9 s each, fill the cap while all of them are still playing.
    for (int i = 0; i < 64; ++i) Audio::PlaySound("win", 1.0f, 1.0f);
    ASSERT_EQ(g_Audio->oneShots.size(), 64u);
    Audio::PlaySound("coin", 1.0f, 1.0f);
    Audio::PlaySoundAt("coin", glm::vec3(1.0f), 1.0f, 1.0f);
    // At the cap, both plain and positioned plays are dropped; they do not replace an older
    // effect.
    EXPECT_EQ(g_Audio->oneShots.size(), 64u);
    // Music does not count.
    Audio::PlayMusic(AddSound("music.wav", 0.5f), 1.0f, false);
    EXPECT_NE(g_Audio->music, nullptr);

    ASSERT_TRUE(UpdateAudioUntil(NoOneShots));
    Audio::PlaySound("coin", 1.0f, 1.0f);
    // Once every effect has been reaped, new effects are accepted again.
    EXPECT_EQ(g_Audio->oneShots.size(), 1u);
}

TEST_F(AudioNull, ReapingKeepsSoundsThatStillPlay)
{
    Audio::PlaySound("win", 1.0f, 1.0f);
    for (int i = 0; i < 5; ++i) Audio::PlaySound("click", 1.0f, 1.0f);
    Audio::PlaySound("lose", 1.0f, 1.0f);
    // Click lasts 0.05 s while win and lose last 0.9 s, so the five clicks end first and leave
    // two.
    ASSERT_TRUE(UpdateAudioUntil([] { return g_Audio->oneShots.size() <= 2; }));
    ASSERT_EQ(g_Audio->oneShots.size(), 2u);
    // The two that remain are still playing, so reaping removes only sources that have finished.
    for (const auto& sound : g_Audio->oneShots) EXPECT_EQ(SourceInt(sound->source.Id(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_TRUE(UpdateAudioUntil(NoOneShots));
}

TEST_F(AudioNull, MissingFilesWarnOncePerName)
{
    // A folder and a named pipe carry sound names; both must be reported as not found, and the
    // pipe must never be opened, since opening a pipe for reading with no writer blocks.
    fs::create_directories(m_Dir / "folder.wav");
    qel::test::WriteFile(m_Dir / "text.wav", "not a sound");
    const qel::test::Fifo pipe(m_Dir / "pipe.wav");
    testing::internal::CaptureStderr();
    Audio::PlaySound("missing.wav", 1.0f, 1.0f);
    // Repeats of one name through PlaySound, PlaySoundAt and PlayMusic give only one warning,
    // because warnings are kept per name, not per kind of call.
    Audio::PlaySound("missing.wav", 1.0f, 1.0f);
    Audio::PlaySoundAt("missing.wav", glm::vec3(0.0f), 1.0f, 1.0f);
    Audio::PlayMusic("missing.wav", 1.0f, true);
    // A valid extension alone is not enough; this file does not exist.
    Audio::PlaySound("other.mp3", 1.0f, 1.0f);
    Audio::PlaySound("folder.wav", 1.0f, 1.0f);
    Audio::PlaySound("pipe.wav", 1.0f, 1.0f);
    Audio::PlayMusic("pipe.wav", 1.0f, true);
    Audio::PlayMusic("text.wav", 1.0f, true);
    Audio::PlaySound("text.wav", 1.0f, 1.0f);
    // Formats other than WAV, FLAC and MP3 are refused like broken files.
    ASSERT_TRUE(WriteSoundFile(m_Dir / "sound.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SineTone(440.0f, 0.1f)));
    ASSERT_TRUE(WriteSoundFile(m_Dir / "sound.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, SineTone(440.0f, 0.1f)));
    Audio::PlaySound("sound.aiff", 1.0f, 1.0f);
    Audio::PlayMusic("sound.ogg", 1.0f, true);
    const std::string err = testing::internal::GetCapturedStderr();
    // Each warning says why.
    const std::string missing = "' (not found, relative to the project folder)\n";
    const std::string noSound = "' (not a sound: WAV, MP3 or FLAC)\n";
    const std::string unknown = "' (an unknown format: WAV, MP3 or FLAC)\n";
    const std::string head = "[Qel][warn] Audio: can't play '";
    // One line per distinct name, in the order each name was first played; text.wav warns only
    // once although it is tried as music and then as an effect.
    EXPECT_EQ(err, head + "missing.wav" + missing + head + "other.mp3" + missing + head + "folder.wav" + missing +
                       head + "pipe.wav" + missing + head + "text.wav" + noSound + head + "sound.aiff" + unknown +
                       head + "sound.ogg" + unknown);
    EXPECT_TRUE(g_Audio->oneShots.empty());
    EXPECT_EQ(g_Audio->music, nullptr);
    // A file that fails to open leaves nothing in the effect buffer cache.
    EXPECT_TRUE(g_Audio->effectBuffers.empty());
    EXPECT_EQ(pipe.Opens(), 0);
}

TEST_F(AudioNull, NameWithNulByteDoesNotOpenItsPrefix)
{
    // The part before the NUL names a real file; the whole name must not be cut short at the NUL
    // and open it.
    const std::string name = AddSound("real.wav", 0.1f) + std::string(1, '\0') + ".txt";
    testing::internal::CaptureStderr();
    Audio::PlaySound(name, 1.0f, 1.0f);
    Audio::PlayMusic(name, 1.0f, false);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(g_Audio->oneShots.empty());
    EXPECT_EQ(g_Audio->music, nullptr);
    // The full name, including the NUL and the suffix, is the one remembered as warned.
    EXPECT_EQ(g_Audio->warnedNames.count(name), 1u);
}

struct FileCase
{
    const char* name;
    int format;
    int channels;
    int sampleRate;
};

TEST_F(AudioNull, EffectFilesDecodeWhole)
{
    const FileCase cases[] = {
        {"pcm16.wav", kWav16, 1, 44100},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000},
        {"sound.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050},
        {"sound.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qel::test::SoundData tone = SineTone(440.0f, 0.25f, 0.5f, c.channels, c.sampleRate);
        ASSERT_TRUE(WriteSoundFile(m_Dir / c.name, c.format, tone));
        Audio::PlaySound(c.name, 1.0f, 1.0f);
        ASSERT_EQ(g_Audio->oneShots.size(), 1u);
        const std::string path = (m_Dir / c.name).string();
        ASSERT_EQ(g_Audio->effectBuffers.count(path), 1u);
        const ALuint buffer = g_Audio->effectBuffers.at(path).Id();
        // The source plays the buffer cached under the full path.
        EXPECT_EQ(SourceInt(LastSource(), AL_BUFFER), static_cast<ALint>(buffer));
        ALint frequency = 0, channels = 0, size = 0;
        alGetBufferi(buffer, AL_FREQUENCY, &frequency);
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_SIZE, &size);
        // The buffer keeps the file's own sample rate and channel count.
        EXPECT_EQ(frequency, c.sampleRate);
        EXPECT_EQ(channels, c.channels);
        // MP3 frames pad the end; the other formats keep every sample.
        const auto bytes = static_cast<ALint>(tone.samples.size() * sizeof(float));
        if (c.format & SF_FORMAT_MPEG)
            EXPECT_GE(size, bytes);
        else
            EXPECT_EQ(size, bytes);
        Audio::StopAll();
        // StopAll also empties the effect buffer cache, so each case starts with none.
        EXPECT_TRUE(g_Audio->effectBuffers.empty());
    }
}

// A short effect is decoded whole and shared; long ones (10 s, 25 minutes)
// stream: the play decodes its first few chunks only, nothing is kept
// decoded, its buffers hold far less than the sound (262 MB decoded whole),
// and it plays on over the frames.
TEST_F(AudioNull, LongEffectsStreamInBoundedMemory)
{
    // All of a stream's buffers together must stay within 1 MiB.
    constexpr ALint kMaxStreamBytes = 1 << 20;
    const struct
    {
        const char* name;
        double seconds;
        bool streamed;
    } cases[] = {{"short.flac", 0.25, false}, {"ten.flac", 10.0, true}, {"long.flac", 25.0 * 60.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(qel::test::WriteSilentFlac(m_Dir / c.name, c.seconds));
        // filesOpened shows that each play opened the file exactly once.
        const std::uint64_t opened = g_Audio->filesOpened;
        Audio::PlaySound(c.name, 1.0f, 1.0f);
        ASSERT_EQ(g_Audio->oneShots.size(), 1u);
        const qel::Sound& sound = *g_Audio->oneShots.back();
        EXPECT_EQ(g_Audio->filesOpened, opened + 1);
        EXPECT_EQ(sound.stream != nullptr, c.streamed);
        // A streamed effect is not put in the shared cache; only the 0.25 s file is.
        EXPECT_EQ(g_Audio->effectBuffers.size(), c.streamed ? 0u : 1u);
        if (c.streamed) {
            ALint bytes = 0;
            for (const qel::AlBuffer& buffer : sound.stream->buffers) {
                ALint size = 0;
                alGetBufferi(buffer.Id(), AL_SIZE, &size);
                bytes += size;
            }
            EXPECT_GT(bytes, 0);
            EXPECT_LE(bytes, kMaxStreamBytes);
            // At the start, every one of the stream's kBufferCount buffers is queued.
            EXPECT_EQ(SourceInt(sound.source.Id(), AL_BUFFERS_QUEUED), qel::SoundStream::kBufferCount);
            // After three frames the effect is still in the list and playing, so it was refilled
            // and not reaped.
            for (int frame = 0; frame < 3; ++frame) Audio::Update();
            EXPECT_EQ(g_Audio->oneShots.size(), 1u);
            EXPECT_EQ(SourceInt(sound.source.Id(), AL_SOURCE_STATE), AL_PLAYING);
        }
        Audio::StopAll();
    }
}

// A streamed effect plays to its end and is released like any other.
TEST_F(AudioNull, StreamedEffectsEndAndAreReleased)
{
    // Just over what is decoded whole: 2^18 samples in stereo.
    const std::string name = AddSound("stereo.wav", 3.0f, kWav16, 2);
    Audio::PlaySound(name, 1.0f, 1.0f);
    ASSERT_EQ(g_Audio->oneShots.size(), 1u);
    // 3 s of stereo at 44100 Hz is 264600 samples, more than 262144, so this effect carries a
    // stream.
    ASSERT_NE(g_Audio->oneShots[0]->stream, nullptr);
    EXPECT_TRUE(UpdateAudioUntil(NoOneShots));
}

// A sound that cannot be played is opened once: an effect over the length
// cap (read from its header, never decoded) and a file that is no sound are
// refused with one warning, later plays open nothing, and StopAll forgets.
TEST_F(AudioNull, UnplayableSoundsAreRefusedOnce)
{
    // A frame count over the effect cap; this test expects the refusal to come from the header
    // alone.
    constexpr std::uint32_t kOverCapFrames = 589'000'000;
    ASSERT_TRUE(qel::test::WriteSparseWav(m_Dir / "huge.wav", kOverCapFrames));
    qel::test::WriteFile(m_Dir / "text.wav", "not a sound");
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {{"huge.wav", "(too long for an effect; play it as music)"},
                 {"text.wav", "(not a sound: WAV, MP3 or FLAC)"}};
    for (const auto& c : cases) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        const std::uint64_t opened = g_Audio->filesOpened;
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; ++i) Audio::PlaySound(name, 1.0f, 1.0f);
        Audio::PlaySoundAt(name, glm::vec3(1.0f), 1.0f, 1.0f);
        const std::string err = testing::internal::GetCapturedStderr();
        // Four plays give one "can't play" line, and that line carries the expected reason.
        EXPECT_EQ(qel::test::CountLines(err, "can't play"), 1);
        EXPECT_EQ(qel::test::CountLines(err, c.reason), 1) << err;
        // Only one open for all four plays: a refusal is remembered per name.
        EXPECT_EQ(g_Audio->filesOpened, opened + 1);
        EXPECT_TRUE(g_Audio->oneShots.empty());
        Audio::StopAll();
        // After StopAll the refusal is forgotten, so the next play opens the file again.
        Audio::PlaySound(name, 1.0f, 1.0f);
        EXPECT_EQ(g_Audio->filesOpened, opened + 2);
    }
    // The cap is an effect's: as music the long file streams.
    Audio::PlayMusic("huge.wav", 1.0f, false);
    ASSERT_NE(g_Audio->music, nullptr);
    EXPECT_NE(g_Audio->music->stream, nullptr);
}

// Zeroes the length a FLAC's STREAMINFO gives, as an encoder writing to a
// stream leaves it: 36 bits after the sample rate, channels and sample size.
void ForgetFlacLength(const fs::path& path)
{
    std::string bytes = qel::test::ReadFile(path);
    // By the FLAC format, STREAMINFO holds 10 bytes of block and frame sizes, then 20 bits of
    // rate, 3 of channels and 5 of sample size, so the 36-bit length starts in the low half of
    // byte 13.
    constexpr std::size_t kLengthAt = 4 + 4 + 13;  // "fLaC", block header, STREAMINFO up to the length
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    // The high nibble keeps the end of the sample-size field; the low nibble, the length's top 4
    // bits, is cleared.
    bytes[kLengthAt] = static_cast<char>(bytes[kLengthAt] & 0xF0);
    // The next four bytes hold the length's lower 32 bits.
    for (std::size_t i = kLengthAt + 1; i < kLengthAt + 5; ++i) bytes[i] = 0;
    qel::test::WriteFile(path, bytes);
}

// A FLAC whose header gives no length plays as an effect: decoded whole when
// short, streamed when long, and a streamed effect ends at the effect cap
// once it has read that far; as music it streams on.
TEST_F(AudioNull, EffectsOfUnknownLengthPlayUnderTheSameCap)
{
    const struct
    {
        const char* name;
        double seconds;
        bool streamed;
    } cases[] = {{"short.flac", 0.25, false}, {"long.flac", 25.0 * 60.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(qel::test::WriteSilentFlac(m_Dir / c.name, c.seconds));
        ForgetFlacLength(m_Dir / c.name);
        qel::SoundReader reader;
        ASSERT_TRUE(reader.Open((m_Dir / c.name).string()));
        // After the edit, the reader reports the length as kUnknownFrames.
        EXPECT_EQ(reader.Frames(), qel::SoundReader::kUnknownFrames);

        testing::internal::CaptureStderr();
        Audio::PlaySound(c.name, 1.0f, 1.0f);
        // An unknown length is not a reason to refuse the sound, so nothing is printed.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(g_Audio->oneShots.size(), 1u);
        qel::Sound& sound = *g_Audio->oneShots.back();
        ASSERT_EQ(sound.stream != nullptr, c.streamed);
        EXPECT_EQ(g_Audio->effectBuffers.size(), c.streamed ? 0u : 1u);
        if (c.streamed) {
            // The cap stands for what is left to read; reaching it ends the effect.
            EXPECT_GT(sound.stream->framesLeft, std::int64_t{1} << 28);
            EXPECT_LT(sound.stream->framesLeft, std::int64_t{1} << 29);
            // Setting framesLeft to 0 stands in for having read up to the cap, so the effect must
            // end and be reaped without reading 25 minutes of audio.
            sound.stream->framesLeft = 0;
        }
        EXPECT_TRUE(UpdateAudioUntil(NoOneShots));
        Audio::PlayMusic(c.name, 1.0f, false);
        ASSERT_NE(g_Audio->music, nullptr);
        // Music has no cap: no file holds this many frames.
        EXPECT_GT(g_Audio->music->stream->framesLeft, std::int64_t{1} << 62);
        Audio::StopAll();
    }
}

TEST_F(AudioNull, EffectFileIsDecodedOncePerPath)
{
    // A name inside a subfolder; the cache key is the full joined path.
    const std::string name = AddSound("Sounds/step.wav", 0.2f);
    Audio::PlaySound(name, 1.0f, 1.0f);
    Audio::PlaySoundAt(name, glm::vec3(5.0f), 1.0f, 1.0f);
    ASSERT_EQ(g_Audio->oneShots.size(), 2u);
    // Both plays share one decoded buffer.
    EXPECT_EQ(g_Audio->effectBuffers.size(), 1u);
    EXPECT_EQ(SourceInt(g_Audio->oneShots[0]->source.Id(), AL_BUFFER),
              SourceInt(g_Audio->oneShots[1]->source.Id(), AL_BUFFER));
    EXPECT_TRUE(UpdateAudioUntil(NoOneShots));
    // Reaping frees the sources but keeps the decoded buffer for later plays.
    EXPECT_EQ(g_Audio->effectBuffers.size(), 1u);
}

TEST_F(AudioNull, SoundPathsFollowTheProjectFolder)
{
    qel::test::TempDir other;
    ASSERT_TRUE(WriteSoundFile(other / "abs.wav", kWav16, SineTone(440.0f, 0.1f)));
    AddSound("rel.wav", 0.1f);

    // Absolute paths ignore the folder; relative ones are looked up inside it.
    Audio::PlaySound((other / "abs.wav").string(), 1.0f, 1.0f);
    Audio::PlaySound("rel.wav", 1.0f, 1.0f);
    // Absolute names are kept as given; relative ones are joined to the project folder.
    EXPECT_EQ(g_Audio->effectBuffers.count((other / "abs.wav").string()), 1u);
    EXPECT_EQ(g_Audio->effectBuffers.count((m_Dir / "rel.wav").string()), 1u);
    EXPECT_EQ(g_Audio->oneShots.size(), 2u);

    // Without a folder, relative to the working directory.
    Audio::StopAll();
    // An empty string means there is no project folder.
    Audio::SetProjectFolder("");
    const fs::path cwd = fs::current_path();
    // The working directory is restored right after the plays, before any check runs.
    fs::current_path(other.Path());
    testing::internal::CaptureStderr();
    Audio::PlaySound("abs.wav", 1.0f, 1.0f);
    Audio::PlaySound("rel.wav", 1.0f, 1.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    fs::current_path(cwd);
    // With no folder, the cache key is the name exactly as given.
    EXPECT_EQ(g_Audio->effectBuffers.count("abs.wav"), 1u);
    // rel.wav exists only in the project folder, not in the working directory, so it warns.
    EXPECT_EQ(qel::test::CountLines(err, "can't play 'rel.wav'"), 1);
    EXPECT_EQ(g_Audio->oneShots.size(), 1u);
}

TEST_F(AudioNull, PitchAndVolumeReachTheMixerSafely)
{
    const struct
    {
        float pitch;
        float expected;
    } pitches[] = {{0.0f, 1.0f}, {-2.0f, 1.0f}, {0.01f, 1.0f}, {kNaN, 1.0f},
                   {std::numeric_limits<float>::infinity(), 1.0f}, {0.5f, 0.5f}, {2.0f, 2.0f}};
    for (const auto& p : pitches) {
        Audio::PlaySound("click", 1.0f, p.pitch);
        EXPECT_FLOAT_EQ(SourceFloat(LastSource(), AL_PITCH), p.expected) << p.pitch;
    }
    const struct
    {
        float volume;
        float expected;
    } volumes[] = {{-1.0f, 0.0f}, {kNaN, 0.0f}, {0.5f, 0.5f}, {4.0f, 4.0f}, {16.0f, 16.0f}, {100.0f, 16.0f}};
    for (const auto& v : volumes) {
        Audio::PlaySound("click", v.volume, 1.0f);
        EXPECT_FLOAT_EQ(SourceFloat(LastSource(), AL_GAIN), v.expected) << v.volume;
        // AL_MAX_GAIN is raised to 16; OpenAL's default of 1 would cut every gain above 1.
        EXPECT_FLOAT_EQ(SourceFloat(LastSource(), AL_MAX_GAIN), 16.0f);
        // The same clamp applies to music's starting volume, to SetMusicVolume and to the
        // listener's gain set by SetMasterVolume.
        Audio::PlayMusic(AddSound("m.wav", 0.2f), v.volume, false);
        ASSERT_NE(g_Audio->music, nullptr);
        EXPECT_FLOAT_EQ(SourceFloat(g_Audio->music->source.Id(), AL_GAIN), v.expected) << v.volume;
        Audio::SetMusicVolume(v.volume);
        EXPECT_FLOAT_EQ(SourceFloat(g_Audio->music->source.Id(), AL_GAIN), v.expected) << v.volume;
        Audio::SetMasterVolume(v.volume);
        ALfloat master = -1.0f;
        alGetListenerf(AL_GAIN, &master);
        EXPECT_FLOAT_EQ(master, v.expected) << v.volume;
    }
    // Pitch 0 plays at normal speed and ends.
    EXPECT_TRUE(UpdateAudioUntil(NoOneShots));
}

TEST_F(AudioNull, PositionalAndPlainEffects)
{
    Audio::PlaySound("hit", 1.0f, 1.0f);
    const ALuint plain = LastSource();
    // A plain effect is relative to the listener, so it always sounds at the listener's position.
    EXPECT_EQ(SourceInt(plain, AL_SOURCE_RELATIVE), AL_TRUE);

    AddSound("stereo.wav", 0.2f, kWav16, 2);
    Audio::PlaySoundAt("stereo.wav", glm::vec3(4.0f, 1.0f, -3.0f), 1.0f, 1.0f);
    const ALuint positioned = LastSource();
    EXPECT_EQ(SourceInt(positioned, AL_SOURCE_RELATIVE), AL_FALSE);
    // Spatialization is forced on so that this stereo file is positioned too; OpenAL Soft
    // spatializes only mono sources by default.
    EXPECT_EQ(SourceInt(positioned, AL_SOURCE_SPATIALIZE_SOFT), AL_TRUE);
    ALfloat position[3] = {};
    alGetSourcefv(positioned, AL_POSITION, position);
    EXPECT_EQ(glm::vec3(position[0], position[1], position[2]), glm::vec3(4.0f, 1.0f, -3.0f));
    EXPECT_FLOAT_EQ(SourceFloat(positioned, AL_REFERENCE_DISTANCE), 2.0f);
    EXPECT_FLOAT_EQ(SourceFloat(positioned, AL_MAX_DISTANCE), 60.0f);
    // With inverse clamped distance, loudness falls beyond 2 units and stops falling at 60.
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
}

TEST_F(AudioNull, ListenerUpNeverParallelToForward)
{
    // The directions include straight up and down, almost vertical, zero, NaN and an unnormalised
    // vector, (3, 4, 0).
    const glm::vec3 directions[] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, -5, 0.01f}, {0, 0, 0},
                                    {kNaN, 0, 0}, {3, 4, 0}};
    for (const glm::vec3& d : directions) {
        Audio::SetListener(glm::vec3(1.0f, 2.0f, 3.0f), d);
        ALfloat o[6] = {};
        alGetListenerfv(AL_ORIENTATION, o);
        const glm::vec3 at(o[0], o[1], o[2]);
        const glm::vec3 up(o[3], o[4], o[5]);
        // Forward is stored at unit length even for zero or NaN input.
        EXPECT_NEAR(glm::length(at), 1.0f, 1e-5f);
        // Up is never nearly parallel to forward: the absolute dot product stays below 0.99.
        EXPECT_LT(std::abs(glm::dot(at, up)), 0.99f) << d.x << " " << d.y << " " << d.z;
        ALfloat p[3] = {};
        alGetListenerfv(AL_POSITION, p);
        EXPECT_EQ(glm::vec3(p[0], p[1], p[2]), glm::vec3(1.0f, 2.0f, 3.0f));
    }
}

TEST_F(AudioNull, MusicEndsAndIsReaped)
{
    Audio::PlayMusic(AddSound("short.flac", 0.3f, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), 1.0f, false);
    ASSERT_NE(g_Audio->music, nullptr);
    // The loop flag passed to PlayMusic reaches the stream.
    EXPECT_FALSE(g_Audio->music->stream->looping);
    // A track that does not loop ends, and music returns to null.
    EXPECT_TRUE(UpdateAudioUntil([] { return g_Audio->music == nullptr; }));
}

TEST_F(AudioNull, MusicReplacedAndStopped)
{
    const std::string name = AddSound("song.wav", 2.0f);
    Audio::PlayMusic(name, 1.0f, true);
    ASSERT_NE(g_Audio->music, nullptr);
    EXPECT_TRUE(g_Audio->music->stream->looping);
    // The same track again restarts it; a track that cannot play leaves none.
    Audio::PlayMusic(name, 1.0f, true);
    ASSERT_NE(g_Audio->music, nullptr);
    // Playing the same track again leaves it playing.
    EXPECT_EQ(SourceInt(g_Audio->music->source.Id(), AL_SOURCE_STATE), AL_PLAYING);
    testing::internal::CaptureStderr();
    Audio::PlayMusic("gone.ogg", 1.0f, true);
    testing::internal::GetCapturedStderr();
    // A track that cannot play also stops the one that was playing.
    EXPECT_EQ(g_Audio->music, nullptr);

    Audio::PlayMusic(name, 1.0f, true);
    ASSERT_NE(g_Audio->music, nullptr);
    Audio::StopMusic();
    EXPECT_EQ(g_Audio->music, nullptr);
    // Music through the common play step, and a built-in name as music.
    EXPECT_NE(Audio::Play(name, false, glm::vec3(0.0f), 1.0f, 1.0f, true), nullptr);
    qel::Sound* builtin = Audio::Play("click", false, glm::vec3(0.0f), 1.0f, 1.0f, true);
    // Play returns the music sound itself, so the built-in name replaced the track above as music.
    EXPECT_EQ(builtin, g_Audio->music.get());
    EXPECT_TRUE(UpdateAudioUntil([] { return g_Audio->music == nullptr; }));
}

TEST_F(AudioNull, MusicSurvivesALongFrame)
{
    const struct
    {
        const char* name;
        float seconds;
        bool loop;
    } cases[] = {{"long.wav", 4.0f, false}, {"loop.wav", 0.05f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Audio::PlayMusic(AddSound(c.name, c.seconds), 1.0f, c.loop);
        ASSERT_NE(g_Audio->music, nullptr);
        const ALuint source = g_Audio->music->source.Id();
        // A frame longer than the queue of streamed buffers: the source runs dry.
        EXPECT_TRUE(qel::test::MixUntil([&] { return SourceInt(source, AL_SOURCE_STATE) == AL_STOPPED; }));
        // One Update after the source has run dry must start it again with fresh buffers, not
        // treat the stop as the end of the track.
        Audio::Update();
        ASSERT_NE(g_Audio->music, nullptr);
        EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
        // At least one buffer is queued again after that Update.
        EXPECT_GT(SourceInt(source, AL_BUFFERS_QUEUED), 0);
    }
}

TEST_F(AudioNull, StopAllAndShutdownReleaseEverything)
{
    AddSound("a.wav", 1.0f);
    Audio::PlaySound("a.wav", 1.0f, 1.0f);
    Audio::PlaySound("win", 1.0f, 1.0f);
    Audio::PlayMusic("a.wav", 1.0f, true);
    // StopAll clears the one-shots, the music and the effect buffer cache together.
    Audio::StopAll();
    EXPECT_TRUE(g_Audio->oneShots.empty());
    EXPECT_EQ(g_Audio->music, nullptr);
    EXPECT_TRUE(g_Audio->effectBuffers.empty());

    Audio::PlaySound("a.wav", 1.0f, 1.0f);
    Audio::PlayMusic("a.wav", 1.0f, true);
    // Shutdown with an effect and music still playing releases them and sets g_Audio to null.
    Audio::Shutdown();
    EXPECT_EQ(g_Audio, nullptr);
    // Calls after Shutdown are accepted and do nothing.
    Audio::Update();
    Audio::PlaySound("coin", 1.0f, 1.0f);

    // A second start-up opens the device again.
    testing::internal::CaptureStdout();
    // A new Init opens the device again and prints the ready line on stdout, which is discarded
    // here.
    Audio::Init();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(Audio::IsReady());
    Audio::PlaySound("coin", 1.0f, 1.0f);
    // The new service starts with an empty one-shot list.
    EXPECT_EQ(g_Audio->oneShots.size(), 1u);
}

} // namespace
