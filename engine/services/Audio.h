// The audio service: six synthesised effects, effect files and streamed music
// from the project folder, positional effects around one listener, and the
// per-frame release of finished sounds, which pauses the device while
// nothing plays; effects reached by number while they play, and the music
// and effects volume groups. Built on OpenAL Soft (device, mixing)
// and SoundReader (WAV, FLAC, MP3 decoding). Short effect files are decoded
// whole once; music and long effects stream (through the platform's own
// player where it has one), so no play decodes much at once and a sound's
// memory stays bounded. A file still being decoded in the background plays
// once it is. Without a sound device every call is
// accepted and does nothing.
#pragma once

#include "core/Settings.h"
#include "services/SoundReader.h"

#include <AL/alc.h>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel {

// An owned OpenAL object name (a buffer or a source); 0 means none.
enum class AlKind { Buffer, Source };

template <AlKind K>
class AlObject
{
public:
    AlObject() = default;
    ~AlObject();
    AlObject(const AlObject&) = delete;
    AlObject& operator=(const AlObject&) = delete;

    // Generates the object; false (and none held) when AL refuses.
    bool Create();
    unsigned int Id() const { return m_Id; }

private:
    unsigned int m_Id = 0;
};
using AlBuffer = AlObject<AlKind::Buffer>;
using AlSource = AlObject<AlKind::Source>;

// An open sound file with the AL buffer format of its channel layout.
struct SoundFile
{
    SoundReader reader;
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
};

// Music or a long effect, read from its file a few chunks ahead of the mixer.
struct SoundStream
{
    static constexpr int kBufferCount = 4;

    SoundFile file;
    bool looping = false;
    AlBuffer buffers[kBufferCount];
    std::vector<unsigned int> freeBuffers;  // not queued on the source
    std::vector<float> chunk;               // decoded frames of one buffer
    // Frames it may still read: an effect ends at the effect cap even when
    // its file never said how long it is.
    std::int64_t framesLeft = INT64_MAX;
};

// A sound file that was still being decoded when played (the web page
// decodes effects in the background): it starts once decoded.
struct PendingFile
{
    std::string name;  // as the game gave it, for the warning
    std::string path;
    bool loop = false;
};

// One playing sound: an effect or the music track.
struct Sound
{
    std::uint64_t id = 0;                 // its handle's number, never reused
    float volume = 1.0f;                  // the game's, before its group's and the player's
    std::unique_ptr<SoundStream> stream;  // music and long effects
    std::unique_ptr<PendingFile> pending;
    AlSource source;    // released before the stream: it may still hold the stream's buffers
    MediaStream media;  // the platform's own player, stopped before the source goes
};

struct AlcDeviceCloser
{
    void operator()(ALCdevice* device) const;
};
struct AlcContextDestroyer
{
    void operator()(ALCcontext* context) const;
};

// Members are released bottom-up: sounds, then buffers, then the context
// and the device.
struct AudioState
{
    std::unique_ptr<ALCdevice, AlcDeviceCloser> device;
    std::unique_ptr<ALCcontext, AlcContextDestroyer> context;

    bool ready = false;  // a playback device is open
    std::string projectFolder;
    std::map<std::string, std::vector<float>> builtinSounds;  // mono float, 44,100 Hz
    std::map<std::string, AlBuffer> builtinBuffers;
    std::map<std::string, AlBuffer> effectBuffers;  // decoded effect files by resolved path
    // Files that cannot be played, by resolved path and whether as music
    // (only effects have a length cap), with why: refused without opening
    // them again until StopAll.
    std::map<std::pair<std::string, bool>, std::string> refusedFiles;
    std::map<std::string, bool> warnedNames;
    std::uint64_t filesOpened = 0;  // sound files opened for decoding, ever
    std::vector<std::unique_ptr<Sound>> oneShots;
    std::unique_ptr<Sound> music;
    std::uint64_t nextSoundId = 1;
    // Each group's volume as the game set it and as the player set it:
    // a sound plays at its own volume times both of its group's.
    float gameVolumes[2] = {1.0f, 1.0f};
    float playerVolumes[2] = {1.0f, 1.0f};
    // The device's mixing stops while nothing plays (ALC_SOFT_pause_device;
    // null where the device cannot pause) and goes on at the next play.
    void (*pauseDevice)(ALCdevice*) = nullptr;
    void (*resumeDevice)(ALCdevice*) = nullptr;
    bool devicePaused = false;
};

// Null before Audio::Init and after Audio::Shutdown.
extern AudioState* g_Audio;

// The volume groups: music is the PlayMusic track, effects every other sound.
enum class SoundGroup {
    Music = 0,
    Effects = 1,
};

// A playing effect's number; 0 names nothing. A finished or stopped
// sound's number names nothing for good.
using SoundId = std::uint64_t;

namespace Audio {

constexpr std::size_t kMaxOneShots = 64;
constexpr int kBuiltinSampleRate = 44100;

// The built-in sound names in synthesis order.
extern const char* const kBuiltinNames[6];

// The samples of a built-in sound (mono float at 44,100 Hz); empty for any
// other name. Pure: equal names give equal samples.
std::vector<float> Synthesize(const std::string& name);

void Init();
void Shutdown();
void Update();

// An effect; loop: it plays until stopped. 0 when nothing plays.
SoundId PlaySound(const std::string& name, float volume = 1.0f, float pitch = 1.0f, bool loop = false);
SoundId PlaySoundAt(const std::string& name, const glm::vec3& position, float volume = 1.0f, float pitch = 1.0f,
                    bool loop = false);
// What a played effect's number reaches while it plays; nothing after.
bool IsPlaying(SoundId id);
void StopSound(SoundId id);
void SetSoundVolume(SoundId id, float volume);
void SetSoundPitch(SoundId id, float pitch);
void SetSoundPosition(SoundId id, const glm::vec3& position);
void PlayMusic(const std::string& name, float volume = 1.0f, bool loop = true);
void StopMusic();
void SetMusicVolume(float volume);
// Ends every sound; the game's group volumes are full again.
void StopAll();
void SetMasterVolume(float volume);
// A group's volume as the game sets it (Qel.SetVolume) and as the player
// does (the settings), each clamped to [0, 1].
void SetGroupVolume(SoundGroup group, float volume);
void SetPlayerVolume(SoundGroup group, float volume);
// The player's volumes from the settings.
void ApplySettings(const AppSettings& settings);
void SetListener(const glm::vec3& position, const glm::vec3& direction);
bool IsReady();
void SetProjectFolder(const std::string& folder);

// The common play step; the sound stays owned by the service. Null when
// nothing plays.
Sound* Play(const std::string& name, bool positional, const glm::vec3& position, float volume, float pitch,
            bool music);

} // namespace Audio
} // namespace qel
