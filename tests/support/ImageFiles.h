// Image files of every format the decoder reads, written byte by byte:
// whole small images, and bare headers that claim any size with no pixels
// behind them.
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

// A side x side RGB PNG of black, a few megabytes of fixed-code deflate
// that inflates to side x (3 x side + 1) bytes: a decode at the engine's
// size limit without a test spending minutes to compress it.
std::string BlackPng(int side);

} // namespace qel::test
