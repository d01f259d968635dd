// The project asset root and the texture and model caches.
#include "world/AssetCache.h"

#include "core/Log.h"
#include "services/Audio.h"
#include "world/MeshFile.h"
#include "world/TextureFileRead.h"

#include <filesystem>
#include <map>
#include <new>
#include <vector>

namespace qel {

namespace {

// An entry with a null object and a real time remembers an invalid file; one at kMissingFileTime
// remembers a missing file, so neither is read again until its time changes.
template <typename T>
struct CacheEntry
{
    int64_t fileTime = kMissingFileTime;
    std::unique_ptr<T> object;  // null: missing or invalid file
};

// Keyed by the path exactly as the caller gave it.
template <typename T>
using Cache = std::map<std::string, CacheEntry<T>>;

// Destroyed at exit in reverse order: textures, models, root.
std::string g_AssetRoot;
Cache<CachedMesh> g_MeshCache;
Cache<Texture> g_TextureCache;

template <typename T>
T* Store(CacheEntry<T>& entry, std::unique_ptr<T> object, int64_t fileTime);

// The lookup both caches share: one time query per call, and a load only when
// the time differs from the entry's (either way) and the file exists.
template <typename T, typename Load>
T* Lookup(Cache<T>& cache, const std::string& path, Load load)
{
    // An empty path is answered at once and adds no entry.
    if (path.empty()) return nullptr;
    const std::string resolved = ResolveAssetPath(path);
    const int64_t time = FileModTime(resolved);
    const auto found = cache.find(path);
    // A hit even when the object is null: a failed load is not retried while the file is
    // unchanged.
    if (found != cache.end() && found->second.fileTime == time) return found->second.object.get();

    // A missing file is not loaded, yet still stored under kMissingFileTime, so later lookups hit
    // while it stays missing.
    std::unique_ptr<T> loaded = time == kMissingFileTime ? nullptr : load(resolved);
    // Storing replaces the previous object, so pointers handed out before are no longer valid.
    return Store(found != cache.end() ? found->second : cache[path], std::move(loaded), time);
}

template <typename T>
T* Store(CacheEntry<T>& entry, std::unique_ptr<T> object, int64_t fileTime)
{
    entry.fileTime = fileTime;
    entry.object = std::move(object);
    return entry.object.get();
}

template <typename T>
bool IsCurrent(const Cache<T>& cache, const std::string& path)
{
    const auto found = cache.find(path);
    // An absent entry is never current; an entry stored for a missing file is current while the
    // file is still missing.
    return found != cache.end() && found->second.fileTime == FileModTime(ResolveAssetPath(path));
}

std::unique_ptr<CachedMesh> UploadModel(const ModelFileData& data)
{
    // A model with no indices counts as invalid, and UploadOrWarn warns for it.
    if (data.mesh.indices.empty()) return nullptr;
    auto model = std::make_unique<CachedMesh>();
    model->mesh = std::make_unique<Mesh>(data.mesh);
    model->texture = data.texture;
    // Static models keep no skin; AttachModelSkin returns early for them.
    AttachModelSkin(*model, data.skin);
    return model;
}

// False for an invalid model; data then holds what was read.
bool ReadModelData(const std::string& resolved, ModelFileData& data, const MeshReadProgress& progress = {})
{
    try {
        return ReadMeshFile(resolved, data.mesh.vertices, data.mesh.indices, data.texture, progress, &data.skin);
    } catch (const std::bad_alloc&) {
        // A model too big for memory counts as invalid; the draw pass goes on.
        return false;
    }
}

std::unique_ptr<CachedMesh> UploadOrWarn(bool valid, const ModelFileData& data, const std::string& path)
{
    try {
        if (valid) {
            // A null upload falls through to the warning too, as does an invalid read.
            if (std::unique_ptr<CachedMesh> model = UploadModel(data)) return model;
        }
    } catch (const std::bad_alloc&) {
        // As for the read.
    }
    // Once per file version, since Lookup caches the null result until the file's time changes.
    LogWarn("Could not load model {}", path);
    return nullptr;
}

std::unique_ptr<CachedMesh> LoadModel(const std::string& resolved, const std::string& path)
{
    ModelFileData data;
    // The path as the level names it goes into the warning; the resolved one is what is read.
    const bool valid = ReadModelData(resolved, data);
    return UploadOrWarn(valid, data, path);
}

constexpr TextureOptions kAssetTextureOptions{false, true, true};

} // namespace

void SetAssetRoot(const std::string& root)
{
    // Entries are keyed by unresolved paths, so a new root would otherwise serve another project's
    // files under the same keys.
    if (root != g_AssetRoot) {
        ClearAssetCaches();
        g_AssetRoot = root;
    }
    Audio::SetProjectFolder(root);
}

const std::string& AssetRoot() { return g_AssetRoot; }

std::string ResolveAssetPath(const std::string& path) { return ResolveAssetPathIn(g_AssetRoot, path); }

std::string ResolveAssetPathIn(const std::string& root, const std::string& path)
{
    const std::filesystem::path p(path);
    if (p.is_absolute()) return path;
    // An empty root leaves a relative path relative, so it resolves against the working folder.
    return (std::filesystem::path(root) / p).string();
}

int64_t FileModTime(const std::string& path)
{
    // The file-system calls would stop at a NUL and query another file.
    if (path.find('\0') != std::string::npos) return kMissingFileTime;
    std::error_code ec;
    // The error_code overload reports failure instead of throwing, which keeps FileModTime from
    // throwing.
    const auto time = std::filesystem::last_write_time(path, ec);
    return ec ? kMissingFileTime : static_cast<int64_t>(time.time_since_epoch().count());
}

Texture* GetTexture(const std::string& path)
{
    return Lookup(g_TextureCache, path, [](const std::string& resolved) {
        return Texture::LoadFile(resolved, kAssetTextureOptions);
    });
}

CachedMesh* GetMesh(const std::string& path)
{
    // path is captured by reference for LoadModel's warning.
    return Lookup(g_MeshCache, path, [&](const std::string& resolved) { return LoadModel(resolved, path); });
}

void AttachModelSkin(CachedMesh& model, const ModelSkin& skin)
{
    if (!skin.Skinned()) return;
    model.skin = skin;
    model.mesh->AttachSkin(skin.vertices);
}

CachedMesh* AdoptMesh(const std::string& path, std::unique_ptr<CachedMesh> model)
{
    // The entry takes the file's time now; a null model is cached as a failed load.
    return Store(g_MeshCache[path], std::move(model), FileModTime(ResolveAssetPath(path)));
}

ReadModelFile ReadModelForCache(const std::string& resolved, const std::function<bool()>& stop)
{
    ReadModelFile read;
    // The time is taken before the read, so a change during the read makes the next lookup load
    // the file again.
    read.fileTime = FileModTime(resolved);
    if (read.fileTime == kMissingFileTime) return read;
    // The progress callback answers true to go on, so stop's answer is negated.
    read.valid = ReadModelData(resolved, read.data, [&](float) { return !stop(); });
    return read;
}

std::unique_ptr<CachedMesh> UploadReadModel(const std::string& path, const ReadModelFile& read)
{
    // A missing file gives null without a warning, as in Lookup.
    if (read.fileTime == kMissingFileTime) return nullptr;
    return UploadOrWarn(read.valid, read.data, path);
}

ReadTextureFile ReadTextureForCache(const std::string& resolved, int maxSize, const std::atomic<bool>* stop)
{
    ReadTextureFile read;
    read.resolved = resolved;
    read.fileTime = FileModTime(resolved);
    if (read.fileTime == kMissingFileTime) return read;
    try {
        read.image = DecodeTextureFile(resolved, maxSize, stop);
        // Mips are built only when the decode produced pixels and the asset options ask for
        // mipmaps.
        if (read.image.pixels && kAssetTextureOptions.mipmaps)
            read.mips = BuildMipChain(read.image.width, read.image.height, read.image.pixels.get(), stop);
    } catch (const std::bad_alloc&) {
        // The level opens without it, as without a damaged one.
        read.image.pixels.reset();
        // Only the header is read again, for the size that the out-of-memory error line reports.
        const ImageHeader header = ReadImageHeader(resolved);
        read.image = NotEnoughMemory(resolved, header.width, header.height);
    }
    return read;
}

std::unique_ptr<Texture> UploadReadTexture(const ReadTextureFile& read)
{
    if (read.fileTime == kMissingFileTime) return nullptr;
    return Texture::FromDecoded(read.resolved, read.image, kAssetTextureOptions, &read.mips);
}

void AdoptMesh(const std::string& path, std::unique_ptr<CachedMesh> model, int64_t fileTime)
{
    Store(g_MeshCache[path], std::move(model), fileTime);
}

void AdoptTexture(const std::string& path, std::unique_ptr<Texture> texture, int64_t fileTime)
{
    Store(g_TextureCache[path], std::move(texture), fileTime);
}

bool MeshIsCurrent(const std::string& path) { return IsCurrent(g_MeshCache, path); }

bool TextureIsCurrent(const std::string& path) { return IsCurrent(g_TextureCache, path); }

void ClearAssetCaches()
{
    // Both caches hold GPU objects, so this needs the GL context.
    g_MeshCache.clear();
    g_TextureCache.clear();
}

} // namespace qel
