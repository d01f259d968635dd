// The player controller and game rules on a World, headless, with fixed time
// steps and a scripted input record; solids that move carry and push the player.
#include "gameplay/PlayRuntime.h"

#include "AudioTestSupport.h"
#include "services/Audio.h"
#include "world/World.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qel;

// One frame at 60 frames a second; with it, 60 frames of walking at 5 m/s move the feet 5 m, which
// is the unit most expectations below are built on.
constexpr float kStep = 1.0f / 60.0f;
// AddBox divides the wanted half size by this, so a half of 0.5 gives a scale of about 0.98 and a
// world box half of 0.5 again; boxes made without AddBox get world halves of 0.51 times their
// scale.
constexpr float kCubeHalf = 0.51f;  // the cube's padded local half size

// A flat ground of terrain at height y.
World FlatWorld(float y = 0.0f)
{
    World world;
    Entity* ground = world.CreateEntity("Ground");
    ground->position = {0.0f, y, 0.0f};
    ground->terrain.emplace();
    // A terrain this wide with a flat height of 0 puts the ground at the entity's y under every
    // point the tests walk; spawning then lands the feet at y plus 0.05.
    ground->terrain->size = 400.0f;
    ground->terrain->height = 0.0f;
    return world;
}

// A cube whose world box is centre +- half (half = 0.51 * scale).
Entity& AddBox(World& world, const glm::vec3& centre, const glm::vec3& half)
{
    Entity* box = world.CreateEntity("Box");
    box->position = centre;
    box->scale = half / kCubeHalf;
    // A default mesh is what makes the box a solid; the tests stop it blocking by hiding it,
    // clearing mesh->solid or giving it a collectible behaviour.
    box->mesh.emplace();
    return *box;
}

Entity& AddGem(World& world, const glm::vec3& position)
{
    Entity* gem = world.CreateEntity("Gem");
    gem->position = position;
    // Begin counts each visible collectible into total, and the player's reach collects it, with a
    // coin sound where audio runs.
    gem->behaviour.emplace();
    gem->behaviour->collectible = true;
    return *gem;
}

Entity& AddTrigger(World& world, const glm::vec3& position)
{
    Entity* trigger = world.CreateEntity("Trigger");
    trigger->position = position;
    // Any entity with a script takes part in trigger events; a meshless one touches the player
    // within 1 m sideways: its 0.5 half size, plus 0.15, plus his 0.35 radius.
    trigger->script = "Scripts/Door.lua";
    return *trigger;
}

// A camera at (x, 5, z) looking along -z.
Camera Fallback(float x = 0.0f, float z = 0.0f)
{
    Camera camera;
    // With no player start, Begin drops the player below this point: onto terrain if there is any
    // under it, else to y 0, with the feet 0.05 above and the pitch levelled.
    camera.position = {x, 5.0f, z};
    return camera;
}

PlayInput Control()
{
    PlayInput input;
    // Keys, jumping and mouse look act only while the mouse is captured, so tests that want the
    // player to stay put pass a plain PlayInput{}; the virtual stick moves him without capture.
    input.mouseCaptured = true;
    return input;
}

void Frames(PlayRuntime& play, World& world, int frames, const PlayInput& input = Control(), float dt = kStep)
{
    // Each call is one full Update with the same input; 60 calls at the default step make one
    // second of play.
    for (int i = 0; i < frames; ++i) play.Update(world, dt, input);
}

void ExpectVec3Near(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const std::string& what)
{
    // Each axis is checked on its own so a failure names it, and a NaN component fails EXPECT_NEAR
    // instead of passing.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " axis " << i;
}

// ---- spawn ------------------------------------------------------------------------

TEST(PlayBegin, SpawnsOnTheFirstVisiblePlayerStartFacingItsForward)
{
    World world = FlatWorld();
    Entity* hidden = world.CreateEntity("Hidden Start");
    hidden->playerStart = true;
    // The hidden start comes first in world order, so the visible one later on is picked only
    // because hidden starts are skipped.
    hidden->visible = false;
    hidden->position = {50, 0, 50};
    Entity* start = world.CreateEntity("Player Start");
    start->playerStart = true;
    start->position = {3, 2, 4};
    start->rotation = {0, 90, 0};  // faces -x
    PlayRuntime play;
    play.Begin(world, Fallback(9, 9));
    // The checkpoint is the start itself; the feet sit 0.05 above it and the eye 1.65 above the
    // feet: 2 + 0.05 + 1.65 = 3.7.
    ExpectVec3Near(play.checkpoint, {3, 2, 4}, 1e-6f, "checkpoint");
    ExpectVec3Near(play.feet, {3, 2.05f, 4}, 1e-6f, "feet");
    ExpectVec3Near(play.camera.position, {3, 3.7f, 4}, 1e-5f, "eye");
    // A start turned 90 degrees about y gives a yaw of plus or minus 180, so only the size is
    // checked.
    EXPECT_NEAR(std::fabs(play.checkpointYaw), 180.0f, 1e-4f);
    EXPECT_EQ(play.camera.yaw, play.checkpointYaw);
    EXPECT_EQ(play.camera.fov, 70.0f);
    EXPECT_EQ(play.camera.pitch, 0.0f);
}

TEST(PlayBegin, WithoutAPlayerStartSpawnsBelowTheFallbackCamera)
{
    struct Case
    {
        const char* name;
        bool terrain;
        float expectedY;
    };
    // The fallback camera is at y 5 in both cases; on terrain raised to 1.5 the feet land at 1.55,
    // with no ground at 0.05.
    for (const Case c : {Case{"on terrain", true, 1.5f}, Case{"without terrain", false, 0.0f}}) {
        World world = c.terrain ? FlatWorld(1.5f) : World();
        Camera fallback = Fallback(7, -2);
        fallback.yaw = 30.0f;
        fallback.pitch = 20.0f;
        PlayRuntime play;
        play.Begin(world, fallback);
        ExpectVec3Near(play.feet, {7, c.expectedY + 0.05f, -2}, 1e-6f, c.name);
        EXPECT_EQ(play.camera.yaw, 30.0f) << c.name;
        // The fallback's yaw of 30 is kept while its pitch of 20 is levelled to 0.
        EXPECT_EQ(play.camera.pitch, 0.0f) << c.name;
    }
}

