// Image headers and decodes through stb_image's callbacks, which let the
// reader see every byte the decoder asks for, past the file's end too.
#include "render/ImageFile.h"

#include "core/FileDescriptor.h"
#include "core/FileRead.h"
#include "core/ImageFormats.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

// What the decoder reads. A read the decoder needs past the file's end
// marks the data as ending before the pixels do: stb_image would go on
// with zeros or with memory it never wrote.
class ImageStream
{
    // Past the end, a refill is given bytes that move the loops zeros would
    // keep turning (a cut HDR's run decoder: a count of 0 copies nothing),
    // until the filler allowed runs out; then the stream ends and stb_image
    // reads its own zeros, which end every loop this filler keeps turning
    // (a GIF's sub-blocks, an HDR header's lines, a JPEG's marker search).
    static constexpr unsigned char kFillerByte = 0x81;
    // Enough for the longest run a decoder finishes on filler before its
    // next check fails: the rest of an HDR scanline at the size limit, 4
    // values a pixel, each a run of one in 2 bytes.
    static constexpr std::int64_t kMaxFillerBytes = std::int64_t{4} * 2 * kMaxImageSize + 4096;

public:
    ImageStream(const std::string& path, const std::atomic<bool>* stop = nullptr)
        : m_File(OpenRegularFile(path)), m_Stop(stop)
    {
        struct stat st {};
        if (m_File.Get() >= 0 && ::fstat(m_File.Get(), &st) == 0) m_Size = st.st_size;
    }

