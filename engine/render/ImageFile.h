// Image files as the engine reads them: the header's size, checked before any
// pixel is decoded, and a decode that refuses a file whose data ends before
// its pixels do (the decoder would fill the rest in itself). The size limit
// bounds what any decode may take: RGBA8 at the limit is 1 GiB.
#pragma once

#include <cstdint>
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
};

ImageHeader ReadImageHeader(const std::string& path);

// Empty when the header is recognised and within maxSize on both sides;
// otherwise why not, as words after the file's name: "is not an image ..."
// or "is WxH pixels, larger than the SxS Qel can draw".
std::string ImageHeaderProblem(const ImageHeader& header, int maxSize = kMaxImageSize);

struct FreeImage
{
    void operator()(unsigned char* pixels) const;
};

// A decoded image, or why there is none (words after the file's name).
struct DecodedImage
{
    std::unique_ptr<unsigned char, FreeImage> pixels;
    int width = 0;
    int height = 0;
    std::string problem;
};

// Decodes the file with channels per pixel (1 to 4), after ImageHeaderProblem
// has found nothing; bottom row first when flipped. A file whose data ends
// before its pixels do is "a damaged image".
DecodedImage DecodeImage(const std::string& path, int channels, bool flipped, int maxSize = kMaxImageSize);

} // namespace qel
