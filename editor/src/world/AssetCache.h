// The project asset root and the program-wide texture and model caches that
// turn a level's asset paths into GPU objects. Entries are kept until their
// file's modification time changes (polled on every lookup) and reloaded
// then; missing and invalid files are remembered the same way.
#pragma once

#include "render/ImageFile.h"
#include "render/Mesh.h"
#include "render/Texture.h"
#include "world/Skin.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace qel {

// A ".qelmesh" file's contents, read where no GL context is.
struct ModelFileData
{
    MeshData mesh;
    std::string texture;
    ModelSkin skin;  // no joints for a static model
};

// A model loaded from a ".qelmesh" file.
struct CachedMesh
{
    std::unique_ptr<Mesh> mesh;  // bounds: the box of the model's positions
    std::string texture;         // the texture path stored in the file; empty for none
    ModelSkin skin;              // no joints for a static model
};

// What FileModTime gives when the query fails; never a real time.
constexpr int64_t kMissingFileTime = std::numeric_limits<int64_t>::min();

// A change of root empties both caches first; the root also goes to the
// audio service for relative sound paths, changed or not.
void SetAssetRoot(const std::string& root);
const std::string& AssetRoot();

// Absolute paths unchanged, others joined to the root (empty root: the
// working folder).
std::string ResolveAssetPath(const std::string& path);
// The same under another root.
std::string ResolveAssetPathIn(const std::string& root, const std::string& path);

// The file's last-write time in file-system ticks, or kMissingFileTime.
// Never throws.
int64_t FileModTime(const std::string& path);

// Lookups by the path as the level names it. The pointers stay owned by the
// caches: use them within the current operation and fetch again next time.
// Null for an empty path or a missing file; a file that does not decode
// gives the magenta texture.
Texture* GetTexture(const std::string& path);
// Null for an empty path, a missing file or an invalid model (one warning
// per file version).
CachedMesh* GetMesh(const std::string& path);

// Gives a model just uploaded its skeleton and clips, and its mesh the
// joints of each vertex. Needs the GL context.
void AttachModelSkin(CachedMesh& model, const ModelSkin& skin);

// Caches the model file at path as already loaded (by an import, off the
// frame), so GetMesh does not read it again; answers the entry, null for an
// empty model. Needs the GL context.
CachedMesh* AdoptMesh(const std::string& path, std::unique_ptr<CachedMesh> model);

// ---- Loading ahead of the lookups ------------------------------------------------
// A file read as GetMesh or GetTexture would read it, on any thread, and
// made a GPU object of later on the GL thread: the warnings, the magenta
// fallback and the cached failures are the lookups' own.

// A model file read: fileTime as FileModTime gave it before the read.
struct ReadModelFile
{
    int64_t fileTime = kMissingFileTime;
    bool valid = false;
    ModelFileData data;
};
// stop: asked between pieces of a long read, which it abandons (invalid)
// by answering true.
ReadModelFile ReadModelForCache(const std::string& resolved, const std::function<bool()>& stop);
// Null for a missing file; for an invalid one the lookup's warning, with
// path as the level names it, and null.
std::unique_ptr<CachedMesh> UploadReadModel(const std::string& path, const ReadModelFile& read);

struct ReadTextureFile
{
    std::string resolved;  // the error line names it, as the lookup's does
    int64_t fileTime = kMissingFileTime;
    DecodedImage image;
    MipChain mips;  // built with the decode: the GL's own build stalls the frame
};
// maxSize: Texture::LargestFileSide(), asked on the GL thread. Once stop
// (may be null) turns true the read ends soon, with nothing to use. Memory
// running out leaves the image without pixels, its problem saying so.
ReadTextureFile ReadTextureForCache(const std::string& resolved, int maxSize,
                                    const std::atomic<bool>* stop = nullptr);
// Null for a missing file, the magenta texture with its error line for
// one that does not decode.
std::unique_ptr<Texture> UploadReadTexture(const ReadTextureFile& read);

// The caches take an object made from a file read at fileTime; a file that
// changed since is loaded again by its next lookup. GL thread.
void AdoptMesh(const std::string& path, std::unique_ptr<CachedMesh> model, int64_t fileTime);
void AdoptTexture(const std::string& path, std::unique_ptr<Texture> texture, int64_t fileTime);

// A lookup of path would load nothing: the cache holds it at its file's
// current time.
bool MeshIsCurrent(const std::string& path);
bool TextureIsCurrent(const std::string& path);

// Deletes every cached model and texture; needs the GL context.
void ClearAssetCaches();

} // namespace qel
