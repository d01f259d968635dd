// The level open's load, its pacing and its dropped loads.
#include "editor/LevelOpen.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace qel {

namespace {

// The uploads of a frame, with their waits for the reading, take as long as
// the rest of the frame before (so a slow drawing of the panels never starves
// the open, and frames drawn back to back never take the processor from it),
// at least the least share and at most the most, which keeps the window
// answering.
constexpr double kMinUploadSeconds = 0.008;
constexpr double kMaxUploadSeconds = 0.25;

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

void LevelOpen::Begin(World loaded, const std::string& path, const LevelFileStamp& stamp, const LevelAssets& assets,
                      const std::string& root, GLFWwindow* window, bool startUp)
{
    auto opening = std::make_unique<Opening>();
    opening->startUp = startUp;
    opening->world = std::move(loaded);
    opening->path = path;
    opening->stamp = stamp;
    opening->assets = std::make_unique<AssetPreload>(assets, root, window, m_Observer);
    m_Opening = std::move(opening);
}

float LevelOpen::ShowBar(float fraction)
{
    m_Opening->barShown = std::max(m_Opening->barShown, fraction);
    return m_Opening->barShown;
}

std::optional<LevelOpen::Opened> LevelOpen::Poll()
{
    // The frame after a level took its place has drawn it.
    m_Undrawn = false;
    m_Stopping.erase(std::remove_if(m_Stopping.begin(), m_Stopping.end(),
                                    [](const std::unique_ptr<AssetPreload>& load) { return load->Stopped(); }),
                     m_Stopping.end());
    if (!m_Opening) return std::nullopt;
    Opening& opening = *m_Opening;
    const double start = SteadySeconds();
    const double restOfFrame = opening.lastPoll > 0.0 ? start - opening.lastPoll - opening.lastUpload : 0.0;
    opening.assets->Upload(std::clamp(restOfFrame, kMinUploadSeconds, kMaxUploadSeconds));
    opening.lastPoll = start;
    opening.lastUpload = SteadySeconds() - start;
    if (!opening.assets->Done()) return std::nullopt;
    const std::unique_ptr<Opening> done = std::move(m_Opening);
    return Opened{std::move(done->world), done->path, done->stamp, std::move(done->assets), done->startUp};
}

void LevelOpen::Drop()
{
    if (!m_Opening) return;
    m_Opening->assets->Stop();
    m_Stopping.push_back(std::move(m_Opening->assets));
    m_Opening.reset();
}

} // namespace qel
