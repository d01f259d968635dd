// Model import over Assimp's scene: reading with the one importer the
// extension names (glTF kept inside the model's folder), the basis and unit
// change of FBX files, baking every placed mesh into world-space triangles,
// and the model's texture. The read and the bake run in a child process,
// since no check before the read can keep the loader from crashing on every
// bad file.
#include "content/ModelImport.h"

#include "content/ImportPaths.h"
#include "content/ImportProgress.h"
#include "content/ImportStaging.h"
#include "content/ImportSizeCheck.h"
#include "world/ProjectFiles.h"
#include "content/RegularFileIO.h"
#include "content/ScenePlacement.h"
#include "content/SkinImport.h"
#include "core/Process.h"
#include "world/AtomicFile.h"
#include "world/MeshFile.h"

#include <assimp/BaseImporter.h>
#include <assimp/config.h>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/ProgressHandler.hpp>
#include <assimp/scene.h>
#include <stb_image_write.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace qel {

namespace {

constexpr const char* kModelFolder = "Assets/Models";
constexpr const char* kTextureFolder = "Assets/Textures";

// Every triangle corner is a vertex of its own, so the reader's vertex
// limit caps the triangles.
constexpr std::size_t kMaxTriangles = std::min<std::size_t>(kMaxMeshVertices, kMaxMeshIndices) / 3;

// Extents above this many metres get a hint in the message.
constexpr double kVeryLargeMetres = 500.0;

// FBX lengths are centimetres times the file's UnitScaleFactor.
constexpr double kMetresPerCentimetre = 0.01;

// Normals shorter than this are replaced by straight up.
constexpr float kMinNormalLength = 1e-8f;

// A loader that runs longer than this is stopped. On a busy machine reading
// and baking a model at the limits above takes up to a minute, and a text
// FBX near the memory limit below up to two; a slower machine has room.
constexpr std::chrono::seconds kImportTimeLimit{180};

// The address space the child may add for reading and baking. Assimp's
// reading is the peak: at the triangle limit above it takes 2.4 GiB for a
// welded OBJ or a binary FBX and 3.4 GiB for an OBJ with a position, UV and
// normal of its own at every corner, the most of any shape (baking then
// reuses what the reader freed). A file that claims more, such as a binary
// FBX array whose header asks for 4 GiB, fails at that first allocation,
// before it touches the memory. A text (ASCII) FBX needs about 2.6 GiB per
// million triangles and cannot reach the triangle limit. The editor waits
// for its one import, so this is all it ever adds to what it holds.
constexpr std::uint64_t kImportMemoryLimit = std::uint64_t{15} << 28;  // 3.75 GiB

// ---- Types -------------------------------------------------------------------

// What the conversion holds in memory until the file is written.
struct BakedModel
{
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    SceneSkeleton skeleton;  // its skin's vertices one per baked vertex
    std::string texture;
    std::string missingTexture;           // a texture name that brought nothing in
    bool missingLiesOutside = false;      // ... because its file lies outside the model's folder
    std::string textureFailure;           // why a texture that is there could not be brought in
    std::set<std::string> triedTextures;  // each texture is looked for once
};

// What the search for one named texture brought in.
struct TextureSearch
{
    std::string assetPath;     // empty when nothing came in
    bool outsideFile = false;  // a candidate is a file outside the model's folder, not followed
    std::string failure;       // the message of a copy or write that failed, when nothing came in
};

// What the message of a written model says besides its two paths: measured
// in the child, put into words once the files have their names in the
// project.
struct ModelFacts
{
    std::size_t triangles = 0;
    glm::dvec3 size{0.0};
    std::string missingTexture;
    bool missingLiesOutside = false;
    std::size_t joints = 0;
    std::size_t clips = 0;
    std::size_t jointsOverLimit = 0;  // the joints of a model imported without them
};

// The model a texture import works for.
struct ModelPlace
{
    fs::path folder;
    std::string name;
    ImportTarget target;
};

TextureSearch ImportModelTextureTo(const std::string& reference, const aiTexture* embedded,
                                   const fs::path& modelFolder, const std::string& modelName, const ImportTarget& to);

// ---- Reading -----------------------------------------------------------------

// The loader's own progress as the reading phase's fraction: the file's
// read, then the post-processing. Between them the loader builds its scene
// and tells nothing, so the phase says it cannot measure that part.
class ReadProgress : public Assimp::ProgressHandler
{
public:
    explicit ReadProgress(ImportProgress& progress) : m_Progress(progress) {}
    bool Update(float) override { return true; }
    void UpdateFileRead(int step, int steps) override
    {
        if (steps <= 0) return;
        const float read = std::min(static_cast<float>(step) / static_cast<float>(steps), 1.0f);
        m_Progress.SetFraction(read < 1.0f ? kFileReadShare * read : -1.0f);
    }
    void UpdatePostProcess(int step, int steps) override
    {
        if (steps <= 0) return;
        const float done = std::min(static_cast<float>(step) / static_cast<float>(steps), 1.0f);
        m_Progress.SetFraction(kFileReadShare + (1.0f - kFileReadShare) * done);
    }

private:
    // Of the reading phase; the scene's building and post-processing share the rest.
    static constexpr float kFileReadShare = 0.6f;
    ImportProgress& m_Progress;
};

// The loader reads glTF 1.0 and 2.0 with two importers that both claim
// ".gltf" and ".glb"; only 2.0 is imported.
constexpr const char* kGltf2ImporterName = "glTF2 Importer";

bool IsGltfExtension(const std::string& extension) { return extension == ".gltf" || extension == ".glb"; }

// The importer that reads the extension's files: the first that claims it,
// for glTF the 2.0 one; null when there is none.
const Assimp::BaseImporter* ImporterFor(const Assimp::Importer& importer, const std::string& extension)
{
    if (!IsGltfExtension(extension)) return importer.GetImporter(extension.c_str());
    for (std::size_t i = 0; i < importer.GetImporterCount(); ++i)
        if (std::strcmp(importer.GetImporterInfo(i)->mName, kGltf2ImporterName) == 0) return importer.GetImporter(i);
    return nullptr;
}

// Leaves only the importer that the extension names registered, so no other
// format's reader ever looks at the file.
void KeepOnlyImporter(Assimp::Importer& importer, const std::string& extension)
{
    const Assimp::BaseImporter* wanted = ImporterFor(importer, extension);
    for (std::size_t i = importer.GetImporterCount(); i-- > 0;) {
        Assimp::BaseImporter* other = importer.GetImporter(i);
        // Unregistering hands ownership back.
        if (other != wanted && importer.UnregisterLoader(other) == AI_SUCCESS) delete other;
    }
}

// The scene, validated (indices in range), triangulated and with normals,
// or null with the loader's error text. A scene without meshes comes back
// unprocessed: validation refuses it, but it is only empty. The loader opens
// regular files only: a material file that is anything else is missing, and
// so is a glTF buffer outside the model's folder, which the error then says.
const aiScene* ReadScene(Assimp::Importer& importer, const std::string& source, ImportProgress* progress,
                         std::string& error)
{
    const std::string extension = LowerCaseExtension(source);
    KeepOnlyImporter(importer, extension);
    // A glTF file names its buffers by URI, which may lead anywhere.
    auto* files = IsGltfExtension(extension) ? new RegularFileIOSystem(source) : new RegularFileIOSystem;
    importer.SetIOHandler(files);  // owned by the importer
    if (progress != nullptr) {
        progress->Set(ImportPhase::Reading);
        importer.SetProgressHandler(new ReadProgress(*progress));  // owned by the importer
    }
    // Pivots folded into their nodes leave fewer helper nodes between joints.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* scene = importer.ReadFile(source, 0);
    if (scene != nullptr && scene->mNumMeshes > 0)
        scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure | aiProcess_Triangulate |
                                             aiProcess_GenNormals);
    if (scene == nullptr) {
        error = importer.GetErrorString();
        if (files->RefusedOutside()) error += " (outside the model's folder, not read)";
    }
    return scene;
}

