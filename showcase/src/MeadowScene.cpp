// "Vudivar Ovodid"'s frame: the hunt, the walker and fly mode, the ball,
// drawing, the on-screen texts and the "Meadow tweaks" panel.
#include "MeadowScene.h"

#include "app/AppMenus.h"
#include "app/Application.h"
#include "core/Input.h"

#include <GLFW/glfw3.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel::showcase {

namespace {

// The walker's start on the path's centre line at z = 22:
// 14 sin(0.99) + 10 sin(1.286).
constexpr float kStartX = 21.301552f;
// Its height comes from MeadowHeight when the walker is placed.
constexpr float kStartZ = 22.0f;
constexpr float kEyeHeight = 1.7f;
constexpr float kWalkSpeed = 4.5f;
constexpr float kRunSpeed = 9.0f;
constexpr float kJumpSpeed = 6.0f;
// A jump of 6 m/s against 18 m/s² rises 6² / (2 * 18) = 1 m, reaching its top after 1/3 s.
constexpr float kGravity = 18.0f;
// The walker's x and z are held within ±85 m.
constexpr float kWalkBound = 85.0f;
constexpr float kMaxLookPitch = 85.0f;
// Degrees of yaw and pitch per unit of mouse motion, before the input's mouse sensitivity
// multiplies it.
constexpr float kLookScale = 0.12f;
// Measured from the catch point Step chooses.
constexpr float kCatchDistance = 1.7f;
constexpr float kFireflyRadius = 50.0f;  // hunts spread over this disc
constexpr float kFireflyHover = 1.1f;
// The red ball circles this x, z point at radius 12 m; at 0.35 rad/s one lap takes 2π / 0.35 ≈ 18
// s.
const glm::vec2 kBallCentre{8.0f, 8.0f};
constexpr float kBallOrbit = 12.0f;
constexpr float kBallSpeed = 0.35f;  // radians per second along the orbit

// Fixed, auto-sized overlay windows for the hunt line and the control hint; they save no settings
// and do not take focus as they appear.
constexpr ImGuiWindowFlags kTextWindowFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;

const ImVec4 kDoneColor{1.0f, 0.85f, 0.3f, 1.0f};
const ImVec4 kCountColor{1.0f, 0.85f, 0.35f, 1.0f};
constexpr ImU32 kCrosshairColor = 0xC8FFFFFF;

// Sets only colour and emissive; the rest keep Material's defaults.
Material Plain(const glm::vec4& color, float emissive = 0.0f)
{
    Material m;
    m.color = color;
    m.emissive = emissive;
    return m;
}

// The ranges of the "Meadow tweaks" sliders, also enforced where the values
// are used: Ctrl+click lets a user type any number.
struct TweakRange
{
    float min;
    float max;
};
constexpr TweakRange kBladeHeightRange{0.2f, 2.5f};
constexpr TweakRange kBladeWidthRange{0.01f, 0.2f};
constexpr TweakRange kDryAmountRange{0.0f, 1.0f};
constexpr TweakRange kDensityRange{2.0f, 80.0f};
constexpr TweakRange kWindDirectionRange{-180.0f, 180.0f};
constexpr TweakRange kWindStrengthRange{0.0f, 2.0f};
constexpr TweakRange kWindSpeedRange{0.0f, 5.0f};
constexpr TweakRange kGustScaleRange{0.01f, 0.3f};
constexpr TweakRange kFlutterRange{0.0f, 0.4f};
constexpr TweakRange kLodStartRange{5.0f, 100.0f};
// LOD end's upper bound; its lower bound follows LOD start.
constexpr float kLodEndMax = 200.0f;  // LOD end starts 1 m beyond LOD start
constexpr TweakRange kMaxDistanceRange{20.0f, 250.0f};
constexpr TweakRange kPushRadiusRange{0.2f, 5.0f};
constexpr TweakRange kPushStrengthRange{0.0f, 2.0f};
constexpr TweakRange kSunElevationRange{2.0f, 89.0f};
constexpr TweakRange kSunAzimuthRange{0.0f, 360.0f};
constexpr TweakRange kSunIntensityRange{0.0f, 3.0f};
constexpr TweakRange kAmbientRange{0.0f, 1.5f};
constexpr TweakRange kFogRange{0.0f, 0.03f};

// For LOD start 30, LOD end may be 31..200.
TweakRange LodEndRange(float lodStart) { return {lodStart + 1.0f, kLodEndMax}; }

bool Slider(const char* label, float* value, TweakRange range, const char* format = "%.3f")
{
    return ImGui::SliderFloat(label, value, range.min, range.max, format, ImGuiSliderFlags_AlwaysClamp);
}

// A typed "nan" passes a plain clamp.
void Clamp(float& value, TweakRange range)
{
    // Infinities land on the nearer bound through clamp.
    value = std::isnan(value) ? range.min : std::clamp(value, range.min, range.max);
}

} // namespace

