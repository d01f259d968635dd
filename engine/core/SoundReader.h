// One sound file opened for reading as interleaved float frames: WAV, FLAC
// and MP3. The desktop decodes with libsndfile (SoundReader.cpp); the web
// page reads the copies its loader decoded with the browser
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
    // than WAV, FLAC and MP3 (a decoder may read more; games must not rely on it).
    bool Open(const std::string& path);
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

} // namespace qel