// A number from the scene's metadata, whatever its stored type.
bool MetadataNumber(const aiScene& scene, const char* key, double& value)
{
    const aiMetadata* data = scene.mMetaData;
    if (data == nullptr) return false;
    for (unsigned i = 0; i < data->mNumProperties; ++i) {
        if (std::string(data->mKeys[i].C_Str()) != key || data->mValues[i].mData == nullptr) continue;
        const aiMetadataEntry& entry = data->mValues[i];
        switch (entry.mType) {
        case AI_INT32: value = *static_cast<const int32_t*>(entry.mData); return true;
        case AI_UINT64: value = static_cast<double>(*static_cast<const uint64_t*>(entry.mData)); return true;
        case AI_FLOAT: value = *static_cast<const float*>(entry.mData); return true;
        case AI_DOUBLE: value = *static_cast<const double*>(entry.mData); return true;
        default: return false;
        }
    }
    return false;
}

// The file's axis (0 x, 1 y, 2 z) and sign as a unit vector; false when the
// metadata is missing or out of range.
bool MetadataAxis(const aiScene& scene, const char* axisKey, const char* signKey, glm::dvec3& axis)
{
    double index = 0.0;
    double sign = 1.0;
    if (!MetadataNumber(scene, axisKey, index) || !(index == 0.0 || index == 1.0 || index == 2.0)) return false;
    MetadataNumber(scene, signKey, sign);
    axis = glm::dvec3(0.0);
    axis[static_cast<int>(index)] = sign < 0.0 ? -1.0 : 1.0;
    return true;
}