// ---- Scene -------------------------------------------------------------------

MeadowScene::MeadowScene() = default;

const char* MeadowScene::GetName() const { return "Vudivar Ovodid"; }

const char* MeadowScene::GetDescription() const
{
    return "3D. Wander a windy meadow full of swaying grass and catch all 12 glowing fireflies as fast as you can.";
}

const char* MeadowScene::GetHowToPlayText() const
{
    return "Click the game to look around with the mouse.\nW A S D - walk     Shift - run     Space - jump\n"
           "F - switch to free-fly camera (hold right mouse to look, Q/E down/up)\n"
           "R - new hunt (fireflies move to new spots)";
}

std::uint32_t MeadowScene::GetAccentColor() const { return 0x6FCF5A; }

void MeadowScene::OnEnter()
{
    // World, start and first hunt are made once; later entries find the walker and hunt where they
    // were left.
    if (!built) {
        BuildWorld();
        PlaceWalkerAtStart();
        SpawnFireflies();
        built = true;
    }
    // Runs on every entry, first or not.
    OnQualityChanged();
}

// Leaving the scene releases the mouse, so other scenes start with a free cursor.
void MeadowScene::OnExit() { Input::SetMouseCaptured(false); }

void MeadowScene::OnRestart()
{
    // Keeps the world and the best time but puts the walker back at the start and deals a new
    // hunt.
    PlaceWalkerAtStart();
    SpawnFireflies();
}

float MeadowScene::Now() const { return app ? app->time : 0.0f; }

void MeadowScene::ClampTweaks()
{
    // Runs before each step and each render, so a typed value is in range by the time it is used.
    Clamp(grass.bladeHeight, kBladeHeightRange);
    Clamp(grass.bladeWidth, kBladeWidthRange);
    Clamp(grass.dryAmount, kDryAmountRange);
    Clamp(grassDensity, kDensityRange);
    Clamp(grass.windStrength, kWindStrengthRange);
    Clamp(grass.windSpeed, kWindSpeedRange);
    Clamp(grass.gustScale, kGustScaleRange);
    Clamp(grass.flutter, kFlutterRange);
    // lodStart is clamped before lodEnd, whose lower bound is read from it.
    Clamp(grass.lodStart, kLodStartRange);
    Clamp(grass.lodEnd, LodEndRange(grass.lodStart));
    Clamp(grass.maxDistance, kMaxDistanceRange);
    Clamp(grass.interactRadius, kPushRadiusRange);
    Clamp(grass.interactStrength, kPushStrengthRange);
    // Wind direction is not here: it is stored as a vector, and the panel only offers angles from
    // atan2, already within ±180.
    Clamp(sunElevation, kSunElevationRange);
    Clamp(sunAzimuth, kSunAzimuthRange);
    Clamp(environment.sunIntensity, kSunIntensityRange);
    Clamp(environment.ambient, kAmbientRange);
    Clamp(environment.fogDensity, kFogRange);
}

void MeadowScene::PlaceWalkerAtStart()
{
    const float h = MeadowHeight(kStartX, kStartZ);
    walkerFeet = glm::vec3(kStartX, h, kStartZ);
    walkerVelY = 0.0f;
    camera.position = glm::vec3(kStartX, h + kEyeHeight, kStartZ);
    camera.yaw = -100.0f;
    camera.pitch = -4.0f;
    // A placement always puts the walker on foot, whatever mode was active.
    walking = true;
}

