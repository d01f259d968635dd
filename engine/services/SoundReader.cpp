// Sound files through libsndfile; the desktop has no streaming player of its own.
#include "services/SoundReader.h"

#include "core/Assets.h"

#include <sndfile.h>

#include <cstdio>

namespace qel {

struct SoundReader::Source
{
    SNDFILE* file = nullptr;
    ~Source()
    {
        if (file != nullptr) sf_close(file);
    }
};

namespace {

// The containers the service plays: WAV (with its extensible and 64-bit
// forms), FLAC and MP3.
bool IsPlayableContainer(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_MPEG: return true;
    default: return false;
    }
}

} // namespace

void SoundReader::SourceDeleter::operator()(Source* s) const { delete s; }

bool SoundReader::Open(const std::string& path)
{
    source.reset();
    error.clear();
    failure = SoundOpenFailure::None;
    // A NUL inside the name would open a different, shorter path.
    if (path.find('\0') != std::string::npos || !IsRegularFile(path)) return Fail(SoundOpenFailure::NotFound);
    SF_INFO info{};
    std::unique_ptr<Source, SourceDeleter> opened(new Source);
    opened->file = sf_open(path.c_str(), SFM_READ, &info);
    // Past the check above the file is there and regular: whatever the
    // decoders' own words (one tries any ".mp3" and then blames the file's
    // existence), only a system error is not about its content.
    if (opened->file == nullptr && sf_error(nullptr) == SF_ERR_SYSTEM) {
        std::string text = sf_strerror(nullptr);
        if (!text.empty() && text.back() == '.') text.pop_back();
        return Fail(SoundOpenFailure::System, std::move(text));
    }
    if (opened->file == nullptr || info.samplerate <= 0 || info.channels <= 0) return Fail(SoundOpenFailure::NotASound);
    if (!IsPlayableContainer(info.format)) return Fail(SoundOpenFailure::UnknownFormat);
    source = std::move(opened);
    channels = info.channels;
    sampleRate = info.samplerate;
    // libsndfile's answer for a length the header does not give.
    frameCount = info.frames == SF_COUNT_MAX ? kUnknownFrames : info.frames;
    return true;
}

std::int64_t SoundReader::Read(float* out, std::int64_t frames)
{
    if (!source) return 0;
    const sf_count_t got = sf_readf_float(source->file, out, frames);
    return got > 0 ? got : 0;
}

bool SoundReader::Rewind()
{
    return source && sf_seek(source->file, 0, SEEK_SET) >= 0;
}

MediaStream::~MediaStream() = default;

bool MediaStream::Start(const std::string&, unsigned int, bool, bool, float) { return false; }

bool MediaStream::Playing() const { return false; }

} // namespace qel
