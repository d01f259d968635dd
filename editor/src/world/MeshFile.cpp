// Reading and writing ".qelmesh" model files.
#include "world/MeshFile.h"

#include "core/FileDescriptor.h"
#include "world/AtomicFile.h"
#include "world/SkinBlock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the file stores the arrays as they lie in memory");

// The header holds the magic at byte 0, then version, vertex count and index count as 32-bit
// values at 4, 8 and 12; version 2 adds the skin block's size at 16.
constexpr char kMagic[4] = {'Q', 'E', 'L', 'M'};
constexpr uint32_t kStaticVersion = 1;
constexpr uint32_t kSkinnedVersion = 2;
constexpr std::size_t kHeaderSize = 16;
// A skinned model's header adds the skin block's size.
constexpr std::size_t kSkinnedHeaderSize = 20;
constexpr std::size_t kLengthSize = 4;
// Largest texture path length read or written; a longer stored length fails the read.
constexpr uint32_t kMaxTextureLength = 4096;

struct FileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadBytes(std::FILE* f, void* data, std::size_t size)
{
    // A zero size reads nothing and succeeds, so empty arrays and an absent skin need no valid
    // data pointer.
    return size == 0 || std::fread(data, 1, size, f) == size;
}

// memcpy stores the value in native order, little-endian by the assert above, at any alignment.
void StoreU32(unsigned char* out, uint32_t value) { std::memcpy(out, &value, sizeof value); }

uint32_t LoadU32(const unsigned char* in)
{
    uint32_t value = 0;
    std::memcpy(&value, in, sizeof value);
    return value;
}

// What the header says; the skin block's size is 0 in a static model's.
struct MeshHeader
{
    uint32_t version = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t skinBytes = 0;

    std::size_t Size() const { return version == kSkinnedVersion ? kSkinnedHeaderSize : kHeaderSize; }
    // Where the texture path's length lies: after the header, both arrays and the skin.
    std::size_t TextureLengthOffset() const
    {
        // Counts widen to size_t before multiplying. Example: version 1, 0 vertices, 0 indices and
        // no skin give 16, so the length lies at bytes 16 to 19.
        return Size() + std::size_t{vertexCount} * sizeof(MeshVertex) + std::size_t{indexCount} * sizeof(uint32_t) +
               skinBytes;
    }
};

// The header of either version from the file's first bytes; false for
// anything else.
bool ParseHeader(const unsigned char* bytes, std::size_t size, MeshHeader& header)
{
    // Fewer than 16 bytes or a wrong magic fail.
    if (size < kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
    header.version = LoadU32(bytes + 4);
    header.vertexCount = LoadU32(bytes + 8);
    header.indexCount = LoadU32(bytes + 12);
    // A version-2 header cut short of 20 bytes falls through and fails, as its version is not 1.
    if (header.version == kSkinnedVersion && size >= kSkinnedHeaderSize) {
        header.skinBytes = LoadU32(bytes + 16);
        return true;
    }
    return header.version == kStaticVersion;
}

template <typename T>
std::string_view BytesOf(const std::vector<T>& items)
{
    return {reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T)};
}

} // namespace

bool WriteMeshFile(const std::string& path, const std::vector<MeshVertex>& vertices,
                   const std::vector<uint32_t>& indices, const std::string& texture, Durability durability,
                   const ModelSkin* skin)
{
    constexpr std::size_t kMaxCount = std::numeric_limits<uint32_t>::max();
    if (vertices.size() > kMaxCount || indices.size() > kMaxCount || texture.size() > kMaxCount) return false;
    // A skin whose Skinned() is false writes a version-1 file with no skin block.
    const bool skinned = skin != nullptr && skin->Skinned();
    if (skinned && skin->vertices.size() != vertices.size()) return false;
    const std::string skinBytes = skinned ? EncodeSkin(*skin) : std::string();
    if (skinBytes.size() > kMaxCount) return false;

    const std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);

    unsigned char header[kSkinnedHeaderSize];
    std::memcpy(header, kMagic, sizeof kMagic);
    StoreU32(header + 4, skinned ? kSkinnedVersion : kStaticVersion);
    StoreU32(header + 8, static_cast<uint32_t>(vertices.size()));
    StoreU32(header + 12, static_cast<uint32_t>(indices.size()));
    // Filled for both versions, but a static model writes only the first 16 bytes.
    StoreU32(header + 16, static_cast<uint32_t>(skinBytes.size()));
    unsigned char length[kLengthSize];
    StoreU32(length, static_cast<uint32_t>(texture.size()));

    // A failed write never leaves a truncated model where a good one was.
    return WriteFileAtomically(path,
                               {{reinterpret_cast<const char*>(header), skinned ? kSkinnedHeaderSize : kHeaderSize},
                                BytesOf(vertices),
                                BytesOf(indices),
                                skinBytes,
                                {reinterpret_cast<const char*>(length), kLengthSize},
                                texture},
                               durability);
}

