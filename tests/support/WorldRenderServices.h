// Drawing whole levels in tests and test tools: the engine services a world
// draw needs for one scope, and a draw into an off-screen target read back
// as an image.
#pragma once

#include "TestSupport.h"

namespace qel {
struct Camera;
struct World;
struct WorldRenderOptions;
} // namespace qel

namespace qel::test {

// The 3D renderer, post-processing, debug lines and the primitive meshes,
// set up for the lifetime of the object; the asset caches are emptied when
// it ends. Needs a current GL context for its whole life.
class WorldRenderServices
{
public:
    WorldRenderServices();
    ~WorldRenderServices();
    WorldRenderServices(const WorldRenderServices&) = delete;
    WorldRenderServices& operator=(const WorldRenderServices&) = delete;
};

// World::Render, with gl current, into a fresh multisampled width x height
// viewport framebuffer; its resolved pixels, top row first. The renderer's
// statistics are zeroed first, so afterwards they hold this draw alone.
Image RenderWorld(const GlContext& gl, const World& world, const Camera& camera,
                  const WorldRenderOptions& options, int width, int height, float time = 0.0f);

} // namespace qel::test
