// Sound helpers for tests: choosing OpenAL Soft's driver for the test
// process, writing and reading sound files, and waiting for playback.
#pragma once

#include <sndfile.h>  // the SF_FORMAT_* values WriteSoundFile takes

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qel::test {

enum class AudioDriver
{
    Null,  // mixes in real time, outputs nothing
    None,  // no device at all
    Wave,  // mixes into a mono float 44,100 Hz WAV file, complete once the device closes
};

// Points OpenAL Soft at driver (with its log silenced) before the service
// opens a device. OpenAL reads its settings once per process, so the first
// choice holds for the rest of it: returns false when an earlier test in this
// process chose differently (CTest runs each test in its own process).
bool UseAudioDriver(AudioDriver driver, const std::filesystem::path& waveFile = {});

struct SoundData
{
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples;  // interleaved
};

// Writes data with libsndfile in format (SF_FORMAT_* major | subtype);
// false when libsndfile cannot write that format.
bool WriteSoundFile(const std::filesystem::path& path, int format, const SoundData& data);
SoundData ReadSoundFile(const std::filesystem::path& path);

// A 16-bit mono FLAC of the given length: the lead's samples, then
// silence, written a piece at a time, so a long one is small on disk and
// never whole in memory.
bool WriteSilentFlac(const std::filesystem::path& path, double seconds, const std::vector<float>& lead = {},
                     int sampleRate = 44100);

// A 16-bit mono WAV whose data chunk claims frames frames of silence, as a
// sparse file: huge sounds cost no disk.
bool WriteSparseWav(const std::filesystem::path& path, std::uint32_t frames, int sampleRate = 44100);

// The process's peak resident memory in bytes since the last ResetPeakMemory.
std::size_t PeakMemoryBytes();
void ResetPeakMemory();

// A sine tone of the given length, the same in every channel.
SoundData SineTone(float frequency, float seconds, float amplitude = 0.5f, int channels = 1, int sampleRate = 44100);

// Calls Audio::Update every few milliseconds until done() holds; false when
// it still does not after limitSeconds (a stuck sound, not a slow machine).
bool UpdateAudioUntil(const std::function<bool()>& done, double limitSeconds = 30.0);

// The built-in sound (by name) of every one-shot sound the audio service
// holds, oldest first; "?" for a sound file. Empty without a device.
std::vector<std::string> OneShotSoundNames();

// Lets the mixer run for the given time without calling Audio::Update.
void SleepSeconds(double seconds);
// Lets the mixer run without calling Audio::Update until done() holds;
// false when it still does not after limitSeconds.
bool MixUntil(const std::function<bool()>& done, double limitSeconds = 30.0);

} // namespace qel::test