void MeadowScene::SpawnFireflies()
{
    // The seed is the scene time in whole milliseconds: a hunt dealt at 12.3456 s gets seed 12345,
    // so hunts dealt at different times land on different spots; with no application Now is 0 and
    // every hunt repeats.
    Pcg32 rng(static_cast<std::uint64_t>(1000.0f * Now()));
    fireflies.clear();
    for (int i = 0; i < kFireflyCount; ++i) {
        const float angle = rng.Range(0.0f, glm::two_pi<float>());
        // For a uniform NextFloat, the square root spreads fireflies evenly over the disc's area
        // instead of crowding its centre.
        const float r = std::sqrt(rng.NextFloat()) * kFireflyRadius;
        Firefly f;
        f.phase = rng.Range(0.0f, 6.28f);
        const float x = std::cos(angle) * r;
        const float z = std::sin(angle) * r;
        // home is the hover point 1.1 m above the ground; Step bobs position around it.
        f.home = f.position = glm::vec3(x, MeadowHeight(x, z) + kFireflyHover, z);
        fireflies.push_back(f);
    }
    // The counters reset with the list, so caught never counts fireflies of an earlier hunt.
    caught = 0;
    huntTime = 0.0f;
    huntDone = false;
}

void MeadowScene::OnUpdate(float dt)
{
    camera.aspect = app->window->GetAspectRatio();
    MeadowInput in;
    in.toggleFly = Input::KeyPressed(GLFW_KEY_F);
    in.newHunt = Input::KeyPressed(GLFW_KEY_R);
    in.click = Input::MousePressed(GLFW_MOUSE_BUTTON_LEFT) || Input::MousePressed(GLFW_MOUSE_BUTTON_RIGHT);
    in.jump = Input::KeyPressed(GLFW_KEY_SPACE);
    in.mouseCaptured = Input::IsMouseCaptured();
    in.fly = ReadFlyCameraInput();
    // None leaves the capture as it is.
    const CursorRequest request = Step(dt, in);
    if (request != CursorRequest::None) Input::SetMouseCaptured(request == CursorRequest::Capture);
}

CursorRequest MeadowScene::Step(float dt, const MeadowInput& in)
{
    // Clamped first, so this step's movement and grass settings see valid values.
    ClampTweaks();
    CursorRequest request = CursorRequest::None;
    if (in.toggleFly) {
        walking = !walking;
        // Switching mode either way frees the mouse.
        request = CursorRequest::Release;
        // Back on foot, the feet drop to the ground under the flying camera; UpdateWalk then moves
        // the camera onto them.
        if (walking)
            walkerFeet = glm::vec3(camera.position.x, MeadowHeight(camera.position.x, camera.position.z),
                                   camera.position.z);
    }
    // The toggle has released the mouse before the movement reads it; a
    // click of the same frame captures it again.
    MeadowInput move = in;
    if (in.toggleFly) move.mouseCaptured = false;
    const CursorRequest moved = walking ? UpdateWalk(dt, move) : flyCamera.Update(camera, move.fly, dt);
    // A movement request, capture on a click while walking or one from the fly camera, overrides
    // the release.
    if (moved != CursorRequest::None) request = moved;

    ballAngle += kBallSpeed * dt;
    const float bx = kBallCentre.x + kBallOrbit * std::cos(ballAngle);
    const float bz = kBallCentre.y + kBallOrbit * std::sin(ballAngle);
    // The ball rides 0.6 m above the ground.
    ballPos = glm::vec3(bx, MeadowHeight(bx, bz) + 0.6f, bz);

    // On foot, catching is measured 1 m above the feet; in flight, at the camera.
    const glm::vec3 catchPoint = walking ? walkerFeet + glm::vec3(0.0f, 1.0f, 0.0f) : camera.position;
    const float t = Now();
    for (Firefly& f : fireflies) {
        // Each firefly bobs around home by up to 0.6 m sideways and 0.35 m up and down, offset by
        // its own phase.
        f.position = f.home + glm::vec3(0.6f * std::sin(f.phase + 0.9f * t), 0.35f * std::sin(f.phase + 2.1f * t),
                                        0.6f * std::cos(f.phase + 0.7f * t));
        // A firefly is counted once; after that it is skipped in drawing and in the nearest
        // distance.
        if (!f.caught && glm::length(f.position - catchPoint) < kCatchDistance) {
            f.caught = true;
            caught += 1;
        }
    }
    // The timer stops at the last catch; bestTime 0 means no finished hunt yet, so the first
    // finish always sets it.
    if (!huntDone) {
        huntTime += dt;
        if (caught == static_cast<int>(fireflies.size())) {
            huntDone = true;
            if (bestTime == 0.0f || huntTime < bestTime) bestTime = huntTime;
        }
    }
    // A new hunt is dealt after the catch and timer checks, so its reset counts stay at zero until
    // the next step.
    if (in.newHunt) SpawnFireflies();

    environment.SetSunAngles(sunElevation, sunAzimuth);
    environment.time = t;
    // Grass bends around the ball always and around the feet only on foot; a flying camera pushes
    // nothing.
    if (walking) grass.SetInteractors({ballPos, walkerFeet});
    else grass.SetInteractors({ballPos});
    return request;
}