TEST(PlayBegin, CountsVisibleCollectiblesAndResetsThePlay)
{
    World world = FlatWorld();
    AddGem(world, {10, 1, 0});
    AddGem(world, {20, 1, 0}).visible = false;
    Entity& gem = AddGem(world, {30, 1, 0});
    // Of three gems the first counts, the hidden one does not, and the collected one counts again
    // because Begin clears collected, so total is 2.
    gem.collected = true;
    PlayRuntime play;
    play.won = true;
    play.SetHud("a", "b");
    // State left over from an earlier play, which Begin must clear.
    play.ShowMessage("old", 3.0f);
    play.Begin(world, Fallback());
    EXPECT_EQ(play.total, 2);
    EXPECT_FALSE(gem.collected);
    // Begin records the position each entity holds at the start as its base, which bobbing later
    // moves around.
    EXPECT_EQ(gem.basePosition, gem.position);
    EXPECT_FALSE(play.won);
    EXPECT_TRUE(play.hud.empty());
    EXPECT_TRUE(play.message.empty());
    EXPECT_EQ(play.messageTimer, 0.0f);
}

// ---- movement table --------------------------------------------------------------

struct MoveCase
{
    const char* name;
    std::function<void(World&)> build;    // on a flat ground at y 0
    // May be empty; the loop calls it only when set, after Begin, so it overrides the spawn point.
    std::function<void(PlayRuntime&)> place;  // after Begin, optional
    PlayInput input;
    int frames;
    glm::vec3 feet;  // expected afterwards
    float tolerance;
};

// Starts from a captured-mouse input and applies one change, so each case names only the keys it
// presses.
PlayInput With(std::function<void(PlayInput&)> change)
{
    PlayInput input = Control();
    change(input);
    return input;
}

TEST(PlayMovement, Table)
{
    const auto nothing = [](World&) {};
    const auto at = [](glm::vec3 p) { return [p](PlayRuntime& play) { play.feet = p; }; };
    // Forward and right together are normalised: 5 m in one second split over two axes gives 5 /
    // sqrt(2), about 3.54, on each.
    const float diagonal = 5.0f / std::sqrt(2.0f);
    // The yaw starts at -90, so forward is -z, right +x and left -x; walking is 5 m/s and running
    // 9. A wall face at -3 + 0.5 = -2.5 stops the feet at -2.15. In the box x -1..1, z -5..-1,
    // feet at x 0.6 are 0.4 from the +x face, nearest, so they leave at 1.35. With half size 2 by
    // 1 the two z faces tie at 1, and min z gives -4.35. The step box spans z -7..-1.5, so a
    // blocked player stops at -1.15.
    const MoveCase cases[] = {
        {"standing", nothing, {}, Control(), 60, {0, 0, 0}, 1e-6f},
        {"walk one second", nothing, {}, With([](PlayInput& i) { i.forward = true; }), 60, {0, 0, -5}, 1e-3f},
        {"diagonal is not faster", nothing, {}, With([](PlayInput& i) { i.forward = i.right = true; }), 60,
         {diagonal, 0, -diagonal}, 1e-3f},
        {"run", nothing, {}, With([](PlayInput& i) { i.back = i.run = true; }), 60, {0, 0, 9}, 1e-3f},
        {"virtual run", nothing, {}, With([](PlayInput& i) { i.left = i.virtualRun = true; }), 60, {-9, 0, 0},
         1e-3f},
        {"no control, no walking", nothing, {}, With([](PlayInput& i) { i.mouseCaptured = false; i.forward = true; }),
         60, {0, 0, 0}, 1e-6f},
        {"half-pushed stick walks at half speed", nothing, {},
         With([](PlayInput& i) { i.mouseCaptured = false; i.virtualActive = true; i.virtualMove = {0, 0.5f}; }), 60,
         {0, 0, -2.5f}, 1e-3f},
        {"wall stops 0.35 from its face", [](World& w) { AddBox(w, {0, 1, -3}, {5, 1, 0.5f}); }, {},
         With([](PlayInput& i) { i.forward = true; }), 60, {0, 0, -2.5f + 0.35f}, 1e-4f},
        {"inside a box: out through the nearest face", [](World& w) { AddBox(w, {0, 1, -3}, {1, 1, 2}); },
         at({0.6f, 0, -3.5f}), Control(), 1, {1.35f, 0, -3.5f}, 1e-4f},
        {"push-out tie prefers the min x face", [](World& w) { AddBox(w, {0, 1, -3}, {1, 1, 1}); },
         at({0, 0, -3}), Control(), 1, {-1.35f, 0, -3}, 1e-4f},
        {"push-out tie between z faces prefers min z", [](World& w) { AddBox(w, {0, 1, -3}, {2, 1, 1}); },
         at({0, 0, -3}), Control(), 1, {0, 0, -4.35f}, 1e-4f},
        // A top exactly 0.45 up sits on the rounding of the box transform.
        {"step up to the step height", [](World& w) { AddBox(w, {0, 0.449f - 1.0f, -4.25f}, {2, 1, 2.75f}); }, {},
         With([](PlayInput& i) { i.forward = true; }), 60, {0, 0.449f, -5}, 1e-3f},
        {"a higher step blocks", [](World& w) { AddBox(w, {0, 0.46f - 1.0f, -4.25f}, {2, 1, 2.75f}); }, {},
         With([](PlayInput& i) { i.forward = true; }), 60, {0, 0, -1.5f + 0.35f}, 1e-3f},
        {"hidden, collected and collectible boxes never block",
         [](World& w) {
             // Three thin walls across the way at z -2, -3 and -4, each with one reason not to
             // block; the player walks through all of them to -5.
             AddBox(w, {0, 1, -2}, {2, 1, 0.2f}).visible = false;
             AddBox(w, {0, 1, -3}, {2, 1, 0.2f}).behaviour.emplace().collectible = true;
             AddBox(w, {0, 1, -4}, {2, 1, 0.2f}).mesh->solid = false;
         },
         {}, With([](PlayInput& i) { i.forward = true; }), 60, {0, 0, -5}, 1e-3f},
        {"not a number respawns at the start", nothing,
         at({std::numeric_limits<float>::quiet_NaN(), 0, 0}), Control(), 10, {0, 0, 0}, 1e-6f},
        {"infinity respawns at the start", nothing, at({0, std::numeric_limits<float>::infinity(), 0}), Control(),
         10, {0, 0, 0}, 1e-6f},
    };
    for (const MoveCase& c : cases) {
        World world = FlatWorld();
        c.build(world);
        PlayRuntime play;
        // With no start and the fallback at the origin the feet begin at (0, 0.05, 0); gravity
        // lands them at 0 within the first frames, as the standing case checks.
        play.Begin(world, Fallback());
        if (c.place) c.place(play);
        Frames(play, world, c.frames, c.input);
        ExpectVec3Near(play.feet, c.feet, c.tolerance, c.name);
        // In every case the eye ends 1.65 above the feet.
        ExpectVec3Near(play.camera.position, play.feet + glm::vec3(0, 1.65f, 0), 1e-5f, c.name);
    }
}

