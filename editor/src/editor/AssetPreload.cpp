// Loading a level's models and textures behind its open: the reading thread
// with a bound on what waits for upload, the texture thread, the uploads by
// frame budget and the hand-over to the caches.
#include "editor/AssetPreload.h"

#include "world/World.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

namespace qel {

namespace {

// The files being read, waiting and being made GPU objects of hold at most
// this many bytes, counted for everything a file holds at once (a larger
// file is read only when nothing else is held): a level of large textures
// must not sit in memory twice.
constexpr std::size_t kMaxHeldBytes = std::size_t{256} << 20;

void SortUnique(std::vector<std::string>& paths)
{
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

// A model at once: its arrays as the file holds them, and the GL's copy.
std::size_t ModelBytes(const std::string& resolved)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(resolved, ec);
    return ec ? 0 : static_cast<std::size_t>(size) * 2;
}

// A texture at once: its pixels, the decoder's working copy of them, the
// mip levels (a third more) and the GL's copy of pixels and levels. Nothing
// for a file that is not decoded.
std::size_t TextureBytes(const std::string& resolved, int maxSize)
{
    const ImageHeader header = ReadImageHeader(resolved);
    if (!ImageHeaderProblem(header, maxSize).empty()) return 0;
    const std::size_t pixels = static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height) * 4;
    return pixels * 2 + pixels / 3 + pixels * 4 / 3;
}

} // namespace

LevelAssets AssetsToLoad(const World& world, const std::string& root)
{
    const bool sameRoot = root == AssetRoot();
    LevelAssets assets;
    const auto addTexture = [&](const std::string& path) {
        if (!path.empty() && !(sameRoot && TextureIsCurrent(path))) assets.textures.push_back(path);
    };
    std::vector<std::string> models;
    for (const Entity& e : world.entities) {
        if (!e.mesh) continue;
        if (e.mesh->shape == kShapeModel && !e.mesh->model.empty()) models.push_back(e.mesh->model);
        addTexture(e.mesh->texture);
        addTexture(e.mesh->normalMap);
    }
    SortUnique(models);
    for (const std::string& model : models) {
        if (!sameRoot || !MeshIsCurrent(model)) {
            assets.models.push_back(model);
            continue;
        }
        // Held at its time: the lookup loads nothing.
        if (const CachedMesh* cached = GetMesh(model)) addTexture(cached->texture);
    }
    SortUnique(assets.textures);
    return assets;
}

AssetPreload::AssetPreload(const LevelAssets& assets, std::string root, GLFWwindow* window, Observer observer)
    : m_Root(std::move(root)),
      m_Models(assets.models),
      m_Textures(assets.textures),
      m_MaxTextureSize(Texture::LargestFileSide()),
      m_Observer(std::move(observer)),
      m_Context(window),
      m_TotalFiles(assets.models.size() + assets.textures.size())
{
    m_Thread = std::make_unique<JobThread>("qel-level-read", [this] { Read(); });
    if (m_Context.Get() != nullptr)
        m_TextureThread = std::make_unique<JobThread>("qel-level-tex", [this] { MakeTextures(); });
}

AssetPreload::~AssetPreload()
{
    Stop();
    m_Thread.reset();
    m_TextureThread.reset();
}

void AssetPreload::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
    }
    m_Room.notify_all();
    m_Arrived.notify_all();
}

bool AssetPreload::Stopped() const { return m_Thread->Done() && (!m_TextureThread || m_TextureThread->Done()); }

std::size_t AssetPreload::Total() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_TotalFiles;
}

std::size_t AssetPreload::Uploaded() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Uploaded;
}

bool AssetPreload::Done() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ReadAll && m_Uploaded == m_TotalFiles;
}

