// The audio service over OpenAL Soft and SoundReader: the one AudioState, the
// built-in sound synthesis, effect decoding and the streaming of music and
// long effects.
#include "services/Audio.h"

#include "core/Assets.h"
#include "core/Log.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace qel {

AudioState* g_Audio = nullptr;

template <AlKind K>
bool AlObject<K>::Create()
{
    alGetError();
    if constexpr (K == AlKind::Buffer)
        alGenBuffers(1, &m_Id);
    else
        alGenSources(1, &m_Id);
    if (alGetError() != AL_NO_ERROR) m_Id = 0;
    return m_Id != 0;
}

template <AlKind K>
AlObject<K>::~AlObject()
{
    if (m_Id == 0) return;
    if constexpr (K == AlKind::Buffer)
        alDeleteBuffers(1, &m_Id);
    else
        alDeleteSources(1, &m_Id);
}

template class AlObject<AlKind::Buffer>;
template class AlObject<AlKind::Source>;

void AlcDeviceCloser::operator()(ALCdevice* device) const { alcCloseDevice(device); }
void AlcContextDestroyer::operator()(ALCcontext* context) const
{
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

namespace {

// ---- Synthesis ----------------------------------------------------------------

constexpr float kSampleRate = static_cast<float>(Audio::kBuiltinSampleRate);
constexpr float kTwoPi = 6.28318530717958647692f;

// The "hit" noise: a 32-bit LCG restarted for every synthesis, so the sound
// is the same in every run and after every re-initialisation.
class NoiseGenerator
{
public:
    float Next()
    {
        m_State = m_State * 1664525u + 1013904223u;
        return static_cast<float>(m_State >> 9) * (1.0f / 8388608.0f) * 2.0f - 1.0f;
    }

private:
    static constexpr std::uint32_t kSeed = 12345u;
    std::uint32_t m_State = kSeed;
};

float Frac(float x) { return x - std::floor(x); }
float Square(float t, float frequency, float amplitude) { return Frac(t * frequency) < 0.5f ? amplitude : -amplitude; }

float Coin(float t, NoiseGenerator&)
{
    const float f = t < 0.07f ? 988.0f : 1319.0f;
    return (1.0f - t / 0.28f) * Square(t, f, 0.35f) * 0.5f;
}

float Jump(float t, NoiseGenerator&)
{
    const float f = 220.0f + 500.0f * (t / 0.3f);
    const float fade = 1.0f - t / 0.3f;
    return fade * fade * Square(t, f, 0.3f) * 0.5f;
}

float Hit(float t, NoiseGenerator& noise)
{
    const float n = noise.Next();
    const float s = std::sin(kTwoPi * t * (140.0f - 80.0f * t / 0.35f));
    return (0.6f * n + 0.6f * s) * std::exp(-6.0f * t / 0.35f) * 0.5f;
}

float Click(float t, NoiseGenerator&) { return (1.0f - t / 0.05f) * std::sin(kTwoPi * 1800.0f * t) * 0.5f; }

float Win(float t, NoiseGenerator&)
{
    static constexpr float kNotes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
    const int k = static_cast<int>(t / 0.15f);
    const int n = std::min(k, 3);
    const float u = t - 0.15f * static_cast<float>(n);
    const float decay = k <= 2 ? std::exp(-9.0f * u) : std::exp(-2.5f * u);
    return (1.0f - 0.3f * t / 0.9f) * (Square(t, kNotes[n], 0.3f) * decay) * 0.5f;
}

float Lose(float t, NoiseGenerator&)
{
    static constexpr float kNotes[] = {392.0f, 349.23f, 293.66f};
    const int n = std::min(static_cast<int>(4.0f * t), 2);
    const float u = t - 0.25f * static_cast<float>(n);
    const float decay = std::exp(-4.0f * u);
    return (1.0f - 0.5f * t / 0.9f) * (Square(t, kNotes[n], 0.3f) * decay) * 0.5f;
}

struct BuiltinSpec
{
    const char* name;
    int samples;
    float (*sample)(float t, NoiseGenerator& noise);
};

const BuiltinSpec kBuiltins[] = {
    {"coin", 12348, Coin},   // 0.28 s
    {"jump", 13230, Jump},   // 0.3 s
    {"hit", 15435, Hit},     // 0.35 s
    {"click", 2205, Click},  // 0.05 s
    {"win", 39690, Win},     // 0.9 s
    {"lose", 39690, Lose},   // 0.9 s
};

// ---- Values handed to AL ------------------------------------------------------

// AL would reject a negative or NaN gain and cap one above AL_MAX_GAIN.
constexpr float kMaxVolume = 16.0f;
// AL accepts pitch 0, and such a source never ends.
constexpr float kMinPitch = 0.01f;

float SafeVolume(float volume) { return std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, kMaxVolume); }
float SafePitch(float pitch) { return pitch > kMinPitch && std::isfinite(pitch) ? pitch : 1.0f; }

// ---- Sound files --------------------------------------------------------------

// Frames decoded per read while loading an effect, and per stream buffer.
constexpr std::int64_t kDecodeChunkFrames = 16384;
constexpr std::int64_t kStreamChunkFrames = 8192;
// Effects up to this many samples (1 MiB of floats, about 6 s of mono) are
// decoded whole once and shared by every play; longer ones stream from their
// file, so a play never decodes more than a few chunks at once.
constexpr std::size_t kMaxWholeEffectSamples = std::size_t{1} << 18;
// The longest effect played (about 3.4 hours of mono), refused from its
// file's header before any decoding; a file whose header does not give its
// length streams and ends there.
constexpr std::size_t kMaxEffectSamples = INT_MAX / sizeof(float);

// Why a file does not play: the warning's words between the brackets.
// Nothing when it plays.
using Refusal = std::optional<std::string>;

Refusal OpenRefusal(const SoundReader& reader)
{
    switch (reader.Failure()) {
    case SoundOpenFailure::NotFound: return std::string("not found, relative to the project folder");
    case SoundOpenFailure::NotASound: return std::string("not a sound: WAV, MP3 or FLAC");
    case SoundOpenFailure::UnknownFormat: return std::string("an unknown format: WAV, MP3 or FLAC");
    case SoundOpenFailure::System: return reader.Error();
    case SoundOpenFailure::None: break;
    }
    return std::nullopt;
}

Refusal DeviceRefusal() { return std::string("the sound device refused it"); }

ALenum FloatFormat(int channels)
{
    if (channels == 1) return AL_FORMAT_MONO_FLOAT32;
    if (channels == 2) return AL_FORMAT_STEREO_FLOAT32;
    if (!alIsExtensionPresent("AL_EXT_MCFORMATS")) return AL_NONE;
    switch (channels) {
    case 4: return AL_FORMAT_QUAD32;
    case 6: return AL_FORMAT_51CHN32;
    case 7: return AL_FORMAT_61CHN32;
    case 8: return AL_FORMAT_71CHN32;
    default: return AL_NONE;
    }
}

Refusal OpenSoundFile(const std::string& path, SoundFile& out)
{
    if (!out.reader.Open(path)) return OpenRefusal(out.reader);
    out.format = FloatFormat(out.reader.Channels());
    out.channels = out.reader.Channels();
    out.sampleRate = out.reader.SampleRate();
    if (out.format == AL_NONE) return std::to_string(out.channels) + " channels, a layout that cannot be played";
    return std::nullopt;
}

bool Upload(ALuint buffer, const SoundFile& file, const float* samples, std::size_t count)
{
    alGetError();
    alBufferData(buffer, file.format, samples, static_cast<ALsizei>(count * sizeof(float)), file.sampleRate);
    return alGetError() == AL_NO_ERROR;
}

enum class Decoded
{
    Whole,   // into the buffer
    Longer,  // more than its header said: to be streamed
    Failed,
};

Decoded DecodeWhole(SoundFile& file, AlBuffer& buffer)
{
    const std::size_t chunk = static_cast<std::size_t>(kDecodeChunkFrames) * file.channels;
    std::vector<float> samples;
    for (;;) {
        const std::size_t old = samples.size();
        if (old > kMaxWholeEffectSamples) return Decoded::Longer;
        samples.resize(old + chunk);
        const std::int64_t got = file.reader.Read(samples.data() + old, kDecodeChunkFrames);
        samples.resize(old + static_cast<std::size_t>(got) * file.channels);
        if (got <= 0) break;
    }
    return buffer.Create() && Upload(buffer.Id(), file, samples.data(), samples.size()) ? Decoded::Whole
                                                                                         : Decoded::Failed;
}

// Reads up to one buffer of frames, wrapping to the start while looping,
// never past the frames the stream has left.
std::int64_t ReadStreamChunk(SoundStream& stream)
{
    SoundReader& reader = stream.file.reader;
    std::int64_t have = 0;
    bool rewound = false;
    const std::int64_t wanted = std::min(kStreamChunkFrames, stream.framesLeft);
    while (have < wanted) {
        const std::int64_t got = reader.Read(stream.chunk.data() + have * stream.file.channels, wanted - have);
        if (got > 0) {
            have += got;
            stream.framesLeft -= got;
            rewound = false;
            continue;
        }
        // Two empty reads in a row: an empty or unreadable file.
        if (!stream.looping || rewound || !reader.Rewind()) break;
        rewound = true;
    }
    return have;
}

// Takes back the buffers the source has played and queues them refilled.
void RefillStream(Sound& sound)
{
    SoundStream& stream = *sound.stream;
    const ALuint source = sound.source.Id();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    if (processed > 0) {
        ALuint done[SoundStream::kBufferCount];
        processed = std::min<ALint>(processed, SoundStream::kBufferCount);
        alSourceUnqueueBuffers(source, processed, done);
        stream.freeBuffers.insert(stream.freeBuffers.end(), done, done + processed);
    }
    while (!stream.freeBuffers.empty()) {
        const std::int64_t frames = ReadStreamChunk(stream);
        if (frames == 0) break;
        const ALuint buffer = stream.freeBuffers.back();
        if (!Upload(buffer, stream.file, stream.chunk.data(), static_cast<std::size_t>(frames) * stream.file.channels))
            break;
        alSourceQueueBuffers(source, 1, &buffer);
        stream.freeBuffers.pop_back();
    }
}

// Music streams for as long as it plays; an effect up to the effect cap.
Refusal OpenStream(SoundFile file, Sound& sound, bool music, bool loop)
{
    auto stream = std::make_unique<SoundStream>();
    stream->file = std::move(file);
    for (AlBuffer& buffer : stream->buffers) {
        if (!buffer.Create()) return DeviceRefusal();
        stream->freeBuffers.push_back(buffer.Id());
    }
    stream->looping = loop;
    if (!music) stream->framesLeft = static_cast<std::int64_t>(kMaxEffectSamples / stream->file.channels);
    stream->chunk.resize(static_cast<std::size_t>(kStreamChunkFrames) * stream->file.channels);
    sound.stream = std::move(stream);
    RefillStream(sound);
    return std::nullopt;
}

// Opens the file and sets the sound up to play it: music and long effects
// as streams, short effects from a buffer decoded whole and cached. A file
// of unknown length is tried whole and streams when it is longer. pending:
// the file could not be opened only because it is still being decoded.
Refusal LoadSoundFile(AudioState& state, const std::string& path, Sound& sound, bool music, bool loop, bool& pending)
{
    ++state.filesOpened;
    ALfloat pitch = 1.0f;
    alGetSourcef(sound.source.Id(), AL_PITCH, &pitch);
    if (sound.media.Start(path, sound.source.Id(), music, loop, pitch)) return std::nullopt;
    SoundFile file;
    // A file still being decoded is not refused, nor opened yet.
    const Refusal refusal = OpenSoundFile(path, file);
    pending = file.reader.Pending();
    if (refusal || pending) return refusal;
    if (music) return OpenStream(std::move(file), sound, true, loop);

    const auto channels = static_cast<std::uint64_t>(file.channels);
    const bool known = file.reader.Frames() != SoundReader::kUnknownFrames;
    const auto frames = static_cast<std::uint64_t>(std::max<std::int64_t>(file.reader.Frames(), 0));
    if (frames > kMaxEffectSamples / channels) return std::string("too long for an effect; play it as music");
    if (!known || frames <= kMaxWholeEffectSamples / channels) {
        AlBuffer& buffer = state.effectBuffers[path];
        const Decoded decoded = DecodeWhole(file, buffer);
        if (decoded == Decoded::Whole) {
            alSourcei(sound.source.Id(), AL_BUFFER, static_cast<ALint>(buffer.Id()));
            return std::nullopt;
        }
        state.effectBuffers.erase(path);
        if (decoded == Decoded::Failed) return DeviceRefusal();
        if (!file.reader.Rewind()) return std::string("longer than its header says, and it cannot be read again");
    }
    return OpenStream(std::move(file), sound, false, loop);
}

// A file that cannot be played is opened once: later plays are refused at
// no cost, for the same reason. pending: nothing refused yet, the file is
// still being decoded.
Refusal AttachSoundFile(AudioState& state, const std::string& path, Sound& sound, bool music, bool loop,
                        bool& pending)
{
    const auto refused = state.refusedFiles.find({path, music});
    if (refused != state.refusedFiles.end()) return refused->second;
    if (!music) {
        const auto cached = state.effectBuffers.find(path);
        if (cached != state.effectBuffers.end()) {
            alSourcei(sound.source.Id(), AL_BUFFER, static_cast<ALint>(cached->second.Id()));
            return std::nullopt;
        }
    }
    Refusal refusal = LoadSoundFile(state, path, sound, music, loop, pending);
    if (pending) return std::nullopt;
    if (refusal) state.refusedFiles.emplace(std::make_pair(path, music), *refusal);
    return refusal;
}

// ---- Playing ------------------------------------------------------------------

// Positional effects: full volume within 2 units, inverse-distance fall-off,
// no further fall-off beyond 60.
constexpr float kMinDistance = 2.0f;
constexpr float kMaxDistance = 60.0f;

std::string ResolveSoundPath(const std::string& folder, const std::string& name)
{
    namespace fs = std::filesystem;
    const fs::path path = fs::u8path(name);
    if (path.is_absolute() || folder.empty()) return name;
    return (fs::u8path(folder) / path).u8string();
}

void WarnOnce(AudioState& state, const std::string& name, const std::string& reason)
{
    if (state.warnedNames.emplace(name, true).second) LogWarn("Audio: can't play '{}' ({})", name, reason);
}

ALint SourceState(const Sound& sound)
{
    ALint value = AL_STOPPED;
    alGetSourcei(sound.source.Id(), AL_SOURCE_STATE, &value);
    return value;
}

// A sound played from one buffer loops in AL; a stream by reading on from
// its start, and the platform's player by itself.
void LoopInAl(const Sound& sound, bool loop)
{
    if (!sound.stream && !sound.media.Active()) alSourcei(sound.source.Id(), AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

float GroupVolume(const AudioState& state, bool music)
{
    const auto group = static_cast<std::size_t>(music ? SoundGroup::Music : SoundGroup::Effects);
    return state.gameVolumes[group] * state.playerVolumes[group];
}

void ApplyGain(const AudioState& state, const Sound& sound, bool music)
{
    alSourcef(sound.source.Id(), AL_GAIN, SafeVolume(sound.volume) * GroupVolume(state, music));
}

// The playing effect of that number, or null.
Sound* FindEffect(SoundId id)
{
    if (!Audio::IsReady() || id == 0) return nullptr;
    for (const auto& sound : g_Audio->oneShots)
        if (sound->id == id) return sound.get();
    return nullptr;
}

bool IsLooping(const Sound& sound)
{
    if (sound.stream) return sound.stream->looping;
    ALint looping = AL_FALSE;
    alGetSourcei(sound.source.Id(), AL_LOOPING, &looping);
    return looping == AL_TRUE;
}

// A sound whose file was still being decoded starts once it is; false once
// it cannot be played.
bool StartPending(AudioState& state, Sound& sound)
{
    const PendingFile& file = *sound.pending;
    const bool music = &sound == state.music.get();
    bool pending = false;
    if (const Refusal refusal = AttachSoundFile(state, file.path, sound, music, file.loop, pending)) {
        WarnOnce(state, file.name, *refusal);
        return false;
    }
    if (pending) return true;
    LoopInAl(sound, file.loop);
    sound.pending.reset();
    if (!sound.media.Active()) alSourcePlay(sound.source.Id());
    return true;
}

// Refills a stream and restarts one that ran dry during a long frame; false
// once the sound has finished.
bool KeepPlaying(AudioState& state, Sound& sound)
{
    if (sound.pending) return StartPending(state, sound);
    if (sound.media.Active()) return sound.media.Playing();
    if (sound.stream) RefillStream(sound);
    if (SourceState(sound) == AL_PLAYING) return true;
    ALint queued = 0;
    if (sound.stream) alGetSourcei(sound.source.Id(), AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) {
        alSourcePlay(sound.source.Id());
        return true;
    }
    return IsLooping(sound);
}

Sound* Start(const std::string& name, bool positional, const glm::vec3& position, float volume, float pitch,
             bool music, bool loop)
{
    if (g_Audio == nullptr || !g_Audio->ready) return nullptr;
    AudioState& state = *g_Audio;

    auto sound = std::make_unique<Sound>();
    if (!sound->source.Create()) return nullptr;
    const ALuint source = sound->source.Id();
    sound->id = state.nextSoundId++;
    sound->volume = volume;

    alSourcef(source, AL_MAX_GAIN, kMaxVolume);
    ApplyGain(state, *sound, music);
    alSourcef(source, AL_PITCH, SafePitch(pitch));
    if (state.builtinSounds.count(name) != 0) {
        const auto buffer = state.builtinBuffers.find(name);
        if (buffer == state.builtinBuffers.end()) return nullptr;
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer->second.Id()));
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    } else {
        const std::string path = ResolveSoundPath(state.projectFolder, name);
        bool pending = false;
        if (const Refusal refusal = AttachSoundFile(state, path, *sound, music, loop, pending)) {
            WarnOnce(state, name, *refusal);
            return nullptr;
        }
        if (pending) sound->pending = std::make_unique<PendingFile>(PendingFile{name, path, loop});
        else if (!music) LoopInAl(*sound, loop);
    }

    if (positional) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(source, AL_POSITION, position.x, position.y, position.z);
        alSourcef(source, AL_REFERENCE_DISTANCE, kMinDistance);
        alSourcef(source, AL_MAX_DISTANCE, kMaxDistance);
        // Multi-channel data is only positioned when asked to be.
        alSourcei(source, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
    } else {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }
    if (state.devicePaused) {
        state.resumeDevice(state.device.get());
        state.devicePaused = false;
    }
    if (!sound->pending && !sound->media.Active()) alSourcePlay(source);

    Sound* raw = sound.get();
    if (music)
        state.music = std::move(sound);
    else
        state.oneShots.push_back(std::move(sound));
    return raw;
}

// Every sound at its volume after a group's changed.
void ApplyGroupVolumes()
{
    if (!Audio::IsReady()) return;
    for (const auto& sound : g_Audio->oneShots) ApplyGain(*g_Audio, *sound, false);
    if (g_Audio->music) ApplyGain(*g_Audio, *g_Audio->music, true);
}

bool OpenDevice(AudioState& state)
{
    state.device.reset(alcOpenDevice(nullptr));
    if (!state.device) return false;
    state.context.reset(alcCreateContext(state.device.get(), nullptr));
    if (!state.context || alcMakeContextCurrent(state.context.get()) != ALC_TRUE) {
        state.context.reset();
        state.device.reset();
        return false;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
#ifndef __EMSCRIPTEN__  // the browser's OpenAL has no pause
    // OpenAL Soft's file writer (the tests' output, chosen by its driver
    // setting) records time: paused, it would drop the silence between
    // sounds and write the next one over the file's header.
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    const bool writesFile = drivers != nullptr && std::strstr(drivers, "wave") != nullptr;
    if (!writesFile && alcIsExtensionPresent(state.device.get(), "ALC_SOFT_pause_device") == ALC_TRUE) {
        using DeviceCall = void (*)(ALCdevice*);
        state.pauseDevice = reinterpret_cast<DeviceCall>(alcGetProcAddress(state.device.get(), "alcDevicePauseSOFT"));
        state.resumeDevice = reinterpret_cast<DeviceCall>(alcGetProcAddress(state.device.get(), "alcDeviceResumeSOFT"));
    }
#endif

    SoundFile builtinFormat;
    builtinFormat.format = AL_FORMAT_MONO_FLOAT32;
    builtinFormat.channels = 1;
    builtinFormat.sampleRate = Audio::kBuiltinSampleRate;
    for (const auto& [name, samples] : state.builtinSounds) {
        AlBuffer& buffer = state.builtinBuffers[name];
        if (!buffer.Create() || !Upload(buffer.Id(), builtinFormat, samples.data(), samples.size()))
            state.builtinBuffers.erase(name);
    }
    return true;
}

} // namespace

namespace Audio {

const char* const kBuiltinNames[6] = {"coin", "jump", "hit", "click", "win", "lose"};

std::vector<float> Synthesize(const std::string& name)
{
    for (const BuiltinSpec& spec : kBuiltins) {
        if (name != spec.name) continue;
        NoiseGenerator noise;
        std::vector<float> samples(static_cast<std::size_t>(spec.samples));
        for (int i = 0; i < spec.samples; ++i)
            samples[static_cast<std::size_t>(i)] = spec.sample(static_cast<float>(i) / kSampleRate, noise);
        return samples;
    }
    return {};
}

void Init()
{
    if (g_Audio != nullptr) return;
    g_Audio = new AudioState();
    for (const char* name : kBuiltinNames) g_Audio->builtinSounds[name] = Synthesize(name);
    if (OpenDevice(*g_Audio)) {
        g_Audio->ready = true;
        LogInfo("Audio ready");
    } else {
        LogWarn("Audio: no sound device - the game runs without sound");
    }
}

void Shutdown()
{
    if (g_Audio == nullptr) return;
    StopAll();
    delete g_Audio;
    g_Audio = nullptr;
}

void Update()
{
    if (!IsReady()) return;
    auto& shots = g_Audio->oneShots;
    for (std::size_t i = 0; i < shots.size();) {
        if (KeepPlaying(*g_Audio, *shots[i])) {
            ++i;
            continue;
        }
        std::swap(shots[i], shots.back());
        shots.pop_back();
    }
    if (g_Audio->music && !KeepPlaying(*g_Audio, *g_Audio->music)) g_Audio->music.reset();
    // A device that mixes silence still takes a thread's time every period.
    AudioState& state = *g_Audio;
    const bool silent = shots.empty() && !state.music;
    if (silent && !state.devicePaused && state.pauseDevice != nullptr && state.resumeDevice != nullptr) {
        state.pauseDevice(state.device.get());
        state.devicePaused = true;
    }
}

SoundId PlaySound(const std::string& name, float volume, float pitch, bool loop)
{
    if (g_Audio == nullptr || g_Audio->oneShots.size() >= kMaxOneShots) return 0;
    const Sound* sound = Start(name, false, glm::vec3(0.0f), volume, pitch, false, loop);
    return sound != nullptr ? sound->id : 0;
}

SoundId PlaySoundAt(const std::string& name, const glm::vec3& position, float volume, float pitch, bool loop)
{
    if (g_Audio == nullptr || g_Audio->oneShots.size() >= kMaxOneShots) return 0;
    const Sound* sound = Start(name, true, position, volume, pitch, false, loop);
    return sound != nullptr ? sound->id : 0;
}

bool IsPlaying(SoundId id)
{
    const Sound* sound = FindEffect(id);
    if (sound == nullptr) return false;
    if (sound->pending) return true;
    if (sound->media.Active()) return sound->media.Playing();
    ALint queued = 0;
    if (sound->stream) alGetSourcei(sound->source.Id(), AL_BUFFERS_QUEUED, &queued);
    return SourceState(*sound) == AL_PLAYING || queued > 0 || IsLooping(*sound);
}

void StopSound(SoundId id)
{
    if (FindEffect(id) == nullptr) return;
    auto& shots = g_Audio->oneShots;
    shots.erase(std::find_if(shots.begin(), shots.end(), [id](const auto& sound) { return sound->id == id; }));
}

void SetSoundVolume(SoundId id, float volume)
{
    if (Sound* sound = FindEffect(id)) {
        sound->volume = volume;
        ApplyGain(*g_Audio, *sound, false);
    }
}

void SetSoundPitch(SoundId id, float pitch)
{
    if (const Sound* sound = FindEffect(id)) alSourcef(sound->source.Id(), AL_PITCH, SafePitch(pitch));
}

void SetSoundPosition(SoundId id, const glm::vec3& position)
{
    if (const Sound* sound = FindEffect(id))
        alSource3f(sound->source.Id(), AL_POSITION, position.x, position.y, position.z);
}

void PlayMusic(const std::string& name, float volume, bool loop)
{
    if (!IsReady()) return;
    g_Audio->music.reset();
    Start(name, false, glm::vec3(0.0f), volume, 1.0f, true, loop);
}

void StopMusic()
{
    if (g_Audio != nullptr) g_Audio->music.reset();
}

void SetMusicVolume(float volume)
{
    if (g_Audio == nullptr || !g_Audio->music) return;
    g_Audio->music->volume = volume;
    ApplyGain(*g_Audio, *g_Audio->music, true);
}

void StopAll()
{
    if (g_Audio == nullptr) return;
    g_Audio->oneShots.clear();
    g_Audio->music.reset();
    g_Audio->effectBuffers.clear();
    g_Audio->refusedFiles.clear();
    std::fill(std::begin(g_Audio->gameVolumes), std::end(g_Audio->gameVolumes), 1.0f);
}

void SetMasterVolume(float volume)
{
    if (IsReady()) alListenerf(AL_GAIN, SafeVolume(volume));
}

void SetListener(const glm::vec3& position, const glm::vec3& direction)
{
    if (!IsReady()) return;
    // Below this length a direction says nothing; beyond this cosine the up
    // vector is swapped so AL can still build the listener's frame.
    constexpr float kMinDirectionLength = 1e-6f;
    constexpr float kMaxUpCosine = 0.99f;

    alListener3f(AL_POSITION, position.x, position.y, position.z);
    const float length = glm::length(direction);
    const glm::vec3 forward = length > kMinDirectionLength ? direction / length : glm::vec3(0.0f, 0.0f, -1.0f);
    glm::vec3 up(0.0f, 1.0f, 0.0f);
    if (std::abs(forward.y) > kMaxUpCosine) up = glm::vec3(0.0f, 0.0f, forward.y > 0.0f ? 1.0f : -1.0f);
    const ALfloat orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void SetGroupVolume(SoundGroup group, float volume)
{
    if (g_Audio == nullptr) return;
    g_Audio->gameVolumes[static_cast<std::size_t>(group)] = std::clamp(SafeVolume(volume), 0.0f, 1.0f);
    ApplyGroupVolumes();
}

void SetPlayerVolume(SoundGroup group, float volume)
{
    if (g_Audio == nullptr) return;
    g_Audio->playerVolumes[static_cast<std::size_t>(group)] = std::clamp(SafeVolume(volume), 0.0f, 1.0f);
    ApplyGroupVolumes();
}

void ApplySettings(const AppSettings& settings)
{
    SetPlayerVolume(SoundGroup::Music, settings.musicVolume);
    SetPlayerVolume(SoundGroup::Effects, settings.effectsVolume);
}

bool IsReady() { return g_Audio != nullptr && g_Audio->ready; }

void SetProjectFolder(const std::string& folder)
{
    if (g_Audio != nullptr) g_Audio->projectFolder = folder;
}

Sound* Play(const std::string& name, bool positional, const glm::vec3& position, float volume, float pitch,
            bool music)
{
    return Start(name, positional, position, volume, pitch, music, false);
}

} // namespace Audio
} // namespace qel
