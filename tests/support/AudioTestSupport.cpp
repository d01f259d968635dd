// Implementation of the sound helpers for tests.
#include "AudioTestSupport.h"

#include "TestSupport.h"
#include "services/Audio.h"

#include <AL/al.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fstream>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace qel::test {

// Only the first call in the process chooses the driver and sets the environment. A later call
// returns true only when it asks for the same driver and that driver is not Wave.
bool UseAudioDriver(AudioDriver driver, const std::filesystem::path& waveFile)
{
    static std::optional<AudioDriver> chosen;
    // Wave is refused on a repeat call because its output file was fixed by the first call, so a
    // later caller could not get its own file.
    if (chosen) return *chosen == driver && driver != AudioDriver::Wave;
    chosen = driver;

    ::setenv("ALSOFT_LOGLEVEL", "0", 1);
    ::unsetenv("ALSOFT_CONF");
    switch (driver) {
    case AudioDriver::Null: ::setenv("ALSOFT_DRIVERS", "null", 1); break;
    case AudioDriver::None: ::setenv("ALSOFT_DRIVERS", "none", 1); break;
    case AudioDriver::Wave: {
        const std::filesystem::path conf = waveFile.parent_path() / "alsoft.conf";
        // The config sits beside the wave file and asks for mono 32-bit float output at 44100 Hz
        // into that file.
        WriteFile(conf, "[general]\nchannels = mono\nsample-type = float32\nfrequency = 44100\n[wave]\nfile = " +
                            waveFile.string() + "\n");
        ::setenv("ALSOFT_CONF", conf.c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "wave", 1);
        break;
    }
    }
    return true;
}

bool WriteSoundFile(const std::filesystem::path& path, int format, const SoundData& data)
{
    SF_INFO info{};
    info.samplerate = data.sampleRate;
    info.channels = data.channels;
    info.format = format;
    // Rejects a format, rate and channel combination that libsndfile does not support before any
    // folder or file is created.
    if (!sf_format_check(&info)) return false;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const sf_count_t frames = static_cast<sf_count_t>(data.samples.size()) / data.channels;
    // A short write fails the call, and so does a failing close, even after a full write.
    const bool ok = sf_writef_float(file, data.samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

SoundData ReadSoundFile(const std::filesystem::path& path)
{
    SoundData data;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // If the file cannot be opened, the result is a default SoundData with no samples.
    if (file == nullptr) return data;
    data.sampleRate = info.samplerate;
    data.channels = info.channels;
    data.samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
    // The buffer is sized for the frames the header reports, then shrunk to the frames actually
    // read, so a short read leaves no trailing zeros.
    data.samples.resize(static_cast<std::size_t>(sf_readf_float(file, data.samples.data(), info.frames)) *
                        info.channels);
    sf_close(file);
    return data;
}

SoundData SineTone(float frequency, float seconds, float amplitude, int channels, int sampleRate)
{
    SoundData data;
    data.sampleRate = sampleRate;
    data.channels = channels;
    // The frame count is truncated, for example 0.5 s at 44100 Hz gives 22050 frames; every frame
    // repeats the same value on each channel, interleaved.
    const int frames = static_cast<int>(seconds * static_cast<float>(sampleRate));
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const float v = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * t));
        data.samples.insert(data.samples.end(), static_cast<std::size_t>(channels), v);
    }
    return data;
}

bool WriteSilentFlac(const std::filesystem::path& path, double seconds, const std::vector<float>& lead,
                     int sampleRate)
{
    constexpr sf_count_t kChunkFrames = 1 << 16;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const std::vector<short> silence(static_cast<std::size_t>(kChunkFrames), 0);
    const auto leadFrames = static_cast<sf_count_t>(lead.size());
    // The lead samples are written as floats first; the rest of seconds * sampleRate frames is
    // padded with 16-bit zeros in chunks of 65536, so no buffer grows with the length; a lead
    // longer than the total adds no padding.
    bool ok = sf_writef_float(file, lead.data(), leadFrames) == leadFrames;
    auto left = static_cast<sf_count_t>(seconds * sampleRate) - leadFrames;
    while (ok && left > 0) {
        const sf_count_t frames = std::min(left, kChunkFrames);
        ok = sf_writef_short(file, silence.data(), frames) == frames;
        left -= frames;
    }
    return sf_close(file) == 0 && ok;
}

// Only the 44-byte header is written, then the file is extended to its full size without writing
// sample bytes, so the samples read back as zeros and may take no disk space; sizes whose RIFF
// length would pass 32 bits return false.
bool WriteSparseWav(const std::filesystem::path& path, std::uint32_t frames, int sampleRate)
{
    constexpr std::uint32_t kHeaderBytes = 44;
    constexpr std::uint16_t kBytesPerFrame = 2;
    const std::uint64_t dataBytes = std::uint64_t{frames} * kBytesPerFrame;
    if (dataBytes + kHeaderBytes > UINT32_MAX) return false;
    std::string header;
    const auto put = [&header](std::uint32_t value, int bytes) {
        // Each field is written low byte first (little-endian).
        for (int i = 0; i < bytes; ++i) header += static_cast<char>((value >> (8 * i)) & 0xFFu);
    };
    header += "RIFF";
    // The RIFF size leaves out the "RIFF" tag and the size field itself, hence the 8 subtracted.
    put(static_cast<std::uint32_t>(dataBytes + kHeaderBytes - 8), 4);
    header += "WAVEfmt ";
    put(16, 4);                                                    // fmt chunk size
    put(1, 2);                                                     // PCM
    put(1, 2);                                                     // mono
    put(static_cast<std::uint32_t>(sampleRate), 4);
    put(static_cast<std::uint32_t>(sampleRate) * kBytesPerFrame, 4);  // bytes per second
    put(kBytesPerFrame, 2);
    put(16, 2);                                                    // bits per sample
    header += "data";
    put(static_cast<std::uint32_t>(dataBytes), 4);
    WriteFile(path, header);
    std::error_code ec;
    std::filesystem::resize_file(path, kHeaderBytes + dataBytes, ec);
    return !ec;
}

std::size_t PeakMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
    return 0;
}

void ResetPeakMemory()
{
    // "5" resets the peak to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void SleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool UpdateAudioUntil(const std::function<bool()>& done, double limitSeconds)
{
    return MixUntil(
        [&] {
            // Audio::Update runs before each check, so conditions that depend on the audio state
            // move forward without drawing frames.
            Audio::Update();
            return done();
        },
        limitSeconds);
}

bool MixUntil(const std::function<bool()>& done, double limitSeconds)
{
    constexpr double kStepSeconds = 0.005;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    for (;;) {
        // done is tested before the deadline, so a condition that already holds returns true even
        // with a zero limit; polling happens every 5 ms until the limit passes.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        SleepSeconds(kStepSeconds);
    }
}

std::vector<std::string> OneShotSoundNames()
{
    std::vector<std::string> names;
    // Empty when there is no audio service.
    if (g_Audio == nullptr) return names;
    for (const auto& sound : g_Audio->oneShots) {
        ALint buffer = 0;
        alGetSourcei(sound->source.Id(), AL_BUFFER, &buffer);
        std::string name = "?";
        // A source is named after the builtin whose buffer id it has bound, or "?" when none
        // matches; if two builtins share an id, the last one visited wins.
        for (const auto& [builtin, alBuffer] : g_Audio->builtinBuffers)
            if (static_cast<ALint>(alBuffer.Id()) == buffer) name = builtin;
        names.push_back(name);
    }
    return names;
}

} // namespace qel::test
