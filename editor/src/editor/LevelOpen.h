// A level waiting for its assets while a job loads them, and the loads of
// dropped opens ending on their threads. At most one open runs; a dropped
// one's load is stopped and kept until its threads have ended, so the window
// never waits for a decode. The uploads of each frame are paced here.
#pragma once

#include "content/RecoveryFile.h"
#include "editor/AssetPreload.h"
#include "world/World.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct GLFWwindow;

namespace qel {

class LevelOpen
{
public:
    // The level whose assets are all in, ready to take the open one's place.
    struct Opened
    {
        World world;
        std::string path;
        LevelFileStamp stamp;
        std::unique_ptr<AssetPreload> assets;  // handed to the caches once the level took its place
        bool startUp = false;
    };

    // Starts loading the assets of `loaded` (a running open must be dropped first).
    void Begin(World loaded, const std::string& path, const LevelFileStamp& stamp, const LevelAssets& assets,
               const std::string& root, GLFWwindow* window, bool startUp);
    bool Running() const { return m_Opening != nullptr; }
    // The running open is the first level's: the start-up finishes after it.
    bool StartUp() const { return m_Opening && m_Opening->startUp; }
    void MarkStartUp() { m_Opening->startUp = true; }
    // Of the running open.
    const std::string& Path() const { return m_Opening->path; }
    const AssetPreload& Assets() const { return *m_Opening->assets; }
    // The running open's bar, which never goes back.
    float ShowBar(float fraction);
    // Each frame: forgets loads that ended, uploads this frame's share of
    // what was read and, once all is in, hands the level over.
    std::optional<Opened> Poll();
    // Stops the running open's load, if any, without waiting for it.
    void Drop();
    // A level took its place and the next frame draws it.
    void MarkUndrawn() { m_Undrawn = true; }
    // An open or a dropped load runs, or a level opened is not drawn yet.
    bool WorkRunning() const { return Running() || m_Undrawn || !m_Stopping.empty(); }
    // Sees every file the next open reads on its thread (tests hold one here).
    void SetObserver(AssetPreload::Observer observer) { m_Observer = std::move(observer); }

private:
    struct Opening
    {
        World world;
        std::string path;
        LevelFileStamp stamp;  // of the file as it was read
        std::unique_ptr<AssetPreload> assets;
        bool startUp = false;
        float barShown = 0.0f;
        double lastPoll = 0.0;    // steady seconds at the last frame's uploads
        double lastUpload = 0.0;  // how long they took
    };

    std::unique_ptr<Opening> m_Opening;
    std::vector<std::unique_ptr<AssetPreload>> m_Stopping;
    bool m_Undrawn = false;
    AssetPreload::Observer m_Observer;
};

} // namespace qel
