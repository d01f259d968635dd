// The player controller (look, walk, push-out against solid boxes, ground,
// jump, gravity, swimming, falling out of the world) and the game rules
// (spin and bob, collectibles, triggers, win and lose, message, HUD lines),
// and following the solids that moved between frames.
#include "gameplay/PlayRuntime.h"

#include "app/Application.h"
#include "core/Input.h"
#include "gameplay/ConsoleLog.h"
#include "gameplay/Hud.h"
#include "gameplay/SolidIndex.h"
#include "services/Audio.h"
#include "world/World.h"

#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace qel {

namespace {

// The player's eye and body centre above the feet (the body: SolidBoxes.h).
constexpr float kEyeHeight = 1.65f;
constexpr float kBodyCentreHeight = 0.9f;
// Begin and respawns put the feet this far above the spawn point.
constexpr float kSpawnLift = 0.05f;

constexpr float kLookFactor = 0.12f;
constexpr float kMaxLookPitch = 85.0f;
constexpr float kRunFactor = 1.8f;
constexpr float kWaterSpeedFactor = 0.55f;
// Feet this far below a surface count as in the water.
constexpr float kWadeDepth = 0.2f;
constexpr float kNoGround = -1e9f;
constexpr float kGravity = 20.0f;
// Jump heights at or below kMinJumpHeight take off at kLowJumpSpeed.
constexpr float kMinJumpHeight = 0.1f;
constexpr float kLowJumpSpeed = 2.0f;
// Swimming: the feet float this far below the surface; a stroke's speed.
constexpr float kFloatDepth = 1.35f;
constexpr float kSwimStrokeSpeed = 4.5f;
constexpr float kGroundedGap = 0.05f;
constexpr float kFallLimit = -60.0f;
constexpr float kMinDirectionLength = 1e-4f;

// Collectibles are reached within half their largest scale plus this.
constexpr float kCollectReach = 1.0f;
// Trigger boxes: half the size of a meshless candidate, and the margin.
constexpr float kMarkerTriggerHalfSize = 0.5f;
constexpr float kTriggerMargin = 0.15f;

bool IsFinite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsCollectible(const Entity& e)
{
    return e.behaviour && e.behaviour->collectible;
}

// The ground under the feet: a height, and the solid that carries them.
struct GroundQuery
{
    float height = kNoGround;
    std::uint32_t solidId = 0;  // 0: terrain or nothing
};

// How far the feet are from the rectangle of box, seen from above.
float SideGap(const glm::vec3& feet, const SolidBox& box)
{
    const float dx = feet.x - std::clamp(feet.x, box.min.x, box.max.x);
    const float dz = feet.z - std::clamp(feet.z, box.min.z, box.max.z);
    return std::sqrt(dx * dx + dz * dz);
}

// The highest box top the feet stand over and can step onto, or g. The
// carrier is one of those boxes too, chosen by their drawn boxes (BoxKind):
// the highest drawn top above g, of equal tops the one nearest the feet,
// so a neighbour whose widened box reaches over the joint carries nobody.
GroundQuery GroundOnBoxes(const glm::vec3& feet, const World& world, const std::vector<SolidSighting>& solids, float g)
{
    GroundQuery ground{g, 0};
    float carrierTop = g;
    float carrierGap = 0.0f;
    for (const SolidSighting& solid : solids) {
        const SolidBox& box = solid.box;
        const bool over = feet.x > box.min.x - kGroundMargin && feet.x < box.max.x + kGroundMargin &&
                          feet.z > box.min.z - kGroundMargin && feet.z < box.max.z + kGroundMargin;
        if (!over || feet.y < box.max.y - kStepHeight) continue;
        ground.height = std::max(ground.height, box.max.y);
        // The look was this frame's: nothing has moved in the list since.
        if (solid.position >= world.entities.size() || world.entities[solid.position].id != solid.id) continue;
        const Bounds drawn = Entity::WorldBounds(world.entities[solid.position], BoxKind::kDrawn);
        const float top = drawn.max.y;
        const float gap = SideGap(feet, drawn);
        if (top > carrierTop || (top == carrierTop && ground.solidId != 0 && gap < carrierGap)) {
            carrierTop = top;
            carrierGap = gap;
            ground.solidId = solid.id;
        }
    }
    return ground;
}

Bounds TriggerBox(const Entity& e)
{
    Bounds box;
    if (e.mesh) {
        box = Entity::WorldBounds(e);
    } else {
        box.min = e.position - glm::vec3(kMarkerTriggerHalfSize);
        box.max = e.position + glm::vec3(kMarkerTriggerHalfSize);
    }
    box.min -= glm::vec3(kTriggerMargin);
    box.max += glm::vec3(kTriggerMargin);
    return box;
}

} // namespace

