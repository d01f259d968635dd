// Engine services and off-screen drawing for whole-level tests.
#include "WorldRenderServices.h"

#include "render/DebugLines.h"
#include "render/Renderer3D.h"
#include "services/Framebuffer.h"
#include "services/PostFX.h"
#include "world/AssetCache.h"
#include "world/PrimitiveMeshes.h"
#include "world/World.h"
#include "world/WorldRender.h"

#include <glad/gl.h>

namespace qel::test {

WorldRenderServices::WorldRenderServices()
{
    // Set up in this order; the destructor shuts them down in the reverse order.
    Renderer3D::Init();
    PostFX::Init();
    DebugLines::Init();
    CreatePrimitiveMeshes();
}

WorldRenderServices::~WorldRenderServices()
{
    // The asset caches are emptied first, before the meshes and services they were used with go.
    ClearAssetCaches();
    DestroyPrimitiveMeshes();
    DebugLines::Shutdown();
    PostFX::Shutdown();
    Renderer3D::Shutdown();
}

Image RenderWorld(const GlContext& gl, const World& world, const Camera& camera,
                  const WorldRenderOptions& options, int width, int height, float time)
{
    // Multisampled and resolved like the editor's viewport.
    constexpr int kViewportSamples = 4;
    Framebuffer target(kViewportSamples);
    target.Resize(width, height);
    target.Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Zeroed just before the draw, so the statistics cover this draw alone.
    Renderer3D::ResetStats();
    world.Render(camera, options, time);

    target.Resolve();
    // The pixels come from the resolved single-sample target, since a multisampled buffer cannot
    // be read back directly.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.ResolveFbo());
    Image image = gl.ReadPixels(width, height);
    // The default framebuffer is bound again before the local target is freed on return.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return image;
}

} // namespace qel::test