CursorRequest MeadowScene::UpdateWalk(float dt, const MeadowInput& in)
{
    // A click asks for capture, and the look below already applies in that frame.
    const CursorRequest request = in.click ? CursorRequest::Capture : CursorRequest::None;
    if (in.mouseCaptured || in.click) {
        const float k = kLookScale * in.fly.mouseSensitivity;
        camera.yaw += in.fly.mouseDelta.x * k;
        // Moving the mouse down (positive y) lowers the pitch, held within ±85°.
        camera.pitch = std::clamp(camera.pitch - in.fly.mouseDelta.y * k, -kMaxLookPitch, kMaxLookPitch);
    }

    glm::vec3 f = camera.Forward();
    // Flattened to the ground plane so the view's pitch neither slows walking nor lifts the
    // walker.
    f.y = 0.0f;
    f = glm::normalize(f);
    const glm::vec3 right = glm::normalize(glm::cross(f, glm::vec3(0.0f, 1.0f, 0.0f)));
    glm::vec3 move(0.0f);
    if (in.fly.forward) move += f;
    if (in.fly.back) move -= f;
    if (in.fly.right) move += right;
    if (in.fly.left) move -= right;
    if (glm::length(move) > 0.0f) {
        // Normalised so a diagonal is no faster: 4.5 m/s walking, 9 with the run key, 0.075 m per
        // frame at 60 fps walking.
        const glm::vec3 step = glm::normalize(move) * (in.fly.boost ? kRunSpeed : kWalkSpeed) * dt;
        walkerFeet.x += step.x;
        walkerFeet.z += step.z;
    }
    walkerFeet.x = std::clamp(walkerFeet.x, -kWalkBound, kWalkBound);
    walkerFeet.z = std::clamp(walkerFeet.z, -kWalkBound, kWalkBound);
    const float ground = MeadowHeight(walkerFeet.x, walkerFeet.z);

    // onGround is set only by a landing and cleared only by a jump.
    if (onGround && in.jump) {
        onGround = false;
        walkerVelY = kJumpSpeed;
    }
    walkerVelY -= kGravity * dt;
    const float y = walkerFeet.y + walkerVelY * dt;
    // If this step's move would reach or pass the ground, the feet snap to it and vertical speed
    // resets; otherwise they keep rising or falling, which also takes the walker down slopes.
    if (ground >= y) {
        walkerFeet.y = ground;
        walkerVelY = 0.0f;
        onGround = true;
    } else {
        walkerFeet.y = y;
    }
    camera.position = walkerFeet + glm::vec3(0.0f, kEyeHeight, 0.0f);
    return request;
}

const Mesh& MeadowScene::PropMesh(int meshIndex) const
{
    // Index 0 is the cube, 1 the sphere, each higher index a rock: index 4 gives rockMeshes[2].
    if (meshIndex == 0) return *cubeMesh;
    if (meshIndex == 1) return *sphereMesh;
    return *rockMeshes[static_cast<std::size_t>(meshIndex - 2)];
}