// ---- Input -----------------------------------------------------------------------

PlayInput ReadPlayInput()
{
    PlayInput in;
    in.mouseCaptured = Input::IsMouseCaptured();
    in.virtualActive = Input::IsVirtualInputActive();
    in.mouseDelta = Input::MouseDelta();
    in.virtualLook = Input::GetVirtualLook();
    in.virtualMove = Input::GetVirtualMove();
    in.forward = Input::KeyDown(GLFW_KEY_W) || Input::KeyDown(GLFW_KEY_UP);
    in.back = Input::KeyDown(GLFW_KEY_S) || Input::KeyDown(GLFW_KEY_DOWN);
    in.right = Input::KeyDown(GLFW_KEY_D) || Input::KeyDown(GLFW_KEY_RIGHT);
    in.left = Input::KeyDown(GLFW_KEY_A) || Input::KeyDown(GLFW_KEY_LEFT);
    in.run = Input::KeyDown(GLFW_KEY_LEFT_SHIFT);
    in.virtualRun = Input::VirtualRunDown();
    in.jumpPressed = Input::KeyPressed(GLFW_KEY_SPACE);
    in.virtualJump = Input::VirtualJumpPressed();
    if (g_App != nullptr) {
        in.mouseSensitivity = g_App->settings.mouseSensitivity;
        in.cameraShake = g_App->settings.cameraShake;
    }
    return in;
}

// ---- Start, respawn and the frame ---------------------------------------------------

void PlayRuntime::Begin(World& world, const Camera& fallback)
{
    camera = fallback;
    camera.fov = kPlayFieldOfView;
    view.Reset();
    won = lost = false;
    collected = total = 0;
    playTime = 0.0f;
    endText.clear();
    events.clear();
    hud.clear();
    hudFullWarned = false;
    message.clear();
    messageTimer = 0.0f;
    touching.clear();
    clock = 0.0f;
    // The first look: motion from here on is what the first frame follows.
    session.BeginLooks(world);
    standingOn = 0;
    cursorFree = false;
    buttons.Reset();
    marks.Clear();

    const auto spawn = std::find_if(world.entities.begin(), world.entities.end(),
                                    [](const Entity& e) { return e.visible && e.playerStart; });
    if (spawn != world.entities.end()) {
        checkpoint = spawn->position;
        const glm::vec3 f = spawn->Forward();
        checkpointYaw = glm::degrees(std::atan2(f.z, f.x));
    } else {
        const HeightQuery ground = world.TerrainHeightAt(fallback.position.x, fallback.position.z);
        checkpoint = {fallback.position.x, ground.found ? ground.height : 0.0f, fallback.position.z};
        checkpointYaw = fallback.yaw;
    }
    start = checkpoint;

    for (Entity& e : world.EditEntities()) {
        e.collected = false;
        e.basePosition = e.position;
        if (e.visible && IsCollectible(e)) ++total;
    }
    Respawn();
    // A new play is in first person: no box is in the view's way.
    view.Place(camera, {}, cameraShake);
}

void PlayRuntime::Respawn()
{
    ReturnToCheckpoint();
    camera.position = feet + glm::vec3(0.0f, kEyeHeight, 0.0f);
}

void PlayRuntime::ReturnToCheckpoint()
{
    // A script may have set a checkpoint that is not a number.
    feet = (IsFinite(checkpoint) ? checkpoint : start) + glm::vec3(0.0f, kSpawnLift, 0.0f);
    verticalSpeed = 0.0f;
    camera.pitch = 0.0f;
    camera.yaw = checkpointYaw;
}

void PlayRuntime::Launch(float upSpeed)
{
    grounded = false;
    verticalSpeed = upSpeed;
    feet.y += kSpawnLift;
}

void PlayRuntime::Update(World& world, float dt)
{
    buttons.BeginFrame(ReadHudPointer(hudArea, cursorFree));
    marks.Clear();
    PlayInput input = ReadPlayInput();
    input.cursorFree = cursorFree;
    Update(world, dt, input);
}

void PlayRuntime::Update(World& world, float dt, const PlayInput& input)
{
    events.clear();
    clock += dt;
    if (!won && !lost) playTime += dt;
    if (messageTimer > 0.0f) messageTimer -= dt;
    SpinAndBob(world, dt);
    AdvanceAnimations(world, dt);
    // A position or speed a script made unusable would hold the player forever.
    if (!IsFinite(feet) || !std::isfinite(verticalSpeed)) ReturnToCheckpoint();
    const std::vector<SolidSighting>& solids = FollowSolids(world);
    // A script that holds the view holds the look too: the player still walks.
    if (!view.Held()) Look(input);
    MoveAndCollide(world, solids, dt, input);
    cameraShake = input.cameraShake;
    view.Advance(dt);
    PlaceEye(solids);
    Collect(world);
    Trigger(world);
}