// From an FBX file's axes and units to the engine's: +X right, +Y up,
// +Z front, metres. The loader keeps the file's own, and its defaults are
// FBX's (Y up, centimetres). A left-handed file comes out mirrored, which
// the mirror test of the baking then handles.
glm::dmat4 FbxToEngine(const aiScene& scene)
{
    glm::dvec3 right(1, 0, 0), up(0, 1, 0), front(0, 0, 1);
    glm::dmat4 basis(1.0);
    if (MetadataAxis(scene, "CoordAxis", "CoordAxisSign", right) && MetadataAxis(scene, "UpAxis", "UpAxisSign", up) &&
        MetadataAxis(scene, "FrontAxis", "FrontAxisSign", front) &&
        std::abs(glm::determinant(glm::dmat3(right, up, front))) == 1.0) {
        // Rows right, up, front: each file axis lands on its engine axis.
        basis = glm::dmat4(glm::transpose(glm::dmat3(right, up, front)));
    }
    double unit = 1.0;
    if (!MetadataNumber(scene, "UnitScaleFactor", unit) || !std::isfinite(unit) || unit <= 0.0) unit = 1.0;
    return glm::scale(basis, glm::dvec3(unit * kMetresPerCentimetre));
}

// A face becomes a triangle when it has three corners that all name a vertex.
bool IsTriangle(const aiMesh& mesh, const aiFace& face)
{
    return face.mNumIndices == 3 && face.mIndices != nullptr && face.mIndices[0] < mesh.mNumVertices &&
           face.mIndices[1] < mesh.mNumVertices && face.mIndices[2] < mesh.mNumVertices;
}

std::size_t CountTriangles(const std::vector<Placement>& placed)
{
    std::size_t count = 0;
    for (const Placement& p : placed)
        for (unsigned f = 0; f < p.mesh->mNumFaces; ++f) count += IsTriangle(*p.mesh, p.mesh->mFaces[f]) ? 1 : 0;
    return count;
}

// ---- Materials ---------------------------------------------------------------

// The mesh's material; the grey stand-in the loader gives meshes without one
// counts as none.
const aiMaterial* MaterialOf(const aiScene& scene, const aiMesh& mesh)
{
    if (mesh.mMaterialIndex >= scene.mNumMaterials) return nullptr;
    const aiMaterial* material = scene.mMaterials[mesh.mMaterialIndex];
    if (material == nullptr) return nullptr;
    aiString name;
    const bool standIn =
        material->Get(AI_MATKEY_NAME, name) == AI_SUCCESS && name == aiString(AI_DEFAULT_MATERIAL_NAME);
    return standIn ? nullptr : material;
}

glm::vec3 BaseColour(const aiMaterial& material)
{
    aiColor4D base;
    if (material.Get(AI_MATKEY_BASE_COLOR, base) == AI_SUCCESS) return {base.r, base.g, base.b};
    aiColor3D diffuse;
    if (material.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS) return {diffuse.r, diffuse.g, diffuse.b};
    return glm::vec3(1.0f);
}

// The base-colour texture's stored name, else the diffuse one's.
bool ColourTexture(const aiMaterial& material, aiString& path)
{
    for (aiTextureType type : {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE})
        if (material.GetTextureCount(type) > 0 && material.GetTexture(type, 0, &path) == AI_SUCCESS) return true;
    return false;
}

// The name a texture goes by: the embedded data's own file name, else the
// material's reference ("*1" names only an index).
std::string ReferenceName(const aiString& path, const aiTexture* embedded)
{
    if (embedded != nullptr && embedded->mFilename.length > 0) return embedded->mFilename.C_Str();
    if (path.length > 0 && path.data[0] == '*') return {};
    return path.C_Str();
}

