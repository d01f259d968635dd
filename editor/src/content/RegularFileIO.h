// The file access the model loader gets: it opens regular files only, so a
// pipe, a folder or a device that a model names (its material file, say) is
// a missing file rather than a read that blocks or never ends.
#pragma once

#include <assimp/DefaultIOSystem.h>

namespace qel {

class RegularFileIOSystem : public Assimp::DefaultIOSystem
{
public:
    bool Exists(const char* path) const override;
    // Read modes only; null for anything but a regular file.
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;
};

} // namespace qel
