// Decoding a texture file away from the GL thread, as a level open reads
// it: an image larger than an ordinary texture is decoded in a child of its
// own, which a stop kills at once (the decoder has no way to be stopped
// while it inflates) and whose decoder's working memory is its own; the
// pixels come back through shared memory. Smaller images are decoded here.
#pragma once

#include "render/ImageFile.h"

#include <atomic>
#include <string>

namespace qel {

// Texture::DecodeFile of path with the same problems, ended soon once stop
// (may be null) turns true; then the image has no pixels. Any thread.
DecodedImage DecodeTextureFile(const std::string& path, int maxSize, const std::atomic<bool>* stop);

} // namespace qel