// The player meets every solid object as its box stands, whatever the
// scripts' index leaves out: objects queued for destruction and boxes that
// reach past a float's range block him. A box made with no number (NaN)
// keeps the corners that have one, and blocks nobody here.
TEST(PlayMovement, SolidsBlockAsTheirBoxesStand)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kHuge = std::numeric_limits<float>::max();
    constexpr float kBlocked = -2.15f;  // 0.35 from the wall's face
    constexpr float kWalkedOn = -5.0f;
    const struct
    {
        const char* name;
        std::function<void(Entity&)> change;  // of a wall across the way, 3 m ahead
        bool queuedForDestroy;
        float feetZ;  // after a second walking ahead
    } cases[] = {
        {"a wall", [](Entity&) {}, false, kBlocked},
        {"a wall queued for destruction", [](Entity&) {}, true, kBlocked},
        {"a wall whose far end is past a float's range",
         [kHuge](Entity& e) {
             // A half width of 0.51 times the largest float added to a centre at half of it
             // overflows the far end past float range, while the near end stays below the player's
             // x of 0, so the wall still spans his path.
             e.scale.x = kHuge;
             e.position.x = kHuge * 0.5f;
         },
         false, kBlocked},
        {"a wall at no number across", [kNaN](Entity& e) { e.position.x = kNaN; }, false, kWalkedOn},
        {"a wall at no number along", [kNaN](Entity& e) { e.position.z = kNaN; }, false, kWalkedOn},
        {"a wall at no height", [kNaN](Entity& e) { e.position.y = kNaN; }, false, kWalkedOn},
        {"a wall of no turn", [kNaN](Entity& e) { e.rotation.z = kNaN; }, false, kWalkedOn},
        {"a wall of no size", [kNaN](Entity& e) { e.scale.x = kNaN; }, false, kWalkedOn},
    };
    for (const auto& c : cases) {
        World world = FlatWorld();
        Entity& wall = AddBox(world, {0, 1, -3}, {5, 1, 0.5f});
        c.change(wall);
        // SetExcluded is given the set's address, so the set is declared before play and outlives
        // it.
        const std::set<std::uint32_t> queued{wall.id};
        PlayRuntime play;
        play.Begin(world, Fallback());
        // Leaving the wall out of the session's index does not stop it blocking, as the second
        // case expects.
        if (c.queuedForDestroy) play.session.SetExcluded(&queued);
        Frames(play, world, 60, With([](PlayInput& i) { i.forward = true; }));
        ExpectVec3Near(play.feet, {0, 0, c.feetZ}, 1e-4f, c.name);
    }
}

TEST(PlayMovement, JumpPeaksAtTheJumpHeight)
{
    struct Case
    {
        float jumpHeight;
        float takeOff;
    };
    // Takeoff speeds follow v = sqrt(2 g h) with a gravity of 20: 1.3 gives sqrt(52), 3 gives
    // sqrt(120), 0.1 gives 2.
    for (const Case c : {Case{1.3f, std::sqrt(52.0f)}, Case{3.0f, std::sqrt(120.0f)}, Case{0.1f, 2.0f}}) {
        constexpr float kFine = 0.001f;
        World world = FlatWorld();
        world.settings.jumpHeight = c.jumpHeight;
        PlayRuntime play;
        play.Begin(world, Fallback());
        // Steps of one millisecond keep the stepped arc close to the ideal one, so the peak can be
        // checked to 1 cm.
        Frames(play, world, 10, Control(), kFine);  // settle on the ground
        ASSERT_TRUE(play.grounded);
        const float takeOffHeight = play.feet.y;
        play.Update(world, kFine, With([](PlayInput& i) { i.jumpPressed = true; }));
        // Gravity already acts in the frame of the jump: one step of 20 times 0.001 comes off the
        // takeoff speed.
        EXPECT_NEAR(play.verticalSpeed, c.takeOff - 20.0f * kFine, 1e-4f) << c.jumpHeight;
        float peak = play.feet.y;
        // At most three seconds of steps, stopping once the feet are back on the ground at 0.
        for (int i = 0; i < 3000 && play.feet.y > 0.0f; ++i) {
            play.Update(world, kFine, Control());
            peak = std::max(peak, play.feet.y);
        }
        // The peak above takeoff is v squared over 2 g, that is over 40: 52 / 40 = 1.3, the jump
        // height set.
        EXPECT_NEAR(peak - takeOffHeight, c.takeOff * c.takeOff / 40.0f, 0.01f) << c.jumpHeight;
        EXPECT_TRUE(play.grounded);
    }
}

TEST(PlayMovement, NoJumpInTheAirOrWithoutControl)
{
    World world = FlatWorld();
    PlayRuntime play;
    play.Begin(world, Fallback());
    Frames(play, world, 5);
    // Without a captured mouse the jump is ignored and the feet stay on the ground.
    play.Update(world, kStep, With([](PlayInput& i) { i.mouseCaptured = false; i.jumpPressed = true; }));
    EXPECT_EQ(play.feet.y, 0.0f);
    play.Launch(3.0f);
    EXPECT_FALSE(play.grounded);
    const float speed = play.verticalSpeed;
    play.Update(world, kStep, With([](PlayInput& i) { i.jumpPressed = true; }));
    // A jump pressed in the air adds nothing: the only change over the frame is one step of
    // gravity, 20 / 60.
    EXPECT_NEAR(play.verticalSpeed, speed - 20.0f * kStep, 1e-5f);
}

TEST(PlayMovement, SwimmingFloatsTheEyeAboveTheSurface)
{
    World world = FlatWorld();
    Entity* ocean = world.CreateEntity("Ocean");
    ocean->position = {0, 5, 0};
    ocean->water.emplace();
    ocean->water->kind = kWaterOcean;
    PlayRuntime play;
    play.Begin(world, Fallback());
    // Held at the float depth, the body bobs by one frame of gravity.
    for (int i = 0; i < 60; ++i) {
        play.Update(world, kStep, Control());
        // The feet hold 1.35 below the surface at 5, that is 3.65, and the eye 1.65 above them at
        // 5.3; 0.006 covers one frame of gravity, 20 / 3600, about 0.0056.
        EXPECT_NEAR(play.feet.y, 5.0f - 1.35f, 0.006f);
        EXPECT_NEAR(play.camera.position.y, 5.3f, 0.006f);
        EXPECT_TRUE(play.inWater);
    }

    // Slower in water, 0.99 times the walking speed when running.
    const glm::vec3 before = play.feet;
    Frames(play, world, 60, With([](PlayInput& i) { i.forward = i.run = true; }));
    // Running at 9 m/s in water covers 4.95 m in a second, 0.55 of the running speed.
    EXPECT_NEAR(glm::distance(play.feet, before), 4.95f, 1e-3f);

    play.Update(world, kStep, With([](PlayInput& i) { i.jumpPressed = true; }));
    // A jump in water is a fixed upward speed of 4.5, and it lifts the feet above the float depth
    // in that same frame.
    EXPECT_NEAR(play.verticalSpeed, 4.5f, 1e-6f);
    EXPECT_GT(play.feet.y, 5.0f - 1.35f);
}

