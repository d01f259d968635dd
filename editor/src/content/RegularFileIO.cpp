// Regular-file-only access for the model loader, over the loader's own
// stream class, optionally confined to the model's folder.
#include "content/RegularFileIO.h"

#include "core/Assets.h"
#include "core/FileRead.h"
#include "world/ProjectFiles.h"

#include <assimp/DefaultIOStream.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace qel {

namespace {

// The loader's stream over a file opened here; it closes the file.
class RegularFileStream : public Assimp::DefaultIOStream
{
public:
    RegularFileStream(FILE* file, const std::string& path) : DefaultIOStream(file, path) {}
};

} // namespace

RegularFileIOSystem::RegularFileIOSystem(const std::string& model)
    : m_Model(model), m_RealFolder(CanonicalPath(std::filesystem::path(model).parent_path()))
{
}

bool RegularFileIOSystem::Exists(const char* path) const { return Allowed(path) && IsRegularFile(path); }

Assimp::IOStream* RegularFileIOSystem::Open(const char* path, const char* mode)
{
    if (mode == nullptr || mode[0] != 'r' || std::strchr(mode, '+') != nullptr || !Allowed(path)) return nullptr;
    const int fd = OpenRegularFile(path);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return new RegularFileStream(file, path);
}

// Resolving the path touches no file's contents, so one outside is never opened.
bool RegularFileIOSystem::Allowed(const char* path) const
{
    if (m_Model.empty() || m_Model == path || IsWithinFolder(CanonicalPath(path), m_RealFolder)) return true;
    m_RefusedOutside = true;
    return false;
}

} // namespace qel
