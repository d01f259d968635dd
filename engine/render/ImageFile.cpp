// Image headers and decodes through stb_image's callbacks, which let the
// reader see every byte the decoder asks for, past the file's end too.
#include "render/ImageFile.h"

#include "core/FileDescriptor.h"
#include "core/FileRead.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

// What the decoder reads. A read the decoder needs past the file's end
// marks the data as ending before the pixels do: stb_image would go on
// with zeros or with memory it never wrote.
class ImageStream
{
    static constexpr unsigned char kFillerByte = 0x81;


public:
    explicit ImageStream(const std::string& path) : m_File(OpenRegularFile(path))
    {
        struct stat st {};
        if (m_File.Get() >= 0 && ::fstat(m_File.Get(), &st) == 0) m_Size = st.st_size;
    }

    bool Opened() const { return m_File.Get() >= 0; }
    bool Overran() const { return m_Overran; }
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
        if (s.m_RefillBuffer == nullptr) s.m_RefillBuffer = data;
        const bool refill = data == s.m_RefillBuffer;
        if (s.m_Pos >= s.m_Size && refill) {
            // A format's probe stops at the first byte that differs from its
            // signature, within the shortest image file, so only a decoder
            // comes here. It is given bytes that move every loop of its on
            // (stb_image's own zeros keep a cut HDR's run decoder turning
            // for ever, 0xFF a JPEG's marker search) until it fails or ends.
            s.m_Overran = true;
            std::memset(data, kFillerByte, static_cast<std::size_t>(size));
            s.m_Pos += size;
            return size;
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
    std::int64_t m_Size = 0;
    std::int64_t m_Pos = 0;
    const char* m_RefillBuffer = nullptr;
    bool m_Overran = false;
};

std::uint32_t BigEndian32(const unsigned char* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// A PNG's size from its first chunk: stb_image refuses to read the header
// of one whose pixels it could not hold, which says nothing of its size.
ImageHeader PngHeader(const std::string& path)
{
    constexpr unsigned char kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    constexpr std::size_t kSizeEnd = sizeof kStart + 8;
    unsigned char head[kSizeEnd] = {};
    const FileDescriptor file(OpenRegularFile(path));
    ImageHeader header;
    if (file.Get() < 0 || ::pread(file.Get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
        std::memcmp(head, kStart, sizeof kStart) != 0)
        return header;
    const std::uint32_t width = BigEndian32(head + 16);
    const std::uint32_t height = BigEndian32(head + 20);
    constexpr std::uint32_t kMaxPngSide = 0x7FFFFFFF;
    if (width == 0 || height == 0 || width > kMaxPngSide || height > kMaxPngSide) return header;
    return {true, static_cast<int>(width), static_cast<int>(height)};
}

} // namespace

void FreeImage::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }

ImageHeader ReadImageHeader(const std::string& path)
{
    ImageStream stream(path);
    ImageHeader header;
    int channels = 0;
    if (stream.Opened() &&
        stbi_info_from_callbacks(ImageStream::Callbacks(), &stream, &header.width, &header.height, &channels) != 0 &&
        header.width > 0 && header.height > 0) {
        header.recognised = true;
        return header;
    }
    return PngHeader(path);
}

std::string ImageHeaderProblem(const ImageHeader& header, int maxSize)
{
    if (!header.recognised) return "is not an image Qel can read (use PNG, JPG, TGA or BMP).";
    if (header.width <= maxSize && header.height <= maxSize) return {};
    return "is " + std::to_string(header.width) + "x" + std::to_string(header.height) + " pixels, larger than the " +
           std::to_string(maxSize) + "x" + std::to_string(maxSize) + " Qel can draw.";
}

DecodedImage DecodeImage(const std::string& path, int channels, bool flipped, int maxSize)
{
    DecodedImage image;
    image.problem = ImageHeaderProblem(ReadImageHeader(path), maxSize);
    if (!image.problem.empty()) return image;
    ImageStream stream(path);
    int inFile = 0;
    stbi_set_flip_vertically_on_load_thread(flipped ? 1 : 0);
    image.pixels.reset(
        stbi_load_from_callbacks(ImageStream::Callbacks(), &stream, &image.width, &image.height, &inFile, channels));
    if (!image.pixels || stream.Overran()) {
        image.pixels.reset();
        image.problem = "is a damaged image: its pixels cannot be read.";
    } else if (image.width > maxSize || image.height > maxSize) {
        // A header read another way than the decoder's.
        image.pixels.reset();
        image.problem = ImageHeaderProblem({true, image.width, image.height}, maxSize);
    }
    return image;
}

} // namespace qel