TEST(PlayMovement, FallingBelowTheWorldReturnsToTheCheckpoint)
{
    World world;  // no ground at all
    PlayRuntime play;
    play.Begin(world, Fallback(2, 3));
    play.checkpoint = {4, 0, 4};
    play.camera.pitch = 30.0f;
    float lowest = 0.0f;
    // The loop ends once the feet are over 1 m above the lowest seen, which with no ground only a
    // respawn does; 200 frames bound it.
    for (int i = 0; i < 200 && play.feet.y <= lowest + 1.0f; ++i) {
        lowest = std::min(lowest, play.feet.y);
        // An input without capture, so the player only falls.
        play.Update(world, kStep, PlayInput{});
    }
    EXPECT_LT(lowest, -55.0f);
    // Back at the checkpoint set above, feet 0.05 over it, with the look reset and no falling
    // speed left.
    ExpectVec3Near(play.feet, {4, 0.05f, 4}, 1e-5f, "returned");
    EXPECT_EQ(play.camera.pitch, 0.0f);
    EXPECT_EQ(play.camera.yaw, play.checkpointYaw);
    EXPECT_EQ(play.verticalSpeed, 0.0f);
}

TEST(PlayMovement, RespawnWithACheckpointThatIsNotANumberUsesTheStart)
{
    World world = FlatWorld();
    PlayRuntime play;
    play.Begin(world, Fallback(1, 2));
    play.checkpoint = glm::vec3(std::numeric_limits<float>::quiet_NaN());
    play.feet = {20, 0, 20};
    // A NaN checkpoint is not used: Respawn falls back to the start, here below the fallback
    // camera at x 1, z 2, feet 0.05 up.
    play.Respawn();
    ExpectVec3Near(play.feet, {1, 0.05f, 2}, 1e-6f, "respawn");
    play.feet.x = std::numeric_limits<float>::quiet_NaN();
    // NaN feet in Update bring the same respawn; ten more frames land the feet on the ground at 0.
    play.Update(world, kStep, Control());
    Frames(play, world, 10);
    ExpectVec3Near(play.feet, {1, 0, 2}, 1e-6f, "update");
}

TEST(PlayMovement, LookTurnsAndClampsPitch)
{
    World world = FlatWorld();
    PlayRuntime play;
    play.Begin(world, Fallback());
    PlayInput input = Control();
    // Mouse x 100 at sensitivity 2 turns the yaw 24 degrees from -90, 0.12 degrees per unit per
    // sensitivity; mouse y -2000 would raise the pitch by 480, clamped to 85.
    input.mouseDelta = {100, -2000};
    input.mouseSensitivity = 2.0f;
    play.Update(world, kStep, input);
    EXPECT_NEAR(play.camera.yaw, -90.0f + 24.0f, 1e-4f);
    EXPECT_EQ(play.camera.pitch, 85.0f);
    // Released, the same mouse motion turns nothing, and the yaw stays at -66.
    input.mouseCaptured = false;
    play.Update(world, kStep, input);
    EXPECT_NEAR(play.camera.yaw, -66.0f, 1e-4f);
}

// ---- rules -------------------------------------------------------------------------

// Sounds the rules request, read back from a running audio service.
class PlayRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The null driver can be chosen only if no other was picked earlier in the process, so the
        // test is skipped instead of failed.
        if (!test::UseAudioDriver(test::AudioDriver::Null)) GTEST_SKIP() << "another audio driver was chosen first";
        ::testing::internal::CaptureStdout();
        // Whatever Init prints goes to captured stdout and is dropped, keeping it out of the test
        // log.
        Audio::Init();
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(Audio::IsReady());
    }
    void TearDown() override { Audio::Shutdown(); }

    // The one-shot sounds played so far, in order; the tests compare whole lists.
    static std::vector<std::string> Sounds() { return test::OneShotSoundNames(); }
};

TEST_F(PlayRules, EventsOfAFrameComeCollectedThenEnterThenExit)
{
    World world = FlatWorld();
    // The player spawns at the origin inside this trigger, so the first frame gives one enter
    // event for it.
    const std::uint32_t away = AddTrigger(world, {0, 0.5f, 0}).id;
    const std::uint32_t gemA = AddGem(world, {20, 1, 0}).id;
    const std::uint32_t enterA = AddTrigger(world, {20, 0.5f, 0}).id;
    const std::uint32_t enterB = AddTrigger(world, {20, 0.5f, 0.5f}).id;
    const std::uint32_t gemB = AddGem(world, {20, 1, 0.5f}).id;
    // World order is not id order: the enter events still come by id.
    std::swap(world.EditEntityAt(3), world.EditEntityAt(4));
    PlayRuntime play;
    play.Begin(world, Fallback());
    play.Update(world, kStep, PlayInput{});
    ASSERT_EQ(play.events.size(), 1u);
    EXPECT_EQ(play.events[0].kind, kEventPlayerEnter);
    EXPECT_EQ(play.events[0].entityId, away);

    // At x 20 the feet reach both gems and both triggers at once and leave away behind: five
    // events in one frame.
    play.feet = {20, 0, 0};
    play.Update(world, kStep, PlayInput{});
    const std::vector<std::pair<int, std::uint32_t>> expected = {
        {kEventCollected, gemA}, {kEventCollected, gemB}, {kEventPlayerEnter, enterA}, {kEventPlayerEnter, enterB},
        {kEventPlayerExit, away}};
    ASSERT_EQ(play.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(play.events[i].kind, expected[i].first) << i;
        EXPECT_EQ(play.events[i].entityId, expected[i].second) << i;
    }
    // Events hold only their own frame's changes; nothing changed here, so there are none.
    play.Update(world, kStep, PlayInput{});
    EXPECT_TRUE(play.events.empty());
}

