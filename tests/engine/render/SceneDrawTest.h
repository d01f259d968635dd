// A GL test with the 3D renderer running, for the drawers that take the
// scene's camera and lighting from it (grass fields, water surfaces).
#pragma once

#include "RenderTestSupport.h"

#include "render/Camera.h"
#include "render/Renderer3D.h"

#include <functional>

namespace qel::test {

class SceneDrawTest : public GlTest
{
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        Renderer3D::Init();
        Renderer3D::ResetStats();
    }
    void TearDown() override { Renderer3D::Shutdown(); }

    // Runs draw inside a fog-free scene seen by camera, on a cleared
    // size x size target, and returns the pixels.
    Image RenderScene(int size, const Camera& camera, const std::function<void()>& draw)
    {
        return Render(size, [&] {
            Environment environment;
            environment.fogDensity = 0.0f;
            Renderer3D::BeginScene(camera, environment);
            draw();
            Renderer3D::EndScene();
        });
    }
};

} // namespace qel::test