void MeadowScene::OnRender()
{
    ClampTweaks();  // the panel may be edited while the game is paused
    const float t = Now();
    // Sky, terrain, props, ball and fireflies go first; grass is drawn last in the same scene.
    Renderer3D::BeginScene(camera, environment);
    Renderer3D::DrawSky();
    Renderer3D::DrawMesh(*terrainMesh, glm::mat4(1.0f), Plain(glm::vec4(1.0f)));
    for (const MeadowProp& p : props) Renderer3D::DrawMesh(PropMesh(p.meshIndex), p.model, p.material);

    glm::mat4 ball = glm::translate(glm::mat4(1.0f), ballPos);
    ball = glm::rotate(ball, -12.0f * ballAngle, glm::vec3(0.0f, 0.0f, 1.0f));
    ball = glm::scale(ball, glm::vec3(1.2f));
    Renderer3D::DrawMesh(*sphereMesh, ball, Plain(glm::vec4(0.85f, 0.25f, 0.2f, 1.0f)));

    for (const Firefly& f : fireflies) {
        if (f.caught) continue;
        // pulse runs 0.6..1.0, so a firefly's scale runs 0.168..0.28; emissive 0.9 makes it glow.
        const float pulse = 0.8f + 0.2f * std::sin(6.0f * t + f.phase);
        const glm::mat4 model = glm::scale(glm::translate(glm::mat4(1.0f), f.position), glm::vec3(0.28f * pulse));
        Renderer3D::DrawMesh(*sphereMesh, model, Plain(glm::vec4(1.0f, 0.75f, 0.15f, 1.0f), 0.9f));
    }
    grass.Draw();
    Renderer3D::EndScene();
}

void MeadowScene::OnUI()
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float centreX = vp->WorkPos.x + vp->WorkSize.x / 2.0f;

    ImGui::SetNextWindowPos(ImVec2(centreX, vp->WorkPos.y + 14.0f), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.45f);
    if (const ScopedWindow hunt("##hunt", kTextWindowFlags); hunt) {
        ImGui::PushFont(app->fonts[1]);
        // Once the hunt is done, the count, timer and distance give way to the finish message.
        if (huntDone) {
            ImGui::TextColored(kDoneColor, "All fireflies caught in %.1fs!   Press R to play again", huntTime);
        } else {
            ImGui::TextColored(kCountColor, "Fireflies %d / %d", caught, static_cast<int>(fireflies.size()));
            ImGui::SameLine(0.0f, 28.0f);
            ImGui::Text("%.1fs", huntTime);
            ImGui::SameLine(0.0f, 28.0f);
            // Distance from the camera, not the catch point, to the nearest uncaught firefly,
            // shown in whole metres.
            float nearest = std::numeric_limits<float>::max();
            for (const Firefly& f : fireflies)
                if (!f.caught) nearest = std::min(nearest, glm::length(f.position - camera.position));
            ImGui::TextDisabled("nearest %.0f m", nearest);
        }
        ImGui::PopFont();
        // Shown once a first hunt has finished.
        if (bestTime > 0.0f) ImGui::TextDisabled("Best time: %.1fs", bestTime);
    }

    const bool captured = Input::IsMouseCaptured();
    ImGui::SetNextWindowPos(ImVec2(centreX, vp->WorkPos.y + vp->WorkSize.y - 14.0f), ImGuiCond_Always,
                            ImVec2(0.5f, 1.0f));
    ImGui::SetNextWindowBgAlpha(0.4f);
    if (const ScopedWindow hint("##meadowhint", kTextWindowFlags); hint) {
        // The hint follows the mode: fly controls, captured walking, or a prompt to click first.
        if (!walking) ImGui::TextUnformatted("Hold right mouse to look   WASD / Q E move   Shift fast   F walk");
        else if (captured) ImGui::TextUnformatted("WASD walk   Shift run   Space jump   F fly   R new hunt");
        else ImGui::TextUnformatted("Click to look around   |   WASD walk   Shift run   Space jump   F fly");
    }
    // A centre dot while the mouse is captured.
    if (captured) ImGui::GetForegroundDrawList()->AddCircleFilled(vp->GetCenter(), 3.0f, kCrosshairColor);
}

