// One sound file opened for reading as interleaved float frames: WAV, FLAC
// and MP3, and the platform's own streaming player where it has one. The
// desktop decodes with libsndfile and has no such player (SoundReader.cpp);
// the web page reads the copies the browser decoded in the background and
// streams long sounds through the browser's media player
// (web/SoundReaderWeb.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace qel {

// Why a sound file could not be opened.
enum class SoundOpenFailure
{
    None,
    NotFound,       // missing, or not a regular file
    NotASound,      // no decoder reads it
    UnknownFormat,  // a sound, but not WAV, FLAC or MP3
    System,         // the system could not read a regular file
};

class SoundReader
{
public:
    // Frames() of a file whose header does not give its length (a FLAC
    // written by a streaming encoder).
    static constexpr std::int64_t kUnknownFrames = -1;

    // False for a missing or unreadable file, and for any container other
    // than WAV, FLAC and MP3 (a decoder may read more; games must not rely on
    // it), and while the file is still being decoded (Pending).
    bool Open(const std::string& path);
    // The last Open failed only because the file's decoding, started in the
    // background, has not finished: opening it again later may succeed.
    bool Pending() const { return pending; }
    // Why the last Open failed (no closing full stop): "not a readable
    // file", "not a WAV, FLAC or MP3 sound", or the system's text for an
    // error reading a regular file; empty after success.
    const std::string& Error() const { return error; }
    SoundOpenFailure Failure() const { return failure; }
    int Channels() const { return channels; }
    int SampleRate() const { return sampleRate; }
    // The frames the file says it holds, from its header: an estimate for
    // some MP3s, and kUnknownFrames when the header does not say.
    std::int64_t Frames() const { return frameCount; }
    // Up to frames frames into out; 0 at the end or on an error.
    std::int64_t Read(float* out, std::int64_t frames);
    // Back to the first frame; false when the file cannot seek.
    bool Rewind();

private:
    // The decoder's state, defined by each implementation.
    struct Source;
    struct SourceDeleter
    {
        void operator()(Source* source) const;
    };
    std::unique_ptr<Source, SourceDeleter> source;
    int channels = 0;
    int sampleRate = 0;
    std::int64_t frameCount = 0;
    std::string error;
    bool pending = false;
    SoundOpenFailure failure = SoundOpenFailure::None;

    // Records why Open failed, in the words Error() gives; false.
    bool Fail(SoundOpenFailure why, std::string systemText = {})
    {
        failure = why;
        if (why == SoundOpenFailure::System) error = std::move(systemText);
        else error = why == SoundOpenFailure::NotFound ? "not a readable file" : "not a WAV, FLAC or MP3 sound";
        return false;
    }
};

// A sound file the platform streams with its own player into an OpenAL
// source (whose gain and position apply), reading the file as it plays.
// Where there is no such player Start is false and the caller streams the
// file's frames itself.
class MediaStream
{
public:
    MediaStream() = default;
    ~MediaStream();
    MediaStream(const MediaStream&) = delete;
    MediaStream& operator=(const MediaStream&) = delete;

    // Plays path into source; music always, an effect when it is too long to
    // decode whole. False when the platform leaves the file to the caller.
    bool Start(const std::string& path, unsigned int source, bool music, bool loop, float pitch);
    bool Active() const { return id != 0; }
    // Still playing (a looping stream always is).
    bool Playing() const;

private:
    int id = 0;
};

} // namespace qel