TEST_F(PlayRules, CollectingTheLastGemWinsWithSound)
{
    World world = FlatWorld();
    // Gems at x 10, 20 and 30, far enough apart that each placing of the feet reaches one.
    for (int i = 0; i < 3; ++i) AddGem(world, {10.0f * (i + 1), 1, 0});
    PlayRuntime play;
    play.Begin(world, Fallback());
    EXPECT_EQ(play.total, 3);
    play.feet = {10, 0, 0};
    play.Update(world, kStep, PlayInput{});
    play.feet = {20, 0, 0};
    play.Update(world, kStep, PlayInput{});
    EXPECT_EQ(play.collected, 2);
    EXPECT_FALSE(play.won);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"coin", "coin"}));
    play.feet = {30, 0, 0};
    play.Update(world, kStep, PlayInput{});
    EXPECT_EQ(play.collected, 3);
    EXPECT_TRUE(play.won);
    EXPECT_EQ(play.endText, "");
    // endTime is the play time when the last gem went: three frames of 1/60, and auto win leaves
    // endText empty.
    EXPECT_NEAR(play.endTime, 3 * kStep, 1e-6f);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"coin", "coin", "coin", "win"}));
    // The time stands still once won; collected gems stay collected.
    play.Update(world, 1.0f, PlayInput{});
    EXPECT_NEAR(play.playTime, 3 * kStep, 1e-6f);
    // Index 3 is the third gem, after the ground.
    EXPECT_TRUE(world.entities[3].collected);
    EXPECT_EQ(play.collected, 3);
}

TEST_F(PlayRules, WithAutoWinOffCollectingEverythingDoesNotWin)
{
    World world = FlatWorld();
    world.settings.autoWin = false;
    AddGem(world, {0, 1, 0});
    PlayRuntime play;
    play.Begin(world, Fallback());
    play.Update(world, kStep, PlayInput{});
    EXPECT_EQ(play.collected, 1);
    EXPECT_FALSE(play.won);
}

TEST_F(PlayRules, CollectibleReachGrowsWithTheScale)
{
    World world = FlatWorld();
    Entity& gem = AddGem(world, {0, 0.9f, -1.9f});  // reach 1 + 0.5 * 2 = 2
    gem.scale = {1, 2, 1};
    // A hidden gem right at the feet is still not collected.
    Entity& hidden = AddGem(world, {0, 0.9f, 0});
    hidden.visible = false;
    PlayRuntime play;
    play.Begin(world, Fallback());
    play.Update(world, kStep, PlayInput{});
    EXPECT_EQ(play.collected, 1);
    EXPECT_FALSE(world.entities[2].collected);
}

TEST_F(PlayRules, OnlyTheFirstEndingCounts)
{
    World world = FlatWorld();
    PlayRuntime play;
    play.Begin(world, Fallback());
    // A 1.5 s frame gives the play time the ending records.
    play.Update(world, 1.5f, PlayInput{});
    play.Lose("Caught!");
    // Later endings change nothing and play no sound, so only lose is heard.
    play.Win("too late");
    play.Lose("again");
    EXPECT_TRUE(play.lost);
    EXPECT_FALSE(play.won);
    EXPECT_EQ(play.endText, "Caught!");
    EXPECT_EQ(play.endTime, 1.5f);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"lose"});
    // Begin clears the ending, so the new play can win.
    play.Begin(world, Fallback());
    play.Win("");
    EXPECT_TRUE(play.won);
    EXPECT_FALSE(play.lost);
}

TEST(PlayHud, SetHudKeepsInsertionOrder)
{
    PlayRuntime play;
    // An empty text removes an entry, setting it again appends it last, and a changed text keeps
    // its place: score, lives, time; lives removed; score changed in place; unknown ignored; lives
    // back at the end.
    play.SetHud("score", "Score: 1");
    play.SetHud("lives", "Lives: 3");
    play.SetHud("time", "Time");
    play.SetHud("lives", "");
    play.SetHud("score", "Score: 2");
    play.SetHud("unknown", "");
    play.SetHud("lives", "Lives: 2");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"score", "Score: 2"}, {"time", "Time"}, {"lives", "Lives: 2"}};
    ASSERT_EQ(play.hud.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(play.hud[i].id, expected[i].first);
        EXPECT_EQ(play.hud[i].text, expected[i].second);
    }
}

TEST(PlayHud, MessageTimerCountsDownInUpdate)
{
    World world;
    PlayRuntime play;
    play.Begin(world, Fallback());
    play.ShowMessage("Door open", 2.5f);
    // 2.5 - 16 x 0.125 = 0.5, exact in binary, hence EXPECT_EQ.
    Frames(play, world, 16, PlayInput{}, 0.125f);
    EXPECT_EQ(play.messageTimer, 0.5f);
    // Four more steps bring the timer to 0 or below; the text stays, only the timer runs out.
    Frames(play, world, 4, PlayInput{}, 0.125f);
    EXPECT_LE(play.messageTimer, 0.0f);
    EXPECT_EQ(play.message, "Door open");
}

TEST(PlayRulesMotion, SpinWrapsAndBobFollowsTheBase)
{
    World world = FlatWorld();
    Entity* spinner = world.CreateEntity("Spinner");
    // Degrees a second about each axis.
    spinner->behaviour.emplace().spin = {0, 90, -90};
    spinner->visible = false;  // spins whatever its visibility
    Entity* bobber = world.CreateEntity("Bobber");
    bobber->position = {5, 2, 0};
    bobber->behaviour.emplace();
    bobber->behaviour->bobHeight = 0.5f;
    bobber->behaviour->bobSpeed = 3.0f;
    PlayRuntime play;
    play.Begin(world, Fallback());
    // 30 steps of 0.1 s make 3 s: 270 and -270 degrees, not yet wrapped.
    for (int i = 0; i < 30; ++i) play.Update(world, 0.1f, PlayInput{});
    EXPECT_NEAR(world.entities[1].rotation.y, 270.0f, 1e-3f);
    EXPECT_NEAR(world.entities[1].rotation.z, -270.0f, 1e-3f);
    // One more second reaches 360 and -360, which wrap: y to 0 or near 360, hence fmod, and z into
    // (-360, 0].
    for (int i = 0; i < 10; ++i) play.Update(world, 0.1f, PlayInput{});
    EXPECT_NEAR(std::fmod(world.entities[1].rotation.y + 360.0f, 360.0f), 0.0f, 1e-3f);
    EXPECT_GT(world.entities[1].rotation.z, -360.0f);
    EXPECT_LE(world.entities[1].rotation.z, 0.0f);
    // The bob is sin(clock x speed + id) x height about the base y of 2, the id shifting each
    // bobber's phase.
    const float expected = 2.0f + std::sin(play.clock * 3.0f + static_cast<float>(bobber->id)) * 0.5f;
    EXPECT_NEAR(world.entities[2].position.y, expected, 1e-5f);
}