// ---- Player controller ---------------------------------------------------------------

void PlayRuntime::Look(const PlayInput& input)
{
    const float s = kLookFactor * input.mouseSensitivity;
    const auto turn = [this, s](const glm::vec2& d) {
        camera.yaw += d.x * s;
        camera.pitch = std::clamp(camera.pitch - d.y * s, -kMaxLookPitch, kMaxLookPitch);
    };
    if (input.mouseCaptured) turn(input.mouseDelta);
    if (input.virtualActive) turn(input.virtualLook);
}

void PlayRuntime::MoveAndCollide(World& world, const std::vector<SolidSighting>& solids, float dt,
                                 const PlayInput& input)
{
    const bool control = input.mouseCaptured || input.virtualActive || input.cursorFree;
    glm::vec3 forward(0.0f, 0.0f, -1.0f);
    glm::vec3 right(1.0f, 0.0f, 0.0f);
    glm::vec3 flat = camera.Forward();
    flat.y = 0.0f;
    if (glm::length(flat) > kMinDirectionLength) {
        forward = glm::normalize(flat);
        right = glm::normalize(glm::vec3(-forward.z, 0.0f, forward.x));
    }

    glm::vec3 m(0.0f);
    if (control) {
        if (input.forward) m += forward;
        if (input.back) m -= forward;
        if (input.right) m += right;
        if (input.left) m -= right;
    }

    const WaterLevelQuery water = world.WaterLevelAt(feet.x, feet.z);
    inWater = water.found && water.level - kWadeDepth > feet.y;

    float speed = world.settings.walkSpeed;
    if (input.run || input.virtualRun) speed *= kRunFactor;
    if (inWater) speed *= kWaterSpeedFactor;
    if (glm::dot(m, m) > 0.0f) feet += glm::normalize(m) * speed * dt;
    // An analogue stick walks slower when pushed less: not normalised.
    if (input.virtualActive) feet += (input.virtualMove.x * right + input.virtualMove.y * forward) * speed * dt;

    for (const SolidSighting& solid : solids) PushOutOfBox(feet, solid.box);

    const HeightQuery terrain = world.TerrainHeightAt(feet.x, feet.z);
    const GroundQuery ground = GroundOnBoxes(feet, world, solids, terrain.found ? terrain.height : kNoGround);
    float g = ground.height;

    const bool jumpPress = control && (input.jumpPressed || input.virtualJump);
    if (grounded && jumpPress) {
        const float height = world.settings.jumpHeight;
        verticalSpeed = height > kMinJumpHeight ? std::sqrt(2.0f * kGravity * height) : kLowJumpSpeed;
        grounded = false;
    }
    verticalSpeed -= kGravity * dt;
    if (water.found && water.level - kFloatDepth > feet.y) {
        g = std::max(g, water.level - kFloatDepth);
        if (jumpPress) verticalSpeed = kSwimStrokeSpeed;
    }

    const float y = feet.y + verticalSpeed * dt;
    if (g >= y) {
        verticalSpeed = 0.0f;
        feet.y = g;
        grounded = true;
    } else {
        feet.y = y;
        grounded = y - g < kGroundedGap;
    }
    if (feet.y < kFallLimit) ReturnToCheckpoint();
    standingOn = grounded && g == ground.height ? ground.solidId : 0;
    standingFeet = feet;
}

void PlayRuntime::FollowMovedSolids(const World& world) { PlaceEye(FollowSolids(world)); }

void PlayRuntime::PlaceEye(const std::vector<SolidSighting>& solids)
{
    camera.position = feet + glm::vec3(0.0f, kEyeHeight, 0.0f);
    view.Place(camera, solids, cameraShake);
}

// Looks at the solids again: the one the player stands on carries him by
// its motion since the last look, and any other that moved into him pushes
// him ahead of it. The player keeps no speed from either.
const std::vector<SolidSighting>& PlayRuntime::FollowSolids(const World& world)
{
    const std::vector<SolidSighting>& solids = session.LookForPlayer(world, solidMoves);
    if (feet != standingFeet) standingOn = 0;
    for (const SolidMove& move : solidMoves) {
        const SolidSighting& now = solids[move.index];
        if (now.id != standingOn) continue;
        const Carry carry = CarriedFeet(feet, move.before, move.beforeBox, now.pose, now.box);
        feet = carry.feet;
        camera.yaw -= carry.turn;
    }
    if (IsFinite(feet)) {
        for (const SolidMove& move : solidMoves) {
            const SolidSighting& now = solids[move.index];
            if (now.id == standingOn || ShoveAhead(feet, move.beforeBox, now.box) != Shove::kLifted) continue;
            standingOn = now.id;
            verticalSpeed = std::max(verticalSpeed, 0.0f);
            grounded = true;
        }
    }
    standingFeet = feet;
    return solids;
}

