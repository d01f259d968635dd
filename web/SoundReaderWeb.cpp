// Sound files in the web page: the page's loader decodes every WAV, FLAC and
// MP3 file of the game with the browser's own decoder before the game starts
// and leaves the frames beside the virtual file system's copy, under
// kDecodedRoot + the file's absolute path, as "QPCM", channels, sample rate
// (both int32) and interleaved float32 frames. A file the browser could not
// decode has no such copy and is refused as not a sound.
#include "core/SoundReader.h"

#include "core/Assets.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qel {

namespace {

constexpr const char* kDecodedRoot = "/qel-decoded";
constexpr char kMagic[4] = {'Q', 'P', 'C', 'M'};
constexpr std::streamoff kHeaderSize = 12;

} // namespace

struct SoundReader::Source
{
    std::ifstream in;
};

void SoundReader::SourceDeleter::operator()(Source* s) const { delete s; }

bool SoundReader::Open(const std::string& path)
{
    source.reset();
    error.clear();
    failure = SoundOpenFailure::None;
    if (path.empty() || path.find('\0') != std::string::npos || !IsRegularFile(path))
        return Fail(SoundOpenFailure::NotFound);
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec) return Fail(SoundOpenFailure::NotFound);
    std::unique_ptr<Source, SourceDeleter> opened(new Source);
    opened->in.open(kDecodedRoot + absolute.string(), std::ios::binary);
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

} // namespace qel