TEST(PlayTriggers, MeshlessTriggerReachAndHiding)
{
    struct Case
    {
        glm::vec3 offset;  // feet relative to the trigger
        bool touching;
    };
    // A meshless trigger is a 0.5 box grown by 0.15; the player is 0.35 wide and 1.8 tall.
    const Case cases[] = {
        {{0.99f, -0.5f, 0}, true}, {{1.01f, -0.5f, 0}, false}, {{0, -0.5f, -0.99f}, true},
        {{0, -0.5f, 1.01f}, false}, {{0, 0.64f, 0}, true},     {{0, -2.44f, 0}, true},
        {{0, -2.46f, 0}, false},
    };
    // Sideways the reach is 0.65 + 0.35 = 1.0, so 0.99 touches and 1.01 does not. The feet may
    // stand up to 0.65 above the centre (0.64); below, the 1.8 m body reaches the box until the
    // feet are 0.65 + 1.8 = 2.45 down (2.44 touches, 2.46 not).
    for (const Case& c : cases) {
        World world;  // no ground: the feet are placed each frame
        const glm::vec3 where{10, 5, 10};
        AddTrigger(world, where);
        PlayRuntime play;
        play.Begin(world, Fallback());
        play.feet = where + c.offset;
        // A zero time step moves nothing, so with no ground the feet stay where they were put.
        play.Update(world, 0.0f, PlayInput{});
        EXPECT_EQ(play.touching.size(), c.touching ? 1u : 0u) << c.offset.x << " " << c.offset.y << " " << c.offset.z;
    }

    World world = FlatWorld();
    Entity& trigger = AddTrigger(world, {0, 0.5f, 0});
    PlayRuntime play;
    play.Begin(world, Fallback());
    play.Update(world, kStep, PlayInput{});
    ASSERT_EQ(play.touching.count(trigger.id), 1u);
    // Index 1 is the trigger; hiding it ends the touch with one exit event and no more after it.
    world.EditEntityAt(1).visible = false;
    play.Update(world, kStep, PlayInput{});
    ASSERT_EQ(play.events.size(), 1u);
    EXPECT_EQ(play.events[0].kind, kEventPlayerExit);
    play.Update(world, kStep, PlayInput{});
    EXPECT_TRUE(play.events.empty());
}

TEST(PlayTriggers, ScriptedWallCountsAsTouchedWhenWalkedInto)
{
    World world = FlatWorld();
    Entity& wall = AddBox(world, {0, 1, -3}, {5, 1, 0.5f});
    // The wall stops the feet 0.35 from its face, yet a scripted solid walked into still counts as
    // touched.
    wall.script = "Scripts/Door.lua";
    PlayRuntime play;
    play.Begin(world, Fallback());
    Frames(play, world, 60, With([](PlayInput& i) { i.forward = true; }));
    EXPECT_EQ(play.touching.count(wall.id), 1u);
}

// ---- moving solids ---------------------------------------------------------------

// One frame as a playing scene runs it: the player's update, then what the
// scripts move, then the following of the solids they moved.
void ScriptedFrame(PlayRuntime& play, World& world, float dt, const std::function<void()>& script,
                   const PlayInput& input = Control())
{
    play.Update(world, dt, input);
    script();
    play.FollowMovedSolids(world);
}

// The point of the rectangle of a box nearest to the feet, and how far.
float SideDistance(const glm::vec3& feet, const Bounds& box)
{
    // dx or dz is zero while the feet are within the box's x or z range, so inside the rectangle
    // the distance is 0; height is left out.
    const float dx = feet.x - std::clamp(feet.x, box.min.x, box.max.x);
    const float dz = feet.z - std::clamp(feet.z, box.min.z, box.max.z);
    return std::sqrt(dx * dx + dz * dz);
}

struct RideCase
{
    const char* name;
    float fps;
    std::function<glm::vec3(float)> path;  // the platform's offset from its start at a time
    float bobHeight;                       // a bobbing behaviour instead of a path, when not 0
};

// A player standing on a platform that a script moves (or that bobs) keeps
// his place on it, within 1 cm, at 5 and at 60 frames a second, and stands
// on it in every frame, the ones where it goes down too.
TEST(PlayPlatforms, ARideKeepsThePlayersPlaceOnThePlatform)
{
    // ferry swings x by up to 4; lift rises 0 to 4 in y; sweep circles with radius 3 in xz from
    // the start while rising and falling by 1; still leaves the moving to the bob behaviour.
    const auto ferry = [](float t) { return glm::vec3(std::sin(t * 2.0f) * 4.0f, 0, 0); };
    const auto lift = [](float t) { return glm::vec3(0, (1.0f - std::cos(t * 1.5f)) * 2.0f, 0); };
    const auto sweep = [](float t) { return glm::vec3(std::sin(t) * 3.0f, std::sin(t * 2.0f), std::cos(t) * 3.0f - 3.0f); };
    const auto still = [](float) { return glm::vec3(0.0f); };
    const RideCase cases[] = {
        {"ferry at 60", 60, ferry, 0}, {"ferry at 5", 5, ferry, 0},   {"lift at 60", 60, lift, 0},
        {"lift at 5", 5, lift, 0},     {"sweep at 60", 60, sweep, 0}, {"sweep at 5", 5, sweep, 0},
        {"bob at 60", 60, still, 1.5f}, {"bob at 5", 5, still, 1.5f},
    };
    for (const RideCase& c : cases) {
        World world = FlatWorld();
        const glm::vec3 start{0, 2, 0};
        // Half height 0.25 at y 2 puts the top at 2.25, where the feet are placed.
        const std::uint32_t id = AddBox(world, start, {2, 0.25f, 2}).id;
        if (c.bobHeight != 0.0f) world.EditEntity(id)->behaviour.emplace().bobHeight = c.bobHeight;
        PlayRuntime play;
        play.Begin(world, Fallback());
        play.feet = {0.5f, 2.25f, -0.3f};
        const auto platform = [&world, id]() -> Entity& { return *world.EditEntity(id); };
        const float dt = 1.0f / c.fps;
        float t = 0.0f;
        const auto move = [&] {
            if (c.bobHeight == 0.0f) platform().position = start + c.path(t);
        };
        // The first frame at t 0 settles the player before his offset from the platform is taken.
        ScriptedFrame(play, world, dt, move);
        const glm::vec3 place = play.feet - platform().position;
        float worst = 0.0f;
        // Six seconds: 360 frames at 60 fps, 30 frames of 0.2 s at 5 fps.
        for (int frame = 0; frame < static_cast<int>(6.0f * c.fps); ++frame) {
            t += dt;
            ScriptedFrame(play, world, dt, move);
            worst = std::max(worst, glm::length(play.feet - platform().position - place));
            EXPECT_TRUE(play.grounded) << c.name << " frame " << frame;
        }
        EXPECT_LT(worst, 0.01f) << c.name;
        ExpectVec3Near(play.camera.position, play.feet + glm::vec3(0, 1.65f, 0), 1e-5f, c.name);
    }
}