// The colour factor of the mesh's corners; imports the model's texture the
// first time a material names it.
glm::vec3 MeshColour(const aiScene& scene, const aiMesh& mesh, const ModelPlace& model, BakedModel& baked)
{
    const aiMaterial* material = MaterialOf(scene, mesh);
    if (material == nullptr) return glm::vec3(1.0f);
    aiString path;
    if (!ColourTexture(*material, path)) return BaseColour(*material);
    // Textured faces are never tinted, whether or not the texture came in.
    if (baked.texture.empty() && baked.triedTextures.insert(path.C_Str()).second) {
        const aiTexture* embedded = scene.GetEmbeddedTexture(path.C_Str());
        const std::string reference = ReferenceName(path, embedded);
        const TextureSearch found = ImportModelTextureTo(reference, embedded, model.folder, model.name, model.target);
        baked.texture = found.assetPath;
        if (baked.texture.empty() && baked.missingTexture.empty()) {
            baked.missingTexture = reference.empty() ? path.C_Str() : reference;
            baked.missingLiesOutside = found.outsideFile;
            baked.textureFailure = found.failure;
        }
    }
    return glm::vec3(1.0f);
}

// ---- Baking ------------------------------------------------------------------

// The matrix that carries normals: the inverse transpose, as columns of
// cross products, so a flat (singular) matrix still gives a direction.
glm::dmat3 NormalMatrix(const glm::dmat3& m, double determinant)
{
    const double sign = determinant < 0.0 ? -1.0 : 1.0;
    return sign * glm::dmat3(glm::cross(m[1], m[2]), glm::cross(m[2], m[0]), glm::cross(m[0], m[1]));
}

// Faces baked between two reports of the converting phase's fraction.
constexpr unsigned kFacesPerReport = 1u << 16;

void BakeMesh(const aiScene& scene, const Placement& placed, const ModelPlace& model, BakedModel& baked,
              ImportProgress* progress, std::size_t triangles)
{
    const aiMesh& mesh = *placed.mesh;
    const glm::dmat3 linear(placed.toWorld);
    const double determinant = glm::determinant(linear);
    const glm::dmat3 normalMatrix = NormalMatrix(linear, determinant);
    const glm::vec3 factor = MeshColour(scene, mesh, model, baked);
    ModelSkin& skin = baked.skeleton.skin;
    const std::vector<VertexSkin> skins =
        skin.Skinned() ? MeshSkin(scene, placed, baked.skeleton) : std::vector<VertexSkin>();

    // A mirrored placement would turn the triangles around: swap two corners.
    const int second = determinant < 0.0 ? 2 : 1;
    const int third = determinant < 0.0 ? 1 : 2;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        if (progress != nullptr && f % kFacesPerReport == 0)
            progress->SetFraction(static_cast<float>(baked.indices.size() / 3) / static_cast<float>(triangles));
        const aiFace& face = mesh.mFaces[f];
        if (!IsTriangle(mesh, face)) continue;
        for (const int corner : {0, second, third}) {
            const unsigned k = face.mIndices[corner];
            MeshVertex v;
            const aiVector3D& p = mesh.mVertices[k];
            v.position = glm::vec3(placed.toWorld * glm::dvec4(p.x, p.y, p.z, 1.0));
            if (mesh.mNormals != nullptr) {
                const aiVector3D& n = mesh.mNormals[k];
                const glm::vec3 world(normalMatrix * glm::dvec3(n.x, n.y, n.z));
                const float length = std::sqrt(world.x * world.x + world.y * world.y + world.z * world.z);
                v.normal = length > kMinNormalLength ? world / length : glm::vec3(0.0f, 1.0f, 0.0f);
            }
            if (const aiVector3D* uvs = mesh.mTextureCoords[0]) v.uv = {uvs[k].x, uvs[k].y};
            v.color = factor;
            if (const aiColor4D* colours = mesh.mColors[0])
                v.color *= glm::vec3(colours[k].r, colours[k].g, colours[k].b);
            baked.indices.push_back(static_cast<uint32_t>(baked.vertices.size()));
            baked.vertices.push_back(v);
            if (!skins.empty()) skin.vertices.push_back(skins[k]);
        }
    }
}

// ---- Messages ----------------------------------------------------------------

