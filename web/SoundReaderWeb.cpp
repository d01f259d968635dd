// Sound files in the web page (web/shell.html's sounds): the page decodes a
// WAV, FLAC or MP3 file with the browser's own decoder in the background
// when the engine first opens it, and leaves the frames beside the virtual
// file system's copy, under kDecodedRoot + the file's absolute path, as
// "QPCM", channels, sample rate (both int32) and interleaved float32 frames;
// until then the file is pending. A file the browser could not decode is
// refused as not a sound. Music and long effects stream through the
// browser's media player instead.
#include "services/SoundReader.h"

#include "core/Assets.h"

#include <emscripten.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

// The page's side (web/shell.html).
EM_JS(int, qel_sound_decode, (const char* path), { return Module.qelSounds.decode(UTF8ToString(path)) ? 1 : 0; });
EM_JS(int, qel_sound_stream, (const char* path, unsigned source, int music, int loop, float pitch), {
    return Module.qelSounds.stream(UTF8ToString(path), source, !!music, !!loop, pitch);
});
EM_JS(int, qel_sound_playing, (int id), { return Module.qelSounds.playing(id) ? 1 : 0; });
EM_JS(void, qel_sound_stop, (int id), { Module.qelSounds.stop(id); });

namespace qel {

namespace {

constexpr const char* kDecodedRoot = "/qel-decoded";
constexpr char kMagic[4] = {'Q', 'P', 'C', 'M'};
constexpr std::streamoff kHeaderSize = 12;

// The file's absolute, normal path: the page's name for it.
std::string PageName(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos) return {};
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec).lexically_normal();
    return ec ? std::string() : absolute.string();
}

} // namespace

struct SoundReader::Source
{
    std::ifstream in;
};

void SoundReader::SourceDeleter::operator()(Source* s) const { delete s; }

bool SoundReader::Open(const std::string& path)
{
    source.reset();
    pending = false;
    error.clear();
    failure = SoundOpenFailure::None;
    const std::string name = PageName(path);
    if (name.empty() || !IsRegularFile(path)) return Fail(SoundOpenFailure::NotFound);
    std::unique_ptr<Source, SourceDeleter> opened(new Source);
    opened->in.open(kDecodedRoot + name, std::ios::binary);
    if (!opened->in.is_open()) {
        pending = qel_sound_decode(name.c_str()) != 0;
        return pending ? false : Fail(SoundOpenFailure::NotASound);
    }
    char magic[4] = {};
    std::int32_t header[2] = {};
    opened->in.read(magic, sizeof magic);
    opened->in.read(reinterpret_cast<char*>(header), sizeof header);
    // The file is there but the browser could not decode it.
    if (!opened->in || std::memcmp(magic, kMagic, sizeof magic) != 0 || header[0] <= 0 || header[1] <= 0)
        return Fail(SoundOpenFailure::NotASound);
    opened->in.seekg(0, std::ios::end);
    const std::streamoff dataBytes = static_cast<std::streamoff>(opened->in.tellg()) - kHeaderSize;
    opened->in.seekg(kHeaderSize);
    if (!opened->in) return Fail(SoundOpenFailure::NotASound);
    source = std::move(opened);
    channels = header[0];
    sampleRate = header[1];
    frameCount = dataBytes / (static_cast<std::streamoff>(sizeof(float)) * channels);
    return true;
}

std::int64_t SoundReader::Read(float* out, std::int64_t frames)
{
    if (!source || frames <= 0) return 0;
    const std::streamsize frameBytes = static_cast<std::streamsize>(sizeof(float)) * channels;
    source->in.read(reinterpret_cast<char*>(out), frameBytes * frames);
    return source->in.gcount() / frameBytes;
}

bool SoundReader::Rewind()
{
    if (!source) return false;
    source->in.clear();
    source->in.seekg(kHeaderSize);
    return static_cast<bool>(source->in);
}

MediaStream::~MediaStream()
{
    if (id != 0) qel_sound_stop(id);
}

bool MediaStream::Start(const std::string& path, unsigned int source, bool music, bool loop, float pitch)
{
    const std::string name = PageName(path);
    if (id != 0 || name.empty()) return false;
    id = qel_sound_stream(name.c_str(), source, music ? 1 : 0, loop ? 1 : 0, pitch);
    return id != 0;
}

bool MediaStream::Playing() const { return id != 0 && qel_sound_playing(id) != 0; }

} // namespace qel
