// The project asset root and the texture and model caches.
#include "world/AssetCache.h"

#include "core/Audio.h"
#include "core/Log.h"
#include "world/MeshFile.h"

#include <filesystem>
#include <map>
#include <new>
#include <vector>

namespace qel {

namespace {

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

// The lookup both caches share: one time query per call, and a load only when
// the time differs from the entry's (either way) and the file exists.
template <typename T, typename Load>
T* Lookup(Cache<T>& cache, const std::string& path, Load load)
{
    if (path.empty()) return nullptr;
    const std::string resolved = ResolveAssetPath(path);
    const int64_t time = FileModTime(resolved);
    const auto found = cache.find(path);
    if (found != cache.end() && found->second.fileTime == time) return found->second.object.get();

    std::unique_ptr<T> loaded = time == kMissingFileTime ? nullptr : load(resolved);
    CacheEntry<T>& entry = found != cache.end() ? found->second : cache[path];
    entry.fileTime = time;
    entry.object = std::move(loaded);
    return entry.object.get();
}

std::unique_ptr<CachedMesh> UploadModel(const ModelFileData& data)
{
    if (data.mesh.indices.empty()) return nullptr;
    auto model = std::make_unique<CachedMesh>();
    model->mesh = std::make_unique<Mesh>(data.mesh);
    model->texture = data.texture;
    return model;
}

std::unique_ptr<CachedMesh> LoadModel(const std::string& resolved, const std::string& path)
{
    try {
        ModelFileData data;
        if (ReadMeshFile(resolved, data.mesh.vertices, data.mesh.indices, data.texture)) {
            if (std::unique_ptr<CachedMesh> model = UploadModel(data)) return model;
        }
    } catch (const std::bad_alloc&) {
        // A model too big for memory counts as invalid; the draw pass goes on.
    }
    LogWarn("Could not load model {}", path);
    return nullptr;
}

} // namespace

void SetAssetRoot(const std::string& root)
{
    if (root != g_AssetRoot) {
        ClearAssetCaches();
        g_AssetRoot = root;
    }
    Audio::SetProjectFolder(root);
}

const std::string& AssetRoot() { return g_AssetRoot; }

std::string ResolveAssetPath(const std::string& path)
{
    const std::filesystem::path p(path);
    if (p.is_absolute()) return path;
    return (std::filesystem::path(g_AssetRoot) / p).string();
}

int64_t FileModTime(const std::string& path)
{
    // The file-system calls would stop at a NUL and query another file.
    if (path.find('\0') != std::string::npos) return kMissingFileTime;
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path, ec);
    return ec ? kMissingFileTime : static_cast<int64_t>(time.time_since_epoch().count());
}

Texture* GetTexture(const std::string& path)
{
    return Lookup(g_TextureCache, path, [](const std::string& resolved) {
        return Texture::LoadFile(resolved, TextureOptions{false, true, true});
    });
}

CachedMesh* GetMesh(const std::string& path)
{
    return Lookup(g_MeshCache, path, [&](const std::string& resolved) { return LoadModel(resolved, path); });
}

CachedMesh* AdoptMesh(const std::string& path, std::unique_ptr<CachedMesh> model)
{
    CacheEntry<CachedMesh>& entry = g_MeshCache[path];
    entry.fileTime = FileModTime(ResolveAssetPath(path));
    entry.object = std::move(model);
    return entry.object.get();
}

void ClearAssetCaches()
{
    g_MeshCache.clear();
    g_TextureCache.clear();
}

} // namespace qel
