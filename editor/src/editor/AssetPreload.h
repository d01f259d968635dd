// A level's models and textures loaded before the level is shown: the files
// read and decoded on a job thread, the GPU objects made a few per frame on
// the window's thread, and all handed to the asset caches at once when the
// level takes its place. Until then the caches are untouched, so dropping
// the load leaves them as they were.
#pragma once

#include "core/JobThread.h"
#include "world/AssetCache.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qel {

struct World;

// Paths as the level names them.
struct LevelAssets
{
    std::vector<std::string> models;
    std::vector<std::string> textures;

    bool Empty() const { return models.empty() && textures.empty(); }
};

// The models and textures of the world that a lookup under `root` would
// load: all of them when root is not the caches' root (a change of root
// empties the caches), else those the caches do not hold at their file's
// current time. Sorted, each once. The texture a cached model names is
// counted like the level's own. Window thread.
LevelAssets AssetsToLoad(const World& world, const std::string& root);

class AssetPreload
{
public:
    // Called on the job thread after each file is read, with the count read
    // so far and whether the load is being stopped (tests hold the load
    // here until it is).
    using Observer = std::function<void(std::size_t read, const std::function<bool()>& stopping)>;

    // Starts reading at once, paths resolved against root. Window thread.
    AssetPreload(const LevelAssets& assets, std::string root, Observer observer = {});
    // Stops the reading, waits for it and deletes every object not handed
    // over. Window thread.
    ~AssetPreload();
    AssetPreload(const AssetPreload&) = delete;
    AssetPreload& operator=(const AssetPreload&) = delete;

    // Makes GPU objects of what was read until budgetSeconds have passed
    // (at least one). Window thread.
    void Upload(double budgetSeconds);
    // Every file read and made a GPU object of.
    bool Done() const;
    // Files are read and wait for Upload (each one wakes a resting frame loop).
    bool UploadDue() const;
    // Files made GPU objects of, and the files to load; a model's own
    // texture joins the count once the model is read.
    std::size_t Uploaded() const { return m_Uploaded; }
    std::size_t Total() const;
    double Seconds() const { return m_Thread ? m_Thread->Seconds() : 0.0; }
    // Once done, after the root was set to the load's: the caches take
    // every object, under the file time it was read at. Window thread, once.
    void HandToCaches();

private:
    // A file read and decoded, waiting for its GPU object.
    struct ReadAsset
    {
        std::string path;
        bool isModel = false;
        ReadModelFile model;
        ReadTextureFile texture;
    };
    struct MadeAsset
    {
        std::string path;
        int64_t fileTime = kMissingFileTime;
        std::unique_ptr<CachedMesh> model;
        std::unique_ptr<Texture> texture;
        bool isModel = false;
    };

    void Read();
    // Waits while the read files not yet uploaded hold too many bytes; false
    // once the load is stopping.
    bool WaitForRoom();
    void Deliver(ReadAsset asset, std::size_t bytes);
    bool Stopping() const { return m_Stop.load(std::memory_order_relaxed); }

    std::string m_Root;
    std::vector<std::string> m_Models;
    std::vector<std::string> m_Textures;  // grows by models' own textures while reading
    int m_MaxTextureSize = 0;
    Observer m_Observer;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Room;
    std::deque<ReadAsset> m_Ready;
    std::size_t m_ReadyBytes = 0;
    std::size_t m_TotalFiles = 0;  // under m_Mutex: textures join while reading
    bool m_ReadAll = false;

    std::vector<MadeAsset> m_Made;
    std::size_t m_Uploaded = 0;
    std::atomic<bool> m_Stop{false};
    std::unique_ptr<JobThread> m_Thread;  // last: started once everything it uses exists
};

} // namespace qel