// ---- Game rules -----------------------------------------------------------------------

void PlayRuntime::SpinAndBob(World& world, float dt) const
{
    constexpr float kFullTurn = 360.0f;
    for (Entity& e : world.EditEntities()) {
        if (!e.behaviour) continue;
        const BehaviourComponent& b = *e.behaviour;
        for (int a = 0; a < 3; ++a) e.rotation[a] = std::fmod(e.rotation[a] + b.spin[a] * dt, kFullTurn);
        // The id as a phase keeps equal objects out of step.
        if (b.bobHeight != 0.0f)
            e.position.y = e.basePosition.y + std::sin(clock * b.bobSpeed + static_cast<float>(e.id)) * b.bobHeight;
    }
}

void PlayRuntime::AdvanceAnimations(World& world, float dt)
{
    for (Entity& e : world.EditEntities()) AdvanceAnimation(e.animation, dt);
}

void PlayRuntime::Collect(World& world)
{
    constexpr float kCoinVolume = 0.8f;
    const glm::vec3 body = feet + glm::vec3(0.0f, kBodyCentreHeight, 0.0f);
    for (Entity& e : world.EditEntities()) {
        if (e.collected || !e.visible || !IsCollectible(e)) continue;
        const float reach = std::max({e.scale.x, e.scale.y, e.scale.z}) * 0.5f + kCollectReach;
        if (glm::distance(e.position, body) >= reach) continue;
        e.collected = true;
        ++collected;
        Audio::PlaySound("coin", kCoinVolume, 1.0f);
        events.push_back({kEventCollected, e.id});
    }
    if (world.settings.autoWin && total > 0 && collected >= total) Win("");
}

void PlayRuntime::Trigger(const World& world)
{
    const Bounds player{feet - glm::vec3(kPlayerRadius, 0.0f, kPlayerRadius),
                        feet + glm::vec3(kPlayerRadius, kPlayerHeight, kPlayerRadius)};
    std::set<std::uint32_t> now;
    for (const Entity& e : world.entities)
        if (!e.script.empty() && e.visible && !e.collected && BoxesOverlap(player, TriggerBox(e))) now.insert(e.id);
    for (std::uint32_t id : now)
        if (touching.count(id) == 0) events.push_back({kEventPlayerEnter, id});
    for (std::uint32_t id : touching)
        if (now.count(id) == 0) events.push_back({kEventPlayerExit, id});
    touching = std::move(now);
}

void PlayRuntime::Win(const std::string& text)
{
    End(won, "win", text);
}

void PlayRuntime::Lose(const std::string& text)
{
    End(lost, "lose", text);
}

void PlayRuntime::End(bool& flag, const char* sound, const std::string& text)
{
    if (won || lost) return;
    flag = true;
    Audio::PlaySound(sound, 1.0f, 1.0f);
    endText = CappedText(text);
    endTime = playTime;
}

void PlayRuntime::ShowMessage(const std::string& text, float seconds)
{
    message = CappedText(text);
    messageTimer = seconds;
}

void PlayRuntime::SetHud(const std::string& id, const std::string& text)
{
    // Ids are capped too: a line's id is kept as long as its text.
    const std::string key = CappedText(id);
    const auto line = std::find_if(hud.begin(), hud.end(), [&key](const HudLine& l) { return l.id == key; });
    if (line != hud.end()) {
        if (text.empty())
            hud.erase(line);
        else
            line->text = CappedText(text);
        return;
    }
    if (text.empty()) return;
    if (hud.size() < kMaxHudLines) {
        hud.push_back({key, CappedText(text)});
    } else if (!hudFullWarned) {
        hudFullWarned = true;
        ConsoleLog(kConsoleWarning, "Qel.SetHUD: the HUD shows at most " + std::to_string(kMaxHudLines) +
                                        " lines; the line \"" + key + "\" and other new ones are left out");
    }
}

std::optional<PlayerBody> PlayRuntime::Body() const
{
    if (!view.ShowsPlayer()) return std::nullopt;
    return PlayerBody{feet, kPlayerRadius, kPlayerHeight};
}

void PlayRuntime::DrawHud(const World& world, ImDrawList* drawList, float x0, float y0, float x1, float y1) const
{
    const bool crosshair = Input::IsMouseCaptured() || Input::IsVirtualInputActive();
    std::vector<HudItem> items = LayoutHud(*this, world.settings, crosshair, MeasureHudText, {x0, y0, x1, y1});
    HudArea area = hudArea;
    area.origin = {x0, y0};
    marks.Layout(area, MeasureHudText, items);
    buttons.Layout(area, MeasureHudText, items);
    DrawHudItems(drawList, items);
}

} // namespace qel
