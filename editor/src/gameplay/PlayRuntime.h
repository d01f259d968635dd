// The play runtime: the player controller and the view the game is drawn
// from, and the built-in game rules of a level being played (spin and bob,
// collectibles, triggers, win and lose, the centred message and the script
// HUD lines), the per-frame event list the scripts read, and the HUD drawn
// over the game view. The editor's Play mode and the exported game each own
// one by value, and it owns the play session it shares with the script
// host. Solid objects that move carry the player standing on them and push
// him ahead of them.
#pragma once

#include "gameplay/HudButtons.h"
#include "gameplay/HudMarks.h"
#include "gameplay/PlayCamera.h"
#include "gameplay/PlaySession.h"
#include "gameplay/SolidBoxes.h"
#include "render/Camera.h"
#include "world/Entity.h"
#include "world/WorldRender.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct ImDrawList;

namespace qel {

struct World;

// Values of ScriptEvent::kind.
enum ScriptEventKind : int { kEventPlayerEnter = 0, kEventPlayerExit = 1, kEventCollected = 2 };

// One thing that happened to a scripted entity in the last update.
struct ScriptEvent
{
    int kind = kEventPlayerEnter;
    std::uint32_t entityId = 0;
};
static_assert(sizeof(ScriptEvent) == 8, "ScriptEvent is an 8-byte record");

// One line of the script HUD; ids are unique within the list.
struct HudLine
{
    std::string id;
    std::string text;
};

// One frame of device state as the controller reads it.
struct PlayInput
{
    bool mouseCaptured = false;
    bool virtualActive = false;
    glm::vec2 mouseDelta{0.0f};
    glm::vec2 virtualLook{0.0f};
    glm::vec2 virtualMove{0.0f};  // x right, y forward
    bool forward = false;         // W or Up
    bool back = false;            // S or Down
    bool right = false;           // D or Right
    bool left = false;            // A or Left
    bool run = false;             // Left Shift
    bool virtualRun = false;
    bool jumpPressed = false;     // Space went down this frame
    bool virtualJump = false;
    float mouseSensitivity = 1.0f;  // the user's setting
    // The game freed the cursor: keys still play, the mouse does not turn the view.
    bool cursorFree = false;
    bool cameraShake = true;  // the user's setting
};

// The application's input snapshot and mouse sensitivity for this frame.
PlayInput ReadPlayInput();

// Script HUD lines kept at most: every line is measured and drawn each frame.
constexpr std::size_t kMaxHudLines = 64;

class PlayRuntime
{
public:
    // The player's look: his eye, where he aims and walks.
    Camera camera;
    // What the game is drawn from, after the look or where scripts put it.
    PlayCamera view;
    glm::vec3 feet{0.0f};
    int collected = 0;
    int total = 0;
    float playTime = 0.0f;  // stops once the game is won or lost
    bool won = false;
    bool lost = false;
    bool inWater = false;
    std::string endText;
    std::vector<ScriptEvent> events;  // of the last Update only
    std::vector<HudLine> hud;
    std::string message;
    float messageTimer = 0.0f;
    glm::vec3 checkpoint{0.0f};
    float checkpointYaw = -90.0f;
    float verticalSpeed = 0.0f;
    bool grounded = false;
    float endTime = 0.0f;
    float clock = 0.0f;  // seconds since Begin, always advancing
    std::set<std::uint32_t> touching;
    // Where the HUD is, set by the scene before each Update; the cursor
    // the game freed (until the next Begin), its HUD buttons and this
    // frame's labels and bars.
    HudArea hudArea;
    bool cursorFree = false;
    HudButtons buttons;
    // The solids, touches, clocks and saved data of the play, which the
    // script host asks too.
    PlaySession session;
    HudMarks marks;

    // Starts a play on the world as it is: spawn point, counts, resets.
    void Begin(World& world, const Camera& fallback);
    // One frame of play from the application's input snapshot.
    void Update(World& world, float dt);
    // One frame of play from the given input.
    void Update(World& world, float dt, const PlayInput& input);
    // After the scripts' update: carries the player standing on a solid
    // that moved since Update and pushes him out of one that moved into him.
    void FollowMovedSolids(const World& world);
    // Back to the checkpoint, facing its yaw.
    void Respawn();
    // Throws the player upwards.
    void Launch(float upSpeed);

    // Only the first ending counts, until the next Begin. Script texts
    // here and below are kept capped as console entries are (CappedText).
    void Win(const std::string& text);
    void Lose(const std::string& text);
    void ShowMessage(const std::string& text, float seconds);
    // A non-empty text sets or appends the line; an empty one removes it.
    // A line for a new id beyond kMaxHudLines is dropped, with one console
    // warning per play.
    void SetHud(const std::string& id, const std::string& text);
    // The player's capsule when the view shows him.
    std::optional<PlayerBody> Body() const;
    // Draws the HUD into the rectangle (x0, y0)-(x1, y1) of the draw list.
    void DrawHud(const World& world, ImDrawList* drawList, float x0, float y0, float x1, float y1) const;

private:
    // Where Begin put the player: the return point when a script has made
    // the checkpoint itself unusable.
    glm::vec3 start{0.0f};
    // The solids that moved between the last two looks; reused so a frame
    // allocates nothing for them.
    std::vector<SolidMove> solidMoves;
    // The solid the player stands on (0: none) and where his feet were
    // then: feet put elsewhere since (a script, a respawn) are not carried.
    std::uint32_t standingOn = 0;
    glm::vec3 standingFeet{0.0f};
    bool hudFullWarned = false;
    // The user's shake setting as the last Update read it.
    bool cameraShake = true;

    // The solids as the look sees them.
    const std::vector<SolidSighting>& FollowSolids(const World& world);
    void Look(const PlayInput& input);
    void MoveAndCollide(World& world, const std::vector<SolidSighting>& solids, float dt, const PlayInput& input);
    void ReturnToCheckpoint();
    // The eye at the feet, and the view after it.
    void PlaceEye(const std::vector<SolidSighting>& solids);
    void SpinAndBob(World& world, float dt) const;
    static void AdvanceAnimations(World& world, float dt);
    void Collect(World& world);
    void Trigger(const World& world);
    void End(bool& flag, const char* sound, const std::string& text);
};

} // namespace qel