// A platform turning about its vertical axis turns the player standing on
// it with it, and his view too.
TEST(PlayPlatforms, ATurningPlatformTurnsThePlayer)
{
    for (const float fps : {60.0f, 5.0f}) {
        World world = FlatWorld();
        // Half height 0.2 at y 0.5 puts the top at 0.7, where the feet start, 1.5 from the spin
        // axis.
        Entity& disc = AddBox(world, {0, 0.5f, 0}, {3, 0.2f, 3});
        disc.behaviour.emplace().spin = {0, 90, 0};
        PlayRuntime play;
        play.Begin(world, Fallback());
        play.feet = {1.5f, 0.7f, 0};
        ScriptedFrame(play, world, 1.0f / fps, [] {});
        const glm::vec3 place = play.feet;
        const float yaw = play.camera.yaw;
        // fps frames of 1/fps make one second, a quarter turn at 90 degrees a second.
        for (int i = 0; i < static_cast<int>(fps); ++i) ScriptedFrame(play, world, 1.0f / fps, [] {});
        // A quarter turn about y takes (x, z) to (z, -x).
        ExpectVec3Near(play.feet, {place.z, place.y, -place.x}, 0.01f, "turned");
        EXPECT_NEAR(play.camera.yaw, yaw - 90.0f, 0.1f);
    }
}

struct ShoveCase
{
    const char* name;
    glm::vec3 direction;
    float speed;  // metres per second
    float fps;
};

// A box moving into the player pushes him ahead of it, out of its box,
// slow or so fast that it crosses his place within one frame.
TEST(PlayPlatforms, AMovingBoxPushesThePlayerAheadOfIt)
{
    const ShoveCase cases[] = {
        {"+x slow", {1, 0, 0}, 2, 60},  {"-x slow", {-1, 0, 0}, 2, 60},  {"+z slow", {0, 0, 1}, 2, 60},
        {"-z slow", {0, 0, -1}, 2, 60}, {"+x fast", {1, 0, 0}, 120, 60}, {"-z fast", {0, 0, -1}, 120, 60},
        {"+x at 5", {1, 0, 0}, 20, 5},  {"+z at 5, fast", {0, 0, 1}, 40, 5},
    };
    for (const ShoveCase& c : cases) {
        World world = FlatWorld();
        // The box starts 3 m behind the origin along its direction and moves toward the player
        // standing there.
        const glm::vec3 start = glm::vec3(0, 1, 0) - c.direction * 3.0f;
        const std::uint32_t id = AddBox(world, start, {0.5f, 1, 0.5f}).id;
        PlayRuntime play;
        play.Begin(world, Fallback());
        const float dt = 1.0f / c.fps;
        float t = 0.0f;
        for (int frame = 0; frame < static_cast<int>(c.fps); ++frame) {
            t += dt;
            // At 120 m/s and 60 fps, or 20 and 40 m/s at 5 fps, the box moves 2, 4 or 8 m a frame,
            // more than its 1 m width plus his 0.7, so it crosses his place within one frame.
            ScriptedFrame(play, world, dt, [&] { world.EditEntity(id)->position = start + c.direction * c.speed * t; });
            const Bounds box = Entity::WorldBounds(*world.FindEntity(id));
            // Each frame he stays at least his 0.35 radius from the box's sides.
            EXPECT_GE(SideDistance(play.feet, box), 0.35f - 1e-3f) << c.name << " frame " << frame;
        }
        const glm::vec3 ahead = play.feet - world.FindEntity(id)->position;
        EXPECT_GT(glm::dot(ahead, c.direction), 0.5f) << c.name;
        EXPECT_NEAR(play.feet.y, 0.0f, 1e-4f) << c.name;
        // Pushed along its line, not sideways.
        EXPECT_NEAR(glm::length(play.feet - c.direction * glm::dot(play.feet, c.direction)), 0.0f, 1e-4f) << c.name;
    }
}

// A lift rising from below the ground faster than a step in one frame
// lifts the player standing over it onto its top, and carries him up.
TEST(PlayPlatforms, ALiftRisingUnderThePlayerLiftsHim)
{
    World world = FlatWorld();
    // Half height 1 at y -1.5 puts the top at -0.5, below the ground; it rises 0.8 m per 0.2 s
    // frame, more than the 0.45 step.
    const glm::vec3 start{0, -1.5f, 0};
    const std::uint32_t id = AddBox(world, start, {1.5f, 1, 1.5f}).id;
    PlayRuntime play;
    play.Begin(world, Fallback());
    float t = 0.0f;
    for (int frame = 0; frame < 5; ++frame) {
        t += 0.2f;
        ScriptedFrame(play, world, 0.2f, [&] { world.EditEntity(id)->position = start + glm::vec3(0, 4.0f * t, 0); });
        const Bounds box = Entity::WorldBounds(*world.FindEntity(id));
        // Only once the top is above the ground does it hold the feet: 0.3 in the first frame.
        if (box.max.y > 0.0f) {
            EXPECT_NEAR(play.feet.y, box.max.y, 1e-3f) << "frame " << frame;
        }
    }
    EXPECT_NEAR(play.feet.x, 0.0f, 1e-6f);
    // After one second the top is at 3.5.
    EXPECT_GT(play.feet.y, 2.0f);
}

// The player keeps no speed of a platform: jumping off a ferry, he moves
// straight up and down while in the air.
TEST(PlayPlatforms, JumpingOffAPlatformKeepsNoneOfItsSpeed)
{
    World world = FlatWorld();
    const glm::vec3 start{0, 0.25f, 0};
    // Half height 0.25 at y 0.25 puts the top at 0.5, where the feet are placed.
    const std::uint32_t id = AddBox(world, start, {1, 0.25f, 1}).id;
    PlayRuntime play;
    play.Begin(world, Fallback());
    play.feet = {0, 0.5f, 0};
    float t = 0.0f;
    const auto ferry = [&] { world.EditEntity(id)->position = start + glm::vec3(3.0f * t, 0, 0); };
    // t grows after each frame, so the last move was at t - kStep, where the feet's x is checked.
    for (int frame = 0; frame < 30; ++frame, t += kStep) ScriptedFrame(play, world, kStep, ferry);
    EXPECT_NEAR(play.feet.x, 3.0f * (t - kStep), 1e-3f);
    ScriptedFrame(play, world, kStep, ferry, With([](PlayInput& i) { i.jumpPressed = true; }));
    t += kStep;
    ASSERT_FALSE(play.grounded);
    const float takeOffX = play.feet.x;
    int airborne = 0;
    for (; airborne < 120 && !play.grounded; ++airborne, t += kStep) {
        ScriptedFrame(play, world, kStep, ferry);
        // Exact equality: in the air the ferry's motion moves him not at all.
        EXPECT_EQ(play.feet.x, takeOffX) << "frame " << airborne;
    }
    EXPECT_GT(airborne, 20);
    EXPECT_TRUE(play.grounded);
}