void MeadowScene::OnDevToolsUI()
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Placed and sized only on first use, so the user's layout stands afterwards; height 0 lets
    // ImGui fit the contents.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + 12.0f, vp->WorkPos.y + 12.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(380.0f, 0.0f), ImGuiCond_FirstUseEver);
    const ScopedWindow panel("Meadow tweaks", 0);
    if (!panel) return;
    ImGui::Text("Blades: %u total, %u drawn", grass.totalBlades, grass.drawnBlades);
    ImGui::Text("Chunks: %u / %u visible, %u draws", grass.visibleChunks, grass.totalChunks, grass.drawCalls);
    DrawGrassTweaks();
    DrawSkyTweaks();
}

void MeadowScene::DrawGrassTweaks()
{
    if (ImGui::CollapsingHeader("Grass", ImGuiTreeNodeFlags_DefaultOpen)) {
        Slider("Height", &grass.bladeHeight, kBladeHeightRange);
        Slider("Width", &grass.bladeWidth, kBladeWidthRange);
        ImGui::ColorEdit3("Root", &grass.baseColor.x);
        ImGui::ColorEdit3("Tip", &grass.tipColor.x);
        ImGui::ColorEdit3("Dry", &grass.dryColor.x);
        Slider("Dry amount", &grass.dryAmount, kDryAmountRange);
        Slider("Density /m2", &grassDensity, kDensityRange);
        // The density slider only sets grassDensity; this button calls BuildGrass.
        if (ImGui::Button("Rebuild grass")) BuildGrass();
    }
    if (ImGui::CollapsingHeader("Wind", ImGuiTreeNodeFlags_DefaultOpen)) {
        // The angle is derived each frame from the stored vector: windDir (0, 1) shows 90°.
        float degrees = glm::degrees(std::atan2(grass.windDir.y, grass.windDir.x));
        if (Slider("Direction", &degrees, kWindDirectionRange)) {
            // On change the clamped angle becomes a unit vector again, so the wind vector keeps
            // length 1 whatever was typed.
            Clamp(degrees, kWindDirectionRange);
            const float radians = glm::radians(degrees);
            grass.windDir = glm::vec2(std::cos(radians), std::sin(radians));
        }
        Slider("Strength", &grass.windStrength, kWindStrengthRange);
        Slider("Speed", &grass.windSpeed, kWindSpeedRange);
        Slider("Gust size", &grass.gustScale, kGustScaleRange);
        Slider("Flutter", &grass.flutter, kFlutterRange);
    }
    if (ImGui::CollapsingHeader("LOD & interaction")) {
        Slider("LOD start", &grass.lodStart, kLodStartRange);
        // The lower bound of this slider moves with LOD start.
        Slider("LOD end", &grass.lodEnd, LodEndRange(grass.lodStart));
        Slider("Max distance", &grass.maxDistance, kMaxDistanceRange);
        Slider("Push radius", &grass.interactRadius, kPushRadiusRange);
        Slider("Push strength", &grass.interactStrength, kPushStrengthRange);
    }
}

void MeadowScene::DrawSkyTweaks()
{
    // While the section is collapsed none of its sliders run.
    if (!ImGui::CollapsingHeader("Sky & light")) return;
    Slider("Sun elevation", &sunElevation, kSunElevationRange);
    Slider("Sun azimuth", &sunAzimuth, kSunAzimuthRange);
    Slider("Sun intensity", &environment.sunIntensity, kSunIntensityRange);
    ImGui::ColorEdit3("Sun", &environment.sunColor.x);
    ImGui::ColorEdit3("Sky", &environment.skyColor.x);
    ImGui::ColorEdit3("Horizon", &environment.horizonColor.x);
    Slider("Ambient", &environment.ambient, kAmbientRange);
    // Four decimals, since the fog range tops out at 0.03.
    Slider("Fog", &environment.fogDensity, kFogRange, "%.4f");
}

} // namespace qel::showcase