    bool Opened() const { return m_File.Get() >= 0; }
    bool Overran() const { return m_Overran; }
    std::int64_t Size() const { return m_Size; }
    // All size bytes at offset, outside what the decoder reads.
    bool ReadAt(std::int64_t offset, unsigned char* data, std::size_t size) const
    {
        return ::pread(m_File.Get(), data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
    }
    static const stbi_io_callbacks* Callbacks()
    {
        static const stbi_io_callbacks callbacks{Read, Skip, AtEnd};
        return &callbacks;
    }

private:
    // The decoder's own buffer is refilled through its first read's
    // pointer; any other read is of a run of bytes the decoder needs whole.
    static int Read(void* user, char* data, int size)
    {
        auto& s = *static_cast<ImageStream*>(user);
        // A stop cuts the file where the decoder is.
        if (s.m_Stop != nullptr && s.m_Stop->load(std::memory_order_relaxed)) s.m_Size = std::min(s.m_Size, s.m_Pos);
        if (s.m_RefillBuffer == nullptr) s.m_RefillBuffer = data;
        const bool refill = data == s.m_RefillBuffer;
        if (s.m_Pos >= s.m_Size && refill) {
            s.m_Overran = true;
            const int filler = static_cast<int>(std::min<std::int64_t>(size, s.m_FillerLeft));
            std::memset(data, kFillerByte, static_cast<std::size_t>(filler));
            s.m_FillerLeft -= filler;
            s.m_Pos += filler;
            return filler;
        }
        const std::int64_t left = std::max<std::int64_t>(s.m_Size - s.m_Pos, 0);
        if (!refill && left < size) s.m_Overran = true;
        const ssize_t got = ::pread(s.m_File.Get(), data, static_cast<std::size_t>(std::min<std::int64_t>(left, size)),
                                    static_cast<off_t>(s.m_Pos));
        if (got <= 0) {
            s.m_Pos = std::max(s.m_Pos, s.m_Size);  // a failed read ends the data here
            return 0;
        }
        s.m_Pos += got;
        return static_cast<int>(got);
    }

    static void Skip(void* user, int n)
    {
        auto& s = *static_cast<ImageStream*>(user);
        s.m_Pos = std::max<std::int64_t>(s.m_Pos + n, 0);
        if (s.m_Pos > s.m_Size) s.m_Overran = true;
    }

    static int AtEnd(void* user)
    {
        const auto& s = *static_cast<const ImageStream*>(user);
        return s.m_Pos >= s.m_Size ? 1 : 0;
    }

    FileDescriptor m_File;
    const std::atomic<bool>* m_Stop;
    std::int64_t m_Size = 0;
    std::int64_t m_Pos = 0;
    std::int64_t m_FillerLeft = kMaxFillerBytes;
    const char* m_RefillBuffer = nullptr;
    bool m_Overran = false;
};

// The most pixels one byte gives in each format stb_image reads, told by
// its first two bytes: what the format's strongest compression reaches on
// an image of one colour, rounded up.
struct FormatBound
{
    unsigned char first;
    unsigned char second;
    std::uint64_t pixelsPerByte;
};
constexpr FormatBound kFormatBounds[] = {
    {0x89, 'P', 8 * 1032},  // PNG: deflate's 258 bytes from 2 bits, 8 one-bit pixels a byte
    {0xFF, 0xD8, 2048},     // JPEG: a bit at least for each 8x8 block, one of 256 pixels at most when subsampled
    {0xFF, 0xFF, 2048},     // the same after fill bytes
    {'G', 'I', 4096},       // GIF: an LZW code of 12 bits for at most 4,096 pixels
    {'B', 'M', 8},          // BMP: uncompressed, a bit a pixel at least
    {'8', 'B', 64},         // PSD: a run of 128 from 2 bytes
    {0x53, 0x80, 16384},    // PIC: a run of at most 65,535 from 4 bytes
    {'P', '5', 1},          // PGM: a byte a pixel at least
    {'P', '6', 1},          // PPM
    {'#', '?', 16},         // HDR: 4 values a pixel, each a run of 127 from 2 bytes
};
// TGA, the format without a signature, tells its kind in its third byte.
constexpr unsigned char kFirstRunLengthTga = 9;
constexpr std::uint64_t kRunLengthTgaPixelsPerByte = 64;  // a run of 128 from 2 bytes
constexpr std::uint64_t kRawTgaPixelsPerByte = 1;
constexpr unsigned char kLastColourMapType = 1;  // a TGA's second byte

std::uint64_t MostPixels(const ImageStream& stream)
{
    std::uint64_t perByte = kFormatBounds[0].pixelsPerByte;  // the most of all, for a file not told apart
    unsigned char lead[3] = {};
    if (!stream.ReadAt(0, lead, sizeof lead)) return std::numeric_limits<std::uint64_t>::max();
    if (lead[1] <= kLastColourMapType)
        perByte = lead[2] >= kFirstRunLengthTga ? kRunLengthTgaPixelsPerByte : kRawTgaPixelsPerByte;
    for (const FormatBound& bound : kFormatBounds)
        if (lead[0] == bound.first && lead[1] == bound.second) perByte = bound.pixelsPerByte;
    const auto bytes = static_cast<std::uint64_t>(stream.Size());
    if (bytes > std::numeric_limits<std::uint64_t>::max() / perByte) return std::numeric_limits<std::uint64_t>::max();
    return bytes * perByte;
}

std::uint32_t BigEndian32(const unsigned char* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// A PNG's size from its first chunk: stb_image refuses to read the header
// of one whose pixels it could not hold, which says nothing of its size.
ImageHeader PngHeader(const ImageStream& stream)
{
    constexpr unsigned char kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    constexpr std::size_t kSizeEnd = sizeof kStart + 8;
    unsigned char head[kSizeEnd] = {};
    ImageHeader header;
    if (!stream.Opened() || !stream.ReadAt(0, head, sizeof head) || std::memcmp(head, kStart, sizeof kStart) != 0)
        return header;
    const std::uint32_t width = BigEndian32(head + 16);
    const std::uint32_t height = BigEndian32(head + 20);
    constexpr std::uint32_t kMaxPngSide = 0x7FFFFFFF;
    if (width == 0 || height == 0 || width > kMaxPngSide || height > kMaxPngSide) return header;
    header.recognised = true;
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    return header;
}

} // namespace

void FreeImage::operator()(unsigned char* pixels) const
{
    if (mappedBytes > 0) ::munmap(pixels, mappedBytes);
    else stbi_image_free(pixels);
}

DecodedImage NotEnoughMemory(const std::string& path, int width, int height)
{
    DecodedImage image;
    image.outOfMemory = true;
    image.width = width;
    image.height = height;
    image.problem = "not enough memory to read " + std::filesystem::u8path(path).filename().u8string() + " (" +
                    std::to_string(width) + " x " + std::to_string(height) + ")";
    return image;
}

ImageHeader ReadImageHeader(const std::string& path)
{
    ImageStream stream(path);
    ImageHeader header;
    int channels = 0;
    header.recognised = stream.Opened() &&
        stbi_info_from_callbacks(ImageStream::Callbacks(), &stream, &header.width, &header.height, &channels) != 0 &&
        header.width > 0 && header.height > 0;
    if (!header.recognised) header = PngHeader(stream);
    if (header.recognised) {
        header.fileBytes = static_cast<std::uint64_t>(stream.Size());
        header.mostPixels = MostPixels(stream);
    }
    return header;
}

std::string ImageHeaderProblem(const ImageHeader& header, int maxSize)
{
    if (!header.recognised) return "is not an image Qel can read (use " + ImageFormatLabels(", ", " or ") + ").";
    const std::string width = std::to_string(header.width);
    const std::string height = std::to_string(header.height);
    if (header.width > maxSize || header.height > maxSize)
        return "is " + width + "x" + height + " pixels, larger than the " + std::to_string(maxSize) + "x" +
               std::to_string(maxSize) + " Qel can draw.";
    if (std::uint64_t{static_cast<unsigned>(header.width)} * static_cast<unsigned>(header.height) > header.mostPixels)
        return "is a damaged image: " + width + " x " + height + " pixels cannot come from " +
               std::to_string(header.fileBytes) + " bytes.";
    return {};
}

DecodedImage DecodeImage(const std::string& path, int channels, bool flipped, int maxSize,
                         const std::atomic<bool>* stop)
{
    DecodedImage image;
    const ImageHeader header = ReadImageHeader(path);
    image.problem = ImageHeaderProblem(header, maxSize);
    if (!image.problem.empty()) return image;
    ImageStream stream(path, stop);
    int inFile = 0;
    stbi_set_flip_vertically_on_load_thread(flipped ? 1 : 0);
    image.pixels.reset(
        stbi_load_from_callbacks(ImageStream::Callbacks(), &stream, &image.width, &image.height, &inFile, channels));
    // The decoder's short reason for a failed allocation.
    constexpr std::string_view kDecoderOutOfMemory = "outofmem";
    if (!image.pixels && stbi_failure_reason() != nullptr && stbi_failure_reason() == kDecoderOutOfMemory) {
        image = NotEnoughMemory(path, header.width, header.height);
    } else if (!image.pixels || stream.Overran()) {
        image.pixels.reset();
        image.problem = "is a damaged image: its pixels cannot be read.";
    } else if (image.width > maxSize || image.height > maxSize) {
        // A header read another way than the decoder's.
        image.pixels.reset();
        ImageHeader decoded;
        decoded.recognised = true;
        decoded.width = image.width;
        decoded.height = image.height;
        image.problem = ImageHeaderProblem(decoded, maxSize);
    }
    return image;
}

} // namespace qel
