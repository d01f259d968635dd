// A large model's GPU buffers filled on a thread of its own, through a
// hidden context that shares its objects with the window's: the driver
// takes seconds to fill a buffer of a few hundred megabytes, which would
// otherwise stop the picture. The window's thread only makes the vertex
// array once the buffers are whole.
#pragma once

#include "core/JobThread.h"
#include "editor/SharedGlContext.h"
#include "render/GlObject.h"
#include "world/AssetCache.h"

#include <cstdint>
#include <memory>
#include <optional>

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

    bool Done() const { return !m_Fill || m_Fill->Done(); }
    // Once done: the model on the filled buffers, null for an empty one.
    // Window thread, once.
    std::unique_ptr<CachedMesh> Take();

private:
    void Fill();

    ModelFileData m_Data;
    std::optional<SharedGlContext> m_Context;  // none for an empty model
    GlBuffer m_Vbo;
    GlBuffer m_Ibo;
    std::uint32_t m_IndexCount = 0;
    MeshBounds m_Bounds;
    std::optional<JobThread> m_Fill;  // none where there is nothing to fill on it
};

} // namespace qel