namespace {

// Reads count items into list piece by piece, so memory is touched (and
// the progress told) as the read goes rather than all at once first.
template <typename T>
bool ReadPieces(std::FILE* f, std::vector<T>& list, std::size_t count, std::size_t& done, std::size_t total,
                const MeshReadProgress& progress)
{
    constexpr std::size_t kItemsPerPiece = kMeshReadPiece / sizeof(T);
    list.clear();
    list.reserve(count);
    while (list.size() < count) {
        const std::size_t at = list.size();
        const std::size_t n = std::min(kItemsPerPiece, count - at);
        list.resize(at + n);
        // Growing one piece at a time inside the reserved room reads straight into the vector
        // without reallocating.
        if (!ReadBytes(f, list.data() + at, n * sizeof(T))) return false;
        done += n * sizeof(T);
        // Progress gets the bytes read over the total of both arrays; a false return cancels the
        // read.
        if (progress && !progress(static_cast<float>(static_cast<double>(done) / static_cast<double>(total))))
            return false;
    }
    return true;
}

} // namespace

bool ReadMeshFile(const std::string& path, std::vector<MeshVertex>& vertices, std::vector<uint32_t>& indices,
                  std::string& texture, const MeshReadProgress& progress, ModelSkin* skin)
{
    // Checked before opening: a directory opens without error on Linux, and
    // a FIFO would block.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    std::FILE* f = file.get();

    unsigned char bytes[kSkinnedHeaderSize];
    MeshHeader header;
    // The read's byte count is passed on, so a file shorter than 16 bytes fails in ParseHeader.
    // The seek goes back to the header's end, since the 20 bytes read take up to 4 bytes past a
    // static model's header.
    if (!ParseHeader(bytes, std::fread(bytes, 1, kSkinnedHeaderSize, f), header) ||
        std::fseek(f, static_cast<long>(header.Size()), SEEK_SET) != 0)
        return false;
    const uint32_t vertexCount = header.vertexCount;
    const uint32_t indexCount = header.indexCount;
    // Counts above the caps are refused before any size is computed from them.
    if (vertexCount > kMaxMeshVertices || indexCount > kMaxMeshIndices) return false;

    // The counts must be backed by the file before memory is taken for them.
    const std::size_t vertexBytes = std::size_t{vertexCount} * sizeof(MeshVertex);
    const std::size_t indexBytes = std::size_t{indexCount} * sizeof(uint32_t);
    // A header claiming many vertices in a small file fails here, before memory is reserved: the
    // file must reach at least the end of the length field.
    if (static_cast<std::size_t>(st.st_size) < header.TextureLengthOffset() + kLengthSize) return false;

    std::size_t done = 0;
    // At least 1, so the progress fraction never divides by zero when both arrays are empty.
    const std::size_t total = std::max<std::size_t>(vertexBytes + indexBytes, 1);
    ModelSkin unused;
    ModelSkin& readSkin = skin != nullptr ? *skin : unused;
    // Reset first, so a static file leaves the skin empty.
    readSkin = ModelSkin();
    std::string skinBytes(header.skinBytes, '\0');
    unsigned char length[kLengthSize];
    if (!ReadPieces(f, vertices, vertexCount, done, total, progress) ||
        !ReadPieces(f, indices, indexCount, done, total, progress) ||
        !ReadBytes(f, skinBytes.data(), skinBytes.size()) ||
        (header.version == kSkinnedVersion && !DecodeSkin(skinBytes, vertexCount, readSkin)) ||
        !ReadBytes(f, length, kLengthSize))
        return false;
    const uint32_t textureLength = LoadU32(length);
    if (textureLength > kMaxTextureLength) return false;

    // A path cut short by the end of the file loads with zeros in place of
    // the missing bytes.
    texture.assign(textureLength, '\0');
    ReadBytes(f, texture.data(), textureLength);

    // Every index must name an existing vertex; the arrays are already filled even when this
    // returns false.
    return std::all_of(indices.begin(), indices.end(), [&](uint32_t i) { return i < vertexCount; });
}

bool ReplaceMeshFileTexture(const std::string& path, const std::string& texture)
{
    if (texture.size() > kMaxTextureLength) return false;
    // O_NOFOLLOW makes open fail when the path's last part is a symbolic link.
    const FileDescriptor file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    unsigned char bytes[kSkinnedHeaderSize];
    MeshHeader header;
    struct stat st {};
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const ssize_t got = ::pread(file.Get(), bytes, kSkinnedHeaderSize, 0);
    // pread from offset 0 leaves the file position alone; the byte count read goes to ParseHeader
    // as the size.
    if (got < 0 || !ParseHeader(bytes, static_cast<std::size_t>(got), header)) return false;
    const std::size_t offset = header.TextureLengthOffset();
    // The file must reach at least the end of the old length field.
    if (static_cast<std::size_t>(st.st_size) < offset + kLengthSize) return false;
    unsigned char length[kLengthSize];
    StoreU32(length, static_cast<uint32_t>(texture.size()));
    const auto at = static_cast<off_t>(offset);
    // Cuts the file at the length field, dropping the old length and path, then writes the new
    // length and path there; header, arrays and skin stay as they were.
    return ::ftruncate(file.Get(), at) == 0 &&
           ::pwrite(file.Get(), length, kLengthSize, at) == static_cast<ssize_t>(kLengthSize) &&
           ::pwrite(file.Get(), texture.data(), texture.size(), at + static_cast<off_t>(kLengthSize)) ==
               static_cast<ssize_t>(texture.size());
}

} // namespace qel
