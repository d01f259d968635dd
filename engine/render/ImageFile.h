// Image files as the engine reads them: the header's size, checked before any
// pixel is decoded against the engine's limit and against what the file's
// bytes can hold in its format, and a decode that refuses a file whose data
// ends before its pixels do (the decoder would fill the rest in itself). The
// size limit bounds what any decode may take: RGBA8 at the limit is 1 GiB;
// the bytes bound what a few of them can make it take.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace qel {

// The largest width and height the engine draws; GL drivers guarantee no
// more, and decoding more would take gigabytes for a few bytes of header.
constexpr int kMaxImageSize = 16384;

// What a file's header says, read without decoding a pixel.
struct ImageHeader
{
    bool recognised = false;  // a format the decoder reads
    int width = 0;
    int height = 0;
    std::uint64_t fileBytes = 0;
    // The most pixels fileBytes can give in the file's format, at its
    // strongest compression.
    std::uint64_t mostPixels = std::numeric_limits<std::uint64_t>::max();
};

ImageHeader ReadImageHeader(const std::string& path);

// Empty when the header is recognised, within maxSize on both sides and
// within what the file can hold; otherwise why not, as words after the
// file's name: "is not an image ...", "is WxH pixels, larger than the SxS
// Qel can draw." or "is a damaged image: W x H pixels cannot come from N
// bytes.".
std::string ImageHeaderProblem(const ImageHeader& header, int maxSize = kMaxImageSize);

// Frees the decoder's pixels, or unmaps pixels mapped from shared memory
// (mappedBytes of them).
struct FreeImage
{
    std::size_t mappedBytes = 0;
    void operator()(unsigned char* pixels) const;
};

// A decoded image, or why there is none (words after the file's name, or
// NotEnoughMemory's).
struct DecodedImage
{
    std::unique_ptr<unsigned char, FreeImage> pixels;
    int width = 0;
    int height = 0;
    std::string problem;
    bool outOfMemory = false;
};

// No pixels for want of memory: the problem "not enough memory to read NAME
// (W x H)", NAME the file's name, with W and H in width and height.
DecodedImage NotEnoughMemory(const std::string& path, int width, int height);

// Decodes the file with channels per pixel (1 to 4), after ImageHeaderProblem
// has found nothing; bottom row first when flipped. A file whose data ends
// before its pixels do is "a damaged image"; one whose pixels do not fit in
// memory is told as such (outOfMemory). The decode takes no longer than
// one of an honest image of the header's size; once stop turns true it reads
// no more of the file and soon ends, as with one cut there.
DecodedImage DecodeImage(const std::string& path, int channels, bool flipped, int maxSize = kMaxImageSize,
                         const std::atomic<bool>* stop = nullptr);

} // namespace qel