// A platform that goes away under the player (destroyed, hidden, no
// longer solid) carries him no more: he falls where he was; so does one
// whose rider a script put elsewhere.
TEST(PlayPlatforms, APlatformGoneOrLeftCarriesNoMore)
{
    struct Case
    {
        const char* name;
        std::function<void(World&, std::uint32_t, PlayRuntime&)> change;
    };
    const Case cases[] = {
        {"destroyed", [](World& w, std::uint32_t id, PlayRuntime&) { w.RemoveEntity(id); }},
        {"hidden", [](World& w, std::uint32_t id, PlayRuntime&) { w.EditEntity(id)->visible = false; }},
        {"not solid", [](World& w, std::uint32_t id, PlayRuntime&) { w.EditEntity(id)->mesh->solid = false; }},
        {"player put elsewhere", [](World&, std::uint32_t, PlayRuntime& p) { p.feet = {10, 3, 10}; }},
    };
    for (const Case& c : cases) {
        World world = FlatWorld();
        const glm::vec3 start{0, 1.75f, 0};
        // Half height 0.25 at y 1.75 puts the top at 2, where the feet are placed.
        const std::uint32_t id = AddBox(world, start, {2, 0.25f, 2}).id;
        PlayRuntime play;
        play.Begin(world, Fallback());
        play.feet = {0, 2, 0};
        float t = 0.0f;
        const auto ferry = [&] {
            if (Entity* e = world.EditEntity(id)) e->position = start + glm::vec3(2.0f * t, 0, 0);
        };
        for (int frame = 0; frame < 10; ++frame, t += kStep) ScriptedFrame(play, world, kStep, ferry);
        ASSERT_TRUE(play.grounded) << c.name;
        // The change comes inside the script, after that frame's Update, as a script would make
        // it.
        ScriptedFrame(play, world, kStep, [&] {
            ferry();
            c.change(world, id, play);
        });
        // Where he stands once the carrying ends; from then on only his height may change, down to
        // the ground at 0.
        const glm::vec2 left(play.feet.x, play.feet.z);
        for (int frame = 0; frame < 60; ++frame, t += kStep) ScriptedFrame(play, world, kStep, ferry);
        EXPECT_EQ(glm::vec2(play.feet.x, play.feet.z), left) << c.name;
        EXPECT_NEAR(play.feet.y, 0.0f, 1e-4f) << c.name;
    }
}

// A box drawn at centre with size (a cube scaled so), turned by yaw degrees
// about y.
struct ShapeAt
{
    glm::vec3 centre;
    glm::vec3 size;
    float yaw = 0.0f;
};

struct CarryCase
{
    const char* name;
    std::vector<ShapeAt> boxes;
    glm::vec3 feet;     // on the top of what is under them
    std::size_t mover;  // the box that slides 1 m along z in a second
    bool carried;
};

// What carries the player is the drawn top he stands on: the highest, and
// of equal tops the one under his feet. A neighbour that only meets his
// platform, even one whose widened box reaches over the joint, carries him
// nowhere; nor does a slab set flush in the floor beside him.
TEST(PlayPlatforms, TheDrawnTopUnderThePlayerCarriesHim)
{
    const ShapeAt under{{0, 0.25f, 0}, {2, 0.5f, 6}};       // top 0.5, x from -1 to 1
    const ShapeAt turned{{0, 0.25f, 0}, {6, 0.5f, 2}, 90};  // the same, turned a quarter
    const ShapeAt beside{{6, -2, 0}, {10, 5, 6}};           // top 0.5, x from 1 to 11
    const ShapeAt higher{{1.5f, 0.3f, 0}, {1, 0.6f, 6}};    // top 0.6, x from 1 to 2
    const ShapeAt slab{{0, 0.25f, 0}, {4, 0.5f, 6}};        // top 0.5
    const ShapeAt onSlab{{0, 0.75f, 0}, {2, 0.5f, 6}};      // resting on it, top 1
    const ShapeAt floor{{0, -0.5f, 0}, {20, 1, 20}};        // top 0
    const ShapeAt flush{{1.5f, -1, 0}, {2, 2, 6}};          // top 0, x from 0.5 to 2.5
    // At x 0.85 the feet are 0.15 inside under's drawn edge at 1, and his 0.35 radius overlaps
    // beside, whose drawn side starts at 1.
    const glm::vec3 joint{0.85f, 0.5f, 0};
    const CarryCase cases[] = {
        {"side by side, the neighbour moves", {under, beside}, joint, 1, false},
        {"side by side, his own moves", {under, beside}, joint, 0, true},
        {"turned, the neighbour moves", {turned, beside}, joint, 1, false},
        {"turned, his own moves", {turned, beside}, joint, 0, true},
        {"stacked, the lower moves", {slab, onSlab}, {0, 1, 0}, 0, false},
        {"stacked, the upper moves", {slab, onSlab}, {0, 1, 0}, 1, true},
        {"on the floor, a flush slab beside moves", {floor, flush}, {0.4f, 0, 0}, 1, false},
        {"on the floor, the floor moves", {floor, flush}, {0.4f, 0, 0}, 0, true},
        {"a top 0.1 higher beside, it moves", {under, higher}, {0.9f, 0.6f, 0}, 1, true},
        {"a top 0.1 higher beside, the lower moves", {under, higher}, {0.9f, 0.6f, 0}, 0, false},
    };
    for (const CarryCase& c : cases) {
        // Terrain far below at -5, so the boxes alone hold him up and the floor box may move.
        World world = FlatWorld(-5.0f);
        std::vector<std::uint32_t> ids;
        for (const ShapeAt& shape : c.boxes) {
            Entity* box = world.CreateEntity("Box");
            box->position = shape.centre;
            // Made without AddBox, the scale is the drawn size, and world boxes are 0.51 times it
            // in half size, a little wider than drawn.
            box->scale = shape.size;
            box->rotation.y = shape.yaw;
            box->mesh.emplace();
            ids.push_back(box->id);
        }
        PlayRuntime play;
        play.Begin(world, Fallback());
        play.feet = c.feet;
        const glm::vec3 start = world.FindEntity(ids[c.mover])->position;
        float t = 0.0f;
        const auto slide = [&] { world.EditEntity(ids[c.mover])->position = start + glm::vec3(0, 0, t); };
        // Frames 0 to 60 take the mover from t 0 to t 1, so a carried player ends 1 m along z.
        for (int frame = 0; frame <= 60; ++frame, t += kStep) ScriptedFrame(play, world, kStep, slide);
        EXPECT_NEAR(play.feet.z, c.carried ? 1.0f : 0.0f, 1e-3f) << c.name;
        // Sliding along z never moves him in x.
        EXPECT_NEAR(play.feet.x, c.feet.x, 1e-4f) << c.name;
        EXPECT_TRUE(play.grounded) << c.name;
    }
}

} // namespace