ModelFacts FactsOf(const BakedModel& baked)
{
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (const MeshVertex& v : baked.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    const ModelSkin& skin = baked.skeleton.skin;
    return {baked.indices.size() / 3, glm::dvec3(hi - lo), baked.missingTexture,    baked.missingLiesOutside,
            skin.joints.size(),       skin.clips.size(),   baked.skeleton.overLimit};
}

std::string SuccessMessage(const std::string& assetPath, const std::string& texture, const ModelFacts& facts)
{
    constexpr std::size_t kMessageBytes = 256;
    char text[kMessageBytes];
    const glm::dvec3& size = facts.size;
    const bool textured = !texture.empty();
    const bool missing = !textured && !facts.missingTexture.empty();
    const char* missingNote = facts.missingLiesOutside ? ", texture outside the model's folder, not copied: "
                                                       : ", texture not found: ";
    std::snprintf(text, sizeof text, "Imported model %s: %zu triangles, %.2f x %.2f x %.2f m%s%s", assetPath.c_str(),
                  facts.triangles, size.x, size.y, size.z,
                  textured ? ", texture " : missing ? missingNote : "",
                  textured ? texture.c_str() : missing ? facts.missingTexture.c_str() : "");
    std::string message = text;
    if (facts.joints > 0)
        message += ", " + std::to_string(facts.joints) + " joints, " + std::to_string(facts.clips) + " clips";
    if (facts.jointsOverLimit > 0)
        message += "  (" + std::to_string(facts.jointsOverLimit) + " joints, more than the " +
                   std::to_string(kMaxJoints) + " Qel animates: imported without its skeleton and clips)";
    if (std::max({size.x, size.y, size.z}) > kVeryLargeMetres) message += "  (very large - scale it down in Details)";
    return message;
}

// ---- Texture files -----------------------------------------------------------

// The stored name with "\" read as a folder separator, as a file named on
// Windows is.
fs::path TexturePath(const std::string& reference)
{
    std::string name = reference;
    std::replace(name.begin(), name.end(), '\\', '/');
    return fs::path(name);
}

// The bytes of the image file an embedded texture holds: compressed data as
// it is, raw texels encoded as PNG. Empty when there is nothing usable.
std::string EmbeddedImage(const aiTexture& texture, bool& isPng)
{
    isPng = texture.mHeight > 0;
    if (texture.pcData == nullptr || texture.mWidth == 0) return {};
    if (!isPng) return std::string(reinterpret_cast<const char*>(texture.pcData), texture.mWidth);

    constexpr unsigned kChannels = 4;
    if (texture.mWidth > INT_MAX / kChannels || texture.mHeight > INT_MAX) return {};
    const std::size_t count = std::size_t{texture.mWidth} * texture.mHeight;
    std::vector<unsigned char> rgba(count * kChannels);
    for (std::size_t i = 0; i < count; ++i) {
        const aiTexel& t = texture.pcData[i];
        rgba[i * 4 + 0] = t.r;
        rgba[i * 4 + 1] = t.g;
        rgba[i * 4 + 2] = t.b;
        rgba[i * 4 + 3] = t.a;
    }
    std::string png;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    const int width = static_cast<int>(texture.mWidth);
    if (stbi_write_png_to_func(append, &png, width, static_cast<int>(texture.mHeight), kChannels, rgba.data(),
                               width * static_cast<int>(kChannels)) == 0)
        return {};
    return png;
}

// Writes embedded image data as a new texture file. A failed write leaves
// no file behind and says why; data with nothing usable fails silently.
ImportResult WriteEmbeddedTexture(const aiTexture& texture, const std::string& fileName, std::string extension,
                                  const ImportTarget& to)
{
    ImportResult result;
    bool isPng = false;
    const std::string bytes = EmbeddedImage(texture, isPng);
    if (bytes.empty()) return result;
    if (isPng) extension = ".png";
    try {
        result.assetPath = UniqueAssetPath(to.project, kTextureFolder, fileName, extension);
        const fs::path target(to.FileFor(result.assetPath));
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        result.ok = WriteFileAtomically(target.string(), bytes, to.WriteDurability());
        if (!result.ok)
            result.message = "Could not write " + ResolveProjectPath(to.project, result.assetPath) + ": " +
                             LastSystemError().message();
    } catch (const fs::filesystem_error& e) {
        result.message = CouldNotImport(fileName + extension, e);
    }
    return result;
}

// ---- Textures ----------------------------------------------------------------

// The candidate lies inside the model's folder once links and ".." are
// resolved on both: a model names only files it was shipped with.
bool InsideModelFolder(const fs::path& candidate, const fs::path& realFolder)
{
    return IsWithinFolder(CanonicalPath(candidate), realFolder);
}

TextureSearch ImportModelTextureTo(const std::string& reference, const aiTexture* embedded,
                                   const fs::path& modelFolder, const std::string& modelName, const ImportTarget& to)
{
    const fs::path name = TexturePath(reference);
    std::string extension = LowerCaseExtension(name.string());
    if (!IsImageExtension(extension)) extension = ".png";

    TextureSearch search;
    if (embedded != nullptr) {
        const std::string fileName = SanitizeAssetName(modelName + "_" + name.stem().string());
        const ImportResult written = WriteEmbeddedTexture(*embedded, fileName, extension, to);
        if (written.ok) return {written.assetPath, false, {}};
        search.failure = written.message;
    }

    std::vector<fs::path> candidates;
    if (!name.empty()) candidates.push_back(modelFolder / name);
    if (name.has_filename()) {
        const fs::path file = name.filename();
        for (const fs::path& folder : {modelFolder, modelFolder / "textures", modelFolder / "Textures"})
            candidates.push_back(folder / file);
    }
    const fs::path realFolder = CanonicalPath(modelFolder);
    std::vector<fs::path> tried;
    for (const fs::path& candidate : candidates) {
        if (std::find(tried.begin(), tried.end(), candidate) != tried.end()) continue;
        tried.push_back(candidate);
        std::error_code ec;
        const bool isFile = fs::is_regular_file(fs::status(candidate, ec));
        if (!InsideModelFolder(candidate, realFolder)) {
            search.outsideFile = search.outsideFile || isFile;
            continue;
        }
        if (!isFile) continue;
        const ImportResult imported = ImportTextureTo(candidate.string(), to, nullptr);
        if (imported.ok) return {imported.assetPath, false, {}};
        // A chosen destination means the image was good and its copy failed.
        if (!imported.assetPath.empty()) {
            search.failure = imported.message;
            return search;
        }
    }
    return search;
}

// ---- Conversion --------------------------------------------------------------

std::string TooManyTriangles(const std::string& source, std::uint64_t triangles, const char* qualifier)
{
    return FileNameOf(source) + " has " + qualifier + std::to_string(triangles) + " triangles, more than the " +
           std::to_string(kMaxTriangles) + " a Qel model can hold.";
}

// Reads, bakes and writes the model; in the child process. A written model
// leaves its message to the facts.
void ConvertModel(const std::string& source, const ImportTarget& to, ImportProgress* progress, ImportResult& result,
                  ModelFacts& facts)
{
    Assimp::Importer importer;
    std::string error;
    const aiScene* scene = ReadScene(importer, source, progress, error);
    if (scene == nullptr) {
        result.message = "Could not read " + FileNameOf(source) + ": " + error;
        return;
    }

    const bool isFbx = LowerCaseExtension(source) == ".fbx";
    const glm::dmat4 sceneToEngine = isFbx ? FbxToEngine(*scene) : glm::dmat4(1.0);
    const std::vector<Placement> placed = PlaceMeshes(*scene, sceneToEngine);
    const std::size_t triangles = CountTriangles(placed);
    if (triangles == 0) {
        result.message = FileNameOf(source) + " has no meshes Qel can use.";
        return;
    }
    if (triangles > kMaxTriangles) {
        result.message = TooManyTriangles(source, triangles, "");
        return;
    }

    const ModelPlace model{fs::path(source).parent_path(), SanitizeAssetName(FileStemOf(source)), to};
    BakedModel baked;
    baked.skeleton = FindSkeleton(*scene, sceneToEngine, placed);
    baked.vertices.reserve(triangles * 3);
    baked.indices.reserve(triangles * 3);
    if (progress != nullptr) progress->Set(ImportPhase::Converting, 0.0f);
    for (const Placement& p : placed) BakeMesh(*scene, p, model, baked, progress, triangles);
    if (baked.texture.empty() && !baked.textureFailure.empty()) {
        result.message = "Could not import " + FileNameOf(source) + " with its texture. " + baked.textureFailure;
        return;
    }

    if (progress != nullptr) progress->Set(ImportPhase::Writing);
    result.assetPath = UniqueAssetPath(to.project, kModelFolder, model.name, ".qelmesh");
    if (!WriteMeshFile(to.FileFor(result.assetPath), baked.vertices, baked.indices, baked.texture, to.WriteDurability(),
                       &baked.skeleton.skin)) {
        result.message =
            "Could not write " + ResolveProjectPath(to.project, result.assetPath) + ": " + LastSystemError().message();
        return;
    }
    facts = FactsOf(baked);
    result.ok = true;
}

// ---- The child process -------------------------------------------------------

// The child's answer: ok, the asset path, the message and the facts, each
// field closed by a NUL; flags as "1" or "0", sizes exact in hexadecimal.
constexpr std::size_t kAnswerFields = 12;

std::string ExactNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// Fields each closed by a NUL, which no path or message holds.
std::string JoinFields(const std::vector<std::string>& fields)
{
    std::string text;
    for (const std::string& field : fields) text += field + '\0';
    return text;
}

// The fields of JoinFields' text; false unless there are exactly count.
bool SplitFields(const std::string& text, std::size_t count, std::vector<std::string>& fields)
{
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        if (end == std::string::npos) return false;
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields.size() == count;
}

std::string EncodeAnswer(const ImportResult& result, const ModelFacts& facts)
{
    return JoinFields({result.ok ? "1" : "0", result.assetPath, result.message, std::to_string(facts.triangles),
                       ExactNumber(facts.size.x), ExactNumber(facts.size.y), ExactNumber(facts.size.z),
                       facts.missingTexture, facts.missingLiesOutside ? "1" : "0", std::to_string(facts.joints),
                       std::to_string(facts.clips), std::to_string(facts.jointsOverLimit)});
}

bool DecodeFlag(const std::string& field, bool& flag)
{
    flag = field == "1";
    return flag || field == "0";
}

// A number that fills the whole field.
template <typename Number, typename Parse>
bool DecodeNumber(const std::string& field, Number& number, Parse parse)
{
    char* end = nullptr;
    number = parse(field.c_str(), &end);
    return !field.empty() && end == field.c_str() + field.size();
}

bool DecodeAnswer(const std::string& text, ImportResult& result, ModelFacts& facts)
{
    std::vector<std::string> fields;
    if (!SplitFields(text, kAnswerFields, fields)) return false;
    result.assetPath = fields[1];
    result.message = fields[2];
    facts.missingTexture = fields[7];
    const auto decimal = [](const char* text, char** end) { return std::strtoull(text, end, 10); };
    return DecodeFlag(fields[0], result.ok) && DecodeNumber(fields[3], facts.triangles, decimal) &&
           DecodeNumber(fields[4], facts.size.x, std::strtod) && DecodeNumber(fields[5], facts.size.y, std::strtod) &&
           DecodeNumber(fields[6], facts.size.z, std::strtod) && DecodeFlag(fields[8], facts.missingLiesOutside) &&
           DecodeNumber(fields[9], facts.joints, decimal) && DecodeNumber(fields[10], facts.clips, decimal) &&
           DecodeNumber(fields[11], facts.jointsOverLimit, decimal);
}

// The child's work: the request is the source and the target's project
// and write root; the answer EncodeAnswer's. Reports into the caller's
// progress where it shares one.
std::string ConvertRequested(const std::string& request, int sharedFd)
{
    constexpr std::size_t kRequestFields = 3;
    std::vector<std::string> fields;
    if (!SplitFields(request, kRequestFields, fields)) throw std::invalid_argument("a damaged import request");
    std::optional<ImportProgress> progress;
    if (sharedFd >= 0) progress.emplace(sharedFd);
    ImportResult converted;
    ModelFacts facts;
    CatchFileSystemErrors(fields[0], converted, [&] {
        ConvertModel(fields[0], {fields[1], fields[2]}, progress ? &*progress : nullptr, converted, facts);
    });
    return EncodeAnswer(converted, facts);
}

const ChildWork kConvertInChild("convert-model", ConvertRequested);

// Why the child gave no answer, in words for the user.
std::string StopReason(const ProcessResult& child)
{
    if (!child.started) return "it could not be started";
    if (child.timedOut) return "it ran longer than " + std::to_string(kImportTimeLimit.count()) + " s";
    if (child.signal != 0) return strsignal(child.signal);
    if (child.exitCode != 0) return "exit code " + std::to_string(child.exitCode);
    return "its answer was incomplete";
}

// The same model takes several times the memory as text FBX that it takes
// as binary FBX (the loader keeps every number of the text as a token).
constexpr const char* kTextFbxOutOfMemory =
    "the importer ran out of memory; a text FBX takes several times the memory of a binary one: save it as "
    "binary FBX";

std::string CouldNotRead(const std::string& source, const std::string& why)
{
    return "Could not import " + FileNameOf(source) + ": the model file could not be read (" + why + ")";
}

// The staged model file as the engine will read it, into model; its
// texture path is set when it is valid. A cancel stops the read.
bool CheckStagedModel(const std::string& file, ModelFileData& model, ImportProgress* progress)
{
    // The read-back takes most of the phase; the moves the rest.
    constexpr float kReadBackShare = 0.9f;
    const MeshReadProgress told = [progress](float fraction) {
        if (progress == nullptr) return true;
        progress->SetFraction(kReadBackShare * fraction);
        return !progress->Cancelled();
    };
    try {
        return ReadMeshFile(file, model.mesh.vertices, model.mesh.indices, model.texture, told, &model.skin);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Moves the checked model and its staged texture into the project, each
// under its name or, when that was taken meanwhile, the next free one: the
// model names its texture's final path before it follows. Both paths are
// updated; when a move fails, neither file nor a folder made for them is
// left in the project, and the answer names the file that failed and why
// (empty after success).
std::string MoveModelIntoProject(ImportStaging& staging, const std::string& stagedModel, std::string& assetPath,
                                 std::string& texture)
{
    std::string moving = texture;
    try {
        const std::string movedTexture = staging.MoveIntoProject(texture);
        moving = assetPath;
        if (movedTexture != texture && !ReplaceMeshFileTexture(stagedModel, movedTexture))
            throw fs::filesystem_error("Cannot name the texture", stagedModel, LastSystemError());
        texture = movedTexture;
        assetPath = staging.MoveIntoProject(assetPath);
        return {};
    } catch (const fs::filesystem_error& e) {
        staging.RemoveMovedFiles();
        const std::string file = ResolveProjectPath(staging.Target().project, moving);
        return "Could not write " + file + ": " + WriteErrorText(file, e.code());
    }
}

void ImportInChild(const std::string& source, const std::string& projectFolder, ImportProgress* progress,
                   ModelFileData& model, ImportResult& result)
{
    if (const std::string reason = NotARegularFile(source); !reason.empty()) {
        result.message = "Could not read " + FileNameOf(source) + ": " + reason;
        return;
    }
    if (progress != nullptr) progress->Set(ImportPhase::Scanning, 0.0f);
    const std::uint64_t atLeast = CheapTriangleCount(source, progress);
    if (progress != nullptr && progress->Cancelled()) return;
    if (atLeast > kMaxTriangles) {
        result.message = TooManyTriangles(source, atLeast, "at least ");
        return;
    }

    ImportStaging staging(projectFolder);
    const ImportTarget& target = staging.Target();
    const ProcessResult child =
        RunInChild(kConvertInChild, JoinFields({source, target.project, target.writeRoot}), kImportTimeLimit,
                   kImportMemoryLimit, progress != nullptr ? progress->StopFlag() : nullptr,
                   progress != nullptr ? progress->SharedFd() : -1);
    ImportResult converted;
    ModelFacts facts;
    if (child.stopped) return;
    if (child.outOfMemory) {
        const char* why = IsTextFbx(source) ? kTextFbxOutOfMemory : "the importer ran out of memory";
        result.message = CouldNotRead(source, why);
        return;
    }
    if (!child.started || child.exitCode != 0 || !DecodeAnswer(child.output, converted, facts)) {
        result.message = CouldNotRead(source, "the importer stopped: " + StopReason(child));
        return;
    }
    result.assetPath = converted.assetPath;
    result.message = converted.message;
    if (!converted.ok) return;

    if (progress != nullptr) progress->Set(ImportPhase::Moving, 0.0f);
    const std::string stagedModel = target.FileFor(converted.assetPath);
    const bool whole = CheckStagedModel(stagedModel, model, progress);
    if (progress != nullptr && progress->Cancelled()) {
        model = ModelFileData();
        return;
    }
    if (!whole) {
        result.message = CouldNotRead(source, "the importer wrote a damaged model");
        return;
    }
    if (progress != nullptr) progress->SetFraction(-1.0f);
    if (const std::string failure = MoveModelIntoProject(staging, stagedModel, result.assetPath, model.texture);
        !failure.empty()) {
        result.message = failure;
        return;
    }
    if (progress != nullptr && !progress->Commit()) {
        staging.RemoveMovedFiles();
        return;
    }
    result.message = SuccessMessage(result.assetPath, model.texture, facts);
    result.ok = true;
}

} // namespace

ImportResult ImportModel(const std::string& source, const std::string& projectFolder, ImportProgress* progress,
                         ModelFileData* model)
{
    ImportResult result;
    result.isModel = true;
    ModelFileData read;
    CatchFileSystemErrors(source, result,
                          [&] { ImportInChild(source, projectFolder, progress, model ? *model : read, result); });
    return result;
}

std::string ImportModelTexture(const std::string& reference, const aiTexture* embedded, const fs::path& modelFolder,
                               const std::string& modelName, const std::string& projectFolder)
{
    return ImportModelTextureTo(reference, embedded, modelFolder, modelName, {projectFolder, projectFolder}).assetPath;
}

} // namespace qel
