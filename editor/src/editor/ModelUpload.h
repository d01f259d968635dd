// A large model's GPU buffers filled on a thread of its own, through a
// hidden context that shares its objects with the window's: the driver
// takes seconds to fill a buffer of a few hundred megabytes, which would
// otherwise stop the picture. The window's thread only makes the vertex
// array once the buffers are whole.
#pragma once

#include "world/AssetCache.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

struct GLFWwindow;

namespace qel {

class ModelUpload
{
public:
    // Starts filling the buffers from data at once; where no shared context
    // can be had, they are filled by the first Take instead. Window thread.
    ModelUpload(GLFWwindow* window, ModelFileData&& data);
    // Waits for the thread and deletes buffers never taken. Window thread.
    ~ModelUpload();
    ModelUpload(const ModelUpload&) = delete;
    ModelUpload& operator=(const ModelUpload&) = delete;

    bool Done() const { return m_Done.load(std::memory_order_acquire); }
    // Once done: the model on the filled buffers, null for an empty one.
    // Window thread, once.
    std::unique_ptr<CachedMesh> Take();

private:
    void Fill();

    ModelFileData m_Data;
    GLFWwindow* m_Context = nullptr;  // hidden, shares with the window
    unsigned m_Vbo = 0;
    unsigned m_Ibo = 0;
    std::uint32_t m_IndexCount = 0;
    MeshBounds m_Bounds;
    std::atomic<bool> m_Done{false};
    std::thread m_Thread;
};

} // namespace qel