void AssetPreload::Read()
{
    std::size_t read = 0;
    const auto readOne = [&](ReadAsset asset) {
        Deliver(std::move(asset));
        if (m_Observer) m_Observer(++read, [this] { return Stopping(); });
    };
    std::set<std::string> queued(m_Textures.begin(), m_Textures.end());
    for (const std::string& path : m_Models) {
        const std::string resolved = ResolveAssetPathIn(m_Root, path);
        ReadAsset asset;
        asset.bytes = ModelBytes(resolved);
        if (!WaitForRoom(asset.bytes)) return;
        asset.path = path;
        asset.isModel = true;
        asset.model = ReadModelForCache(resolved, [this] { return Stopping(); });
        // The texture a model names without the level naming it is drawn too.
        const std::string& own = asset.model.data.texture;
        if (asset.model.valid && !own.empty() && queued.insert(own).second) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Textures.push_back(own);
            ++m_TotalFiles;
        }
        readOne(std::move(asset));
    }
    // Only this thread adds to the list; the window's thread never reads it.
    for (std::size_t i = 0; i < m_Textures.size(); ++i) {
        const std::string resolved = ResolveAssetPathIn(m_Root, m_Textures[i]);
        ReadAsset asset;
        asset.bytes = TextureBytes(resolved, m_MaxTextureSize);
        if (!WaitForRoom(asset.bytes)) return;
        asset.path = m_Textures[i];
        asset.texture = ReadTextureForCache(resolved, m_MaxTextureSize, &m_Stop);
        readOne(std::move(asset));
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ReadAll = true;
    }
    m_Arrived.notify_all();
}

bool AssetPreload::WaitForRoom(std::size_t bytes)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Room.wait(lock, [&] { return Stopping() || m_HeldBytes == 0 || m_HeldBytes + bytes <= kMaxHeldBytes; });
    if (Stopping()) return false;
    m_HeldBytes += bytes;
    return true;
}

void AssetPreload::Deliver(ReadAsset asset)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        (asset.isModel || m_Context.Get() == nullptr ? m_ReadyHere : m_ReadyThere).push_back(std::move(asset));
    }
    m_Arrived.notify_all();
}

bool AssetPreload::Take(std::deque<ReadAsset>& queue, bool untilDone, std::chrono::steady_clock::time_point until,
                        ReadAsset& asset)
{
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Arrived.wait_until(lock, until, [&] {
            return Stopping() || !queue.empty() || (m_ReadAll && (!untilDone || m_Uploaded == m_TotalFiles));
        });
        if (Stopping() || queue.empty()) return false;
        asset = std::move(queue.front());
        queue.pop_front();
    }
    return true;
}

AssetPreload::MadeAsset AssetPreload::Make(const ReadAsset& asset)
{
    MadeAsset made;
    made.path = asset.path;
    made.isModel = asset.isModel;
    if (asset.isModel) {
        made.fileTime = asset.model.fileTime;
        made.model = UploadReadModel(asset.path, asset.model);
    } else {
        made.fileTime = asset.texture.fileTime;
        made.texture = UploadReadTexture(asset.texture);
    }
    return made;
}

void AssetPreload::Publish(MadeAsset made, ReadAsset& asset)
{
    const std::size_t bytes = asset.bytes;
    asset = ReadAsset{};
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Made.push_back(std::move(made));
        ++m_Uploaded;
        m_HeldBytes -= bytes;
    }
    // The window's thread may wait for the last one, the reading for room.
    m_Arrived.notify_all();
    m_Room.notify_all();
}

void AssetPreload::Upload(double budgetSeconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budgetSeconds));
    // Waiting leaves the processor to the reading and the texture thread; a
    // frame drawn for each file read would take it instead.
    ReadAsset asset;
    while (Take(m_ReadyHere, true, end, asset)) {
        Publish(Make(asset), asset);
        if (Clock::now() >= end) return;
    }
}

void AssetPreload::MakeTextures()
{
    glfwMakeContextCurrent(m_Context.Get());
    ReadAsset asset;
    while (Take(m_ReadyThere, false, std::chrono::steady_clock::time_point::max(), asset)) {
        MadeAsset made = Make(asset);
        // Whole before the window's context samples it.
        glFinish();
        Publish(std::move(made), asset);
    }
    glfwMakeContextCurrent(nullptr);
}

void AssetPreload::HandToCaches()
{
    for (MadeAsset& made : m_Made) {
        if (made.isModel) AdoptMesh(made.path, std::move(made.model), made.fileTime);
        else AdoptTexture(made.path, std::move(made.texture), made.fileTime);
    }
    m_Made.clear();
}

} // namespace qel
