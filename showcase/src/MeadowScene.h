// "Vudivar Ovodid": a windy meadow of rolling hills with a dirt path, rocks,
// trees and instanced grass, where the player walks (or flies) and catches
// the fireflies against the clock. The world's shape functions are pure,
// and the frame step takes its input as a record, so both run in tests.
#pragma once

#include "ShowcaseRandom.h"
#include "app/FlyCamera.h"
#include "app/Scene.h"
#include "render/Camera.h"
#include "render/GrassField.h"
#include "render/Mesh.h"
#include "render/Renderer3D.h"

#include <glm/glm.hpp>

#include <memory>
#include <vector>

namespace qel::showcase {

// ---- Types -------------------------------------------------------------------

// A rock or a tree part, placed once.
struct MeadowProp
{
    glm::mat4 model{1.0f};
    Material material;
    int meshIndex = 0;  // 0 cube, 1 sphere, 2 and up the rock shapes
};

struct Firefly
{
    glm::vec3 home{0.0f};
    glm::vec3 position{0.0f};
    float phase = 0.0f;
    bool caught = false;
};

// One frame of the keys and mouse the meadow reads. The walker shares the
// fly controller's keys: W S A D, left Shift to run, and its mouse delta.
struct MeadowInput
{
    bool toggleFly = false;  // F went down
    bool newHunt = false;    // R went down
    bool click = false;      // left or right button went down
    bool jump = false;       // Space went down
    bool mouseCaptured = false;
    FlyCameraInput fly;
};

// ---- World functions -----------------------------------------------------------

// Terrain height in metres: rolling fbm hills and a rim rising from 68 m
// (square distance) to 22 m higher at 90 m.
float MeadowHeight(float x, float z);

// ---- Scene -------------------------------------------------------------------

class MeadowScene : public Scene
{
public:
    static constexpr int kFireflyCount = 12;

    MeadowScene();

    const char* GetName() const override;
    const char* GetDescription() const override;
    const char* GetHowToPlayText() const override;
    std::uint32_t GetAccentColor() const override;
    void OnEnter() override;
    void OnExit() override;
    void OnRestart() override;
    void OnQualityChanged() override;
    void OnUpdate(float dt) override;
    void OnRender() override;
    void OnUI() override;
    void OnDevToolsUI() override;

    // Distance across the dirt path from its winding centre line.
    static float PathDistance(float x, float z);
    // Keep probability of a grass blade: none on the path, thinned in
    // clearings.
    static float GrassDensity(float x, float z);
    // Vertex colour of the terrain: dirt path, meadow, bare rock on slopes.
    static glm::vec3 TerrainColor(float x, float z, const glm::vec3& normal);
    // The rocks and trees of the world (generator seeded with 42).
    static std::vector<MeadowProp> PlaceProps();

    void BuildWorld();
    // Builds the grass at grassDensity, after ClampTweaks.
    void BuildGrass();
    // Brings every value of the "Meadow tweaks" panel into its slider's
    // range (a typed value may lie outside it, a typed "nan" becomes the
    // minimum); the frame step, drawing and the grass build call it first.
    void ClampTweaks();
    // Grass density for quality 0..2 (clamped) and a rebuild when it differs
    // from the quality the grass was built for.
    void ApplyQuality(int quality);
    void PlaceWalkerAtStart();
    void SpawnFireflies();
    // The frame's work; the answer is what the cursor should do.
    CursorRequest Step(float dt, const MeadowInput& input);
    CursorRequest UpdateWalk(float dt, const MeadowInput& input);

    bool built = false;
    Camera camera;
    FlyCameraController flyCamera;
    Environment environment;
    float sunElevation = 28.0f;
    float sunAzimuth = 215.0f;
    std::unique_ptr<Mesh> terrainMesh;
    std::unique_ptr<Mesh> cubeMesh;
    std::unique_ptr<Mesh> sphereMesh;
    std::vector<std::unique_ptr<Mesh>> rockMeshes;
    std::vector<MeadowProp> props;
    GrassField grass;
    float grassDensity = 22.0f;
    int grassQuality = -1;
    bool walking = true;
    glm::vec3 walkerFeet{0.0f};
    float walkerVelY = 0.0f;
    bool onGround = true;
    glm::vec3 ballPos{0.0f};
    float ballAngle = 0.0f;
    std::vector<Firefly> fireflies;
    int caught = 0;
    float huntTime = 0.0f;
    bool huntDone = false;
    float bestTime = 0.0f;
    float terrainSize = 180.0f;
    float grassHalfSize = 75.0f;

private:
    float Now() const;
    const Mesh& PropMesh(int meshIndex) const;
    void DrawGrassTweaks();
    void DrawSkyTweaks();
};

} // namespace qel::showcase
