// Image files of every format the decoder reads, written byte by byte:
// whole small images, images of one colour compressed as far as their
// format goes, bare headers that claim any size with no pixels behind
// them, and the few-byte files that once took the decoder for ever.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {

enum class ImageFormat { Png, Jpeg, Tga, Bmp, Psd, Hdr, Pnm, Gif };

struct ImageFormatName
{
    ImageFormat format;
    const char* extension;  // the file's, as the decoder does not care
};

// Every format, each with its usual extension.
const std::vector<ImageFormatName>& AllImageFormats();

// The format's header claiming width x height, and nothing after it.
std::string ImageHeaderClaiming(ImageFormat format, int width, int height);

// A whole width x height image in the format (a GIF is always 1x1).
std::string WholeImage(ImageFormat format, int width, int height);

// A width x height image of one colour, as small as the format can make
// it (a JPEG's blocks in 2 bits each, a PNG's deflate at 1,032 bytes for 2
// bits, runs of 128 pixels in a TGA, 127 values in an HDR, one bit a pixel
// in a BMP); empty for a format without such a writer here.
std::string FlatImage(ImageFormat format, int width, int height);

// A few bytes that once hung or swamped the decoder, and the words after
// the file's name that refuse them now.
struct HostileImage
{
    std::string name;  // with an extension the importer accepts
    std::string bytes;
    std::string reason;
};
const std::vector<HostileImage>& HostileImages();

// A side x side RGB PNG of black, a few megabytes of fixed-code deflate
// that inflates to side x (3 x side + 1) bytes: a decode at the engine's
// size limit without a test spending minutes to compress it.
std::string BlackPng(int side);

} // namespace qel::test
