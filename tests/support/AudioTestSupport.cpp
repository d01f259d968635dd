// Implementation of the sound helpers for tests.
#include "AudioTestSupport.h"

#include "TestSupport.h"
#include "core/Audio.h"

#include <AL/al.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace qel::test {

bool UseAudioDriver(AudioDriver driver, const std::filesystem::path& waveFile)
{
    static std::optional<AudioDriver> chosen;
    if (chosen) return *chosen == driver && driver != AudioDriver::Wave;
    chosen = driver;

    ::setenv("ALSOFT_LOGLEVEL", "0", 1);
    ::unsetenv("ALSOFT_CONF");
    switch (driver) {
    case AudioDriver::Null: ::setenv("ALSOFT_DRIVERS", "null", 1); break;
    case AudioDriver::None: ::setenv("ALSOFT_DRIVERS", "none", 1); break;
    case AudioDriver::Wave: {
        const std::filesystem::path conf = waveFile.parent_path() / "alsoft.conf";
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
    if (!sf_format_check(&info)) return false;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const sf_count_t frames = static_cast<sf_count_t>(data.samples.size()) / data.channels;
    const bool ok = sf_writef_float(file, data.samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

SoundData ReadSoundFile(const std::filesystem::path& path)
{
    SoundData data;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return data;
    data.sampleRate = info.samplerate;
    data.channels = info.channels;
    data.samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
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
    const int frames = static_cast<int>(seconds * static_cast<float>(sampleRate));
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const float v = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * t));
        data.samples.insert(data.samples.end(), static_cast<std::size_t>(channels), v);
    }
    return data;
}

void SleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool UpdateAudioUntil(const std::function<bool()>& done, double limitSeconds)
{
    return MixUntil(
        [&] {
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
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        SleepSeconds(kStepSeconds);
    }
}

std::vector<std::string> OneShotSoundNames()
{
    std::vector<std::string> names;
    if (g_Audio == nullptr) return names;
    for (const auto& sound : g_Audio->oneShots) {
        ALint buffer = 0;
        alGetSourcei(sound->source.Id(), AL_BUFFER, &buffer);
        std::string name = "?";
        for (const auto& [builtin, alBuffer] : g_Audio->builtinBuffers)
            if (static_cast<ALint>(alBuffer.Id()) == buffer) name = builtin;
        names.push_back(name);
    }
    return names;
}

} // namespace qel::test
