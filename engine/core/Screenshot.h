// PNG screenshots of the default framebuffer.
#pragma once

#include <string>

namespace qel {

// Reads the back buffer of the default framebuffer (width x height pixels,
// both at least 1) and writes it top row first as an opaque RGBA PNG.
// Returns false when the file could not be written.
bool SaveBackBufferPng(const std::string& path, int width, int height);

} // namespace qel
