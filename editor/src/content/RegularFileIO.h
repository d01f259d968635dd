// The file access the model loader gets: it opens regular files only, so a
// pipe, a folder or a device that a model names (its material file, say) is
// a missing file rather than a read that blocks or never ends. Confined to
// a model, it also keeps the loader inside that model's folder.
#pragma once

#include <assimp/DefaultIOSystem.h>

#include <filesystem>
#include <string>

namespace qel {

class RegularFileIOSystem : public Assimp::DefaultIOSystem
{
public:
    RegularFileIOSystem() = default;
    // Besides model itself, only files inside its folder (links and ".."
    // resolved) count as there: a model reads only files it was shipped with.
    explicit RegularFileIOSystem(const std::string& model);

    bool Exists(const char* path) const override;
    // Read modes only; null for anything but a regular file.
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;

    // A file outside the model's folder was asked for and counted missing.
    bool RefusedOutside() const { return m_RefusedOutside; }

private:
    bool Allowed(const char* path) const;

    std::string m_Model;  // empty: not confined
    std::filesystem::path m_RealFolder;
    mutable bool m_RefusedOutside = false;
};

} // namespace qel
