// A level's models and textures loaded before the level is shown: the files
// read and decoded (textures with their mipmaps) on a job thread, the
// textures made on a second thread through a hidden shared context, the
// models a few per frame on the window's thread (their vertex arrays belong
// to its context), and all handed to the asset caches at once when the
// level takes its place. Until then the caches are untouched, so dropping
// the load leaves them as they were.
#pragma once

#include "core/JobThread.h"
#include "editor/SharedGlContext.h"
#include "world/AssetCache.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct GLFWwindow;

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

    // Starts reading at once, paths resolved against root; textures are
    // made on a context shared with the window's where one can be had, else by
    // Upload. Window thread.
    AssetPreload(const LevelAssets& assets, std::string root, GLFWwindow* window, Observer observer = {});
    // Stops the reading, waits for it and deletes every object not handed
    // over. Window thread.
    ~AssetPreload();
    AssetPreload(const AssetPreload&) = delete;
    AssetPreload& operator=(const AssetPreload&) = delete;

    // Makes GPU objects of what was read for the window's thread, waiting
    // for the reading, until budgetSeconds have passed (at least one object
    // when one is there) or everything is in. Window thread.
    void Upload(double budgetSeconds);
    // Every file read and made a GPU object of.
    bool Done() const;
    // Files made GPU objects of, and the files to load; a model's own
    // texture joins the count once the model is read.
    std::size_t Uploaded() const;
    std::size_t Total() const;
    double Seconds() const { return m_Thread ? m_Thread->Seconds() : 0.0; }
    // Asks the reading and the texture thread to stop without waiting for
    // them: a decode ends within a few rows, a child's at once. Window thread.
    void Stop();
    // Both threads have ended, so destroying the load waits for nothing.
    bool Stopped() const;
    // Once done, after the root was set to the load's: the caches take
    // every object, under the file time it was read at. Window thread, once.
    void HandToCaches();

private:
    // A file read and decoded, waiting for its GPU object.
    struct ReadAsset
    {
        std::string path;
        std::size_t bytes = 0;  // held for it from its read until its GPU object is made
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
    // Makes the textures on the shared context until all are in.
    void MakeTextures();
    // Waits until bytes more may be held (at once when nothing is), then
    // holds them; false once the load is stopping.
    bool WaitForRoom(std::size_t bytes);
    void Deliver(ReadAsset asset);
    // The next read file of the queue, waiting for one until `until`; false
    // when none came, or none can come (untilDone: and every object is made).
    bool Take(std::deque<ReadAsset>& queue, bool untilDone, std::chrono::steady_clock::time_point until,
              ReadAsset& asset);
    // Its GPU object, on the context current on this thread.
    MadeAsset Make(const ReadAsset& asset);
    // Counts it in, then frees what was read and the bytes held for it.
    void Publish(MadeAsset made, ReadAsset& asset);
    bool Stopping() const { return m_Stop.load(std::memory_order_relaxed); }

    std::string m_Root;
    std::vector<std::string> m_Models;
    std::vector<std::string> m_Textures;  // grows by models' own textures while reading
    int m_MaxTextureSize = 0;
    Observer m_Observer;

    SharedGlContext m_Context;

    mutable std::mutex m_Mutex;  // guards the queues, counts and made objects below
    std::condition_variable m_Room;
    std::condition_variable m_Arrived;  // a file read, or the last one
    std::deque<ReadAsset> m_ReadyHere;   // for Upload
    std::deque<ReadAsset> m_ReadyThere;  // for the texture thread
    std::size_t m_HeldBytes = 0;  // by the files from their read until their GPU object is made
    std::size_t m_TotalFiles = 0;  // textures join while reading
    bool m_ReadAll = false;
    std::vector<MadeAsset> m_Made;
    std::size_t m_Uploaded = 0;

    std::atomic<bool> m_Stop{false};
    // Last: started once everything they use exists.
    std::unique_ptr<JobThread> m_Thread;
    std::unique_ptr<JobThread> m_TextureThread;  // none without a shared context
};

} // namespace qel
