// Regular-file-only access for the model loader, over the loader's own
// stream class.
#include "content/RegularFileIO.h"

#include "core/Assets.h"
#include "core/FileRead.h"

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

bool RegularFileIOSystem::Exists(const char* path) const { return IsRegularFile(path); }

Assimp::IOStream* RegularFileIOSystem::Open(const char* path, const char* mode)
{
    if (mode == nullptr || mode[0] != 'r' || std::strchr(mode, '+') != nullptr) return nullptr;
    const int fd = OpenRegularFile(path);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return new RegularFileStream(file, path);
}

} // namespace qel
