// Qel.Raycast and the OnTouch / OnTouchEnd callbacks as scripts see them:
// answers, argument errors, a world moved within the frame, the order of
// the touch calls after the frame's moves, destroyed partners and errors,
// and a storm of touches heard over the frames it needs.
#include "ScriptHostFixture.h"

#include "world/Prefabs.h"

#include <regex>

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

class ScriptSolidsTest : public ScriptHostTest
{
protected:
    // A cube drawn as the world box centre +- 0.5.
    std::uint32_t AddBox(const std::string& name, const glm::vec3& centre, const std::string& script = "")
    {
        const std::uint32_t id = Add(name, script);
        Entity* e = world.EditEntity(id);
        e->position = centre;
        e->mesh.emplace();
        return id;
    }
    void AddGround()
    {
        Entity* ground = world.CreateEntity("Ground");
        ground->terrain.emplace();
        ground->terrain->size = 100.0f;
        ground->terrain->height = 0.0f;
    }
    std::string Toucher()
    {
        return Script("Toucher.lua", R"(local T = {}
function T:OnTouch(other) print("touch " .. self.entity:GetName() .. " " .. tostring(other)) end
function T:OnTouchEnd(other)
    print("end " .. self.entity:GetName() .. " " .. tostring(other) .. " " .. tostring(other:IsValid()))
end
return T
)");
    }
};

// A line per answer: the handle (nil for the ground), the point and the
// distance, or "nothing" when the call gave no values at all.
constexpr const char* kShowRay = R"(
local function show(tag, ...)
    if select("#", ...) == 0 then print(tag .. " nothing") return end
    local hit, x, y, z, d = ...
    print(string.format("%s %s %.2f %.2f %.2f %.2f", tag, tostring(hit), x, y, z, d))
end
)";

TEST_F(ScriptSolidsTest, RaycastGivesTheObjectOrTheGroundOrNothing)
{
    AddGround();
    AddBox("Wall", {0, 1, -10});
    Add("Eye", Script("Eye.lua", std::string(kShowRay) + R"(
local Eye = {}
function Eye:Start()
    show("wall", Qel.Raycast(0, 1, 0, 0, 0, -2, 100))
    show("ground", Qel.Raycast(0, 5, 0, 0, -1, 0, 100))
    show("away", Qel.Raycast(0, 1, 0, 0, 0, 1, 100))
    show("short", Qel.Raycast(0, 1, 0, 0, 0, -1, 5))
    show("zero", Qel.Raycast(0, 1, 0, 0, 0, -1, 0))
end
return Eye
)"));
    // The player stands between the eye and the wall: rays pass through.
    play.feet = {0.0f, 0.0f, -5.0f};
    Start();
    EXPECT_EQ(Console(), (Lines{"wall Entity(Wall) 0.00 1.00 -9.50 9.50", "ground nil 0.00 0.00 0.00 5.00",
                                "away nothing", "short nothing", "zero nothing"}));
}

// A ray meets a scaled box at its drawn face: the box grows, its face with
// it, and nothing more.
TEST_F(ScriptSolidsTest, RaysMeetTheDrawnFaceOfAScaledBox)
{
    world.EditEntity(AddBox("Big", {0, 1, -20}))->scale = glm::vec3(10.0f);
    world.EditEntity(AddBox("Flat", {30, 1, -20}))->scale = {4, 0.5f, 0.1f};
    Add("Eye", Script("Eye.lua", std::string(kShowRay) + R"(
local Eye = {}
function Eye:Start()
    show("big", Qel.Raycast(0, 1, 0, 0, 0, -1, 100))
    show("flat", Qel.Raycast(30, 1, 0, 0, 0, -1, 100))
    show("flat from above", Qel.Raycast(30, 5, -20, 0, -1, 0, 100))
end
return Eye
)"));
    Start();
    EXPECT_EQ(Console(), (Lines{"big Entity(Big) 0.00 1.00 -15.00 15.00", "flat Entity(Flat) 30.00 1.00 -19.95 19.95",
                                "flat from above Entity(Flat) 30.00 1.25 -20.00 3.75"}));
}

// Each call's error, as a script's pcall sees it.
struct BadRay
{
    const char* call;
    const char* error;
};

const BadRay kBadRays[] = {
    {"Qel.Raycast(0/0, 0, 0, 0, 0, -1, 10)", "bad argument #1 to 'Raycast' (finite number expected)"},
    {"Qel.Raycast(0, 1e39, 0, 0, 0, -1, 10)", "bad argument #2 to 'Raycast' (finite number expected)"},
    {"Qel.Raycast(0, 0, 0, 0, 0, -1, math.huge)", "bad argument #7 to 'Raycast' (finite number expected)"},
    {"Qel.Raycast(0, 0, 0, 0, -math.huge, -1, 10)", "bad argument #5 to 'Raycast' (finite number expected)"},
    {"Qel.Raycast(0, 0, 0, 0, 0, 0, 10)", "bad argument #4 to 'Raycast' (the direction must not be zero)"},
    {"Qel.Raycast(0, 0, 0, 0, 0, -1, -1)", "bad argument #7 to 'Raycast' (the distance must not be negative)"},
    {"Qel.Raycast(0, 0, 0, 0, 0, -1)", "bad argument #7 to 'Raycast' (number expected, got no value)"},
    {"Qel.Raycast('a', 0, 0, 0, 0, -1, 10)", "bad argument #1 to 'Raycast' (number expected, got string)"},
};

TEST_F(ScriptSolidsTest, RaycastArgumentsThatMakeNoRayAreErrors)
{
    std::string start;
    for (const BadRay& bad : kBadRays)
        start += std::string("print(select(2, pcall(function() ") + bad.call + " end)))\n";
    Add("Eye", Script("Eye.lua", "local Eye = {}\nfunction Eye:Start()\n" + start + "end\nreturn Eye\n"));
    Start();
    const Lines lines = Console();
    ASSERT_EQ(lines.size(), std::size(kBadRays));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find(kBadRays[i].error), std::string::npos) << kBadRays[i].call << "\n" << lines[i];
}

// Within one Update a ray meets the world as the scripts left it so far:
// moved, hidden, shown again and destroyed objects included.
TEST_F(ScriptSolidsTest, RaysSeeTheObjectsScriptsChangedEarlierInTheFrame)
{
    AddBox("Wall", {0, 1, -10});
    AddBox("Door", {5, 1, 0});
    Add("Eye", Script("Eye.lua", std::string(kShowRay) + R"(
local Eye = {}
local function look(tag) show(tag, Qel.Raycast(0, 1, 0, 0, 0, -1, 100)) end
function Eye:Start() look("start") end
function Eye:Update()
    local door = Qel.Find("Door")
    door:SetPosition(0, 1, -4)
    look("moved")
    door:SetVisible(false)
    look("hidden")
    door:SetVisible(true)
    door:SetSolid(false)
    look("not solid")
    door:SetSolid(true)
    look("solid")
    door:Destroy()
    look("destroyed")
    local copy = Qel.Spawn("Prefabs/Crate.qelprefab", 0, 1, -2)
    look("spawned")
end
return Eye
)"));
    Entity crate;
    crate.name = "Crate";
    crate.mesh.emplace();
    ASSERT_TRUE(SavePrefabFile(crate, (project / "Prefabs/Crate.qelprefab").u8string()));
    Start();
    host.Update(0.1f);
    EXPECT_EQ(Console(), (Lines{"start Entity(Wall) 0.00 1.00 -9.50 9.50", "moved Entity(Door) 0.00 1.00 -3.50 3.50",
                                "hidden Entity(Wall) 0.00 1.00 -9.50 9.50",
                                "not solid Entity(Wall) 0.00 1.00 -9.50 9.50",
                                "solid Entity(Door) 0.00 1.00 -3.50 3.50",
                                "destroyed Entity(Wall) 0.00 1.00 -9.50 9.50",
                                "spawned Entity(Crate) 0.00 1.00 -1.50 1.50"}));
}

// After the frame's moves (a script's Update here), each side of a pair
// that began touching gets OnTouch with the other, pairs in id order; a
// destroyed or hidden partner ends the touch.
TEST_F(ScriptSolidsTest, TouchesBeginAndEndOnceAfterTheFramesMoves)
{
    const std::string toucher = Toucher();
    AddBox("A", {0, 0, 0}, toucher);
    const std::uint32_t b = AddBox("B", {0.5f, 0, 0}, toucher);
    const std::uint32_t c = AddBox("C", {5, 0, 0}, Script("Pusher.lua", R"(local P = {}
function P:Update()
    if self.moved then return end
    self.moved = true
    print("push")
    self.entity:SetPosition(0.2, 0, 0)
end
return P
)"));
    Start();
    host.Update(0.1f);
    EXPECT_EQ(Console(), (Lines{"push", "touch A Entity(B)", "touch B Entity(A)", "touch A Entity(C)",
                                "touch B Entity(C)"}));
    ClearLines();
    host.Update(0.1f);
    EXPECT_TRUE(Console().empty());

    host.pendingDestroy.insert(b);
    host.Update(0.1f);
    EXPECT_EQ(Console(), (Lines{"end A Entity(destroyed) false"}));
    ClearLines();
    host.FindEntity(c)->visible = false;  // as SetVisible does
    host.Update(0.1f);
    EXPECT_EQ(Console(), (Lines{"end A Entity(C) true"}));
}

// Objects touch when their drawn boxes overlap: faces that only meet, side
// by side, stacked, standing on a floor, scaled or turned, do not touch.
TEST_F(ScriptSolidsTest, OnlyOverlappingShapesTouch)
{
    struct Case
    {
        const char* name;
        glm::vec3 centre;  // of B, beside the unit cube A at the origin
        glm::vec3 size;    // B's drawn size
        float yaw;         // B's turn about y, in degrees
        bool touch;
    };
    const Case cases[] = {
        {"side by side", {1, 0, 0}, {1, 1, 1}, 0, false},
        {"stacked", {0, 1, 0}, {1, 1, 1}, 0, false},
        {"on the floor", {0, -5.5f, 0}, {20, 10, 20}, 0, false},
        {"overlapping by 0.1", {0.9f, 0, 0}, {1, 1, 1}, 0, true},
        {"stacked, overlapping by 0.1", {0, 0.9f, 0}, {1, 1, 1}, 0, true},
        {"scaled 10, side by side", {5.5f, 0, 0}, {10, 10, 10}, 0, false},
        {"turned, side by side", {0, 0, 1.5f}, {2, 1, 1}, 90, false},
        {"turned, overlapping by 0.1", {0, 0, 1.4f}, {2, 1, 1}, 90, true},
    };
    const std::string toucher = Toucher();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world = World();
        AddBox("A", {0, 0, 0}, toucher);
        Entity* b = world.EditEntity(AddBox("B", c.centre, toucher));
        b->scale = c.size;
        b->rotation.y = c.yaw;
        ClearLines();
        Start();
        host.Update(0.1f);
        host.Update(0.1f);
        EXPECT_EQ(Console(), (c.touch ? Lines{"touch A Entity(B)", "touch B Entity(A)"} : Lines{}));
        host.Stop();
    }
}

// An error in OnTouch is reported as one of any other callback: that
// object's script pauses, its partner still hears of the touch.
TEST_F(ScriptSolidsTest, AnErrorInOnTouchPausesOnlyThatScript)
{
    AddBox("Bad", {0, 0, 0}, Script("Bad.lua", "local T = {}\nfunction T:OnTouch() error('boom') end\nreturn T\n"));
    const std::uint32_t good = AddBox("Good", {0.5f, 0, 0}, Toucher());
    Start();
    host.Update(0.1f);
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("OnTouch"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("boom"), std::string::npos) << errors[0];
    EXPECT_EQ(Console(kConsoleInfo), (Lines{"touch Good Entity(Bad)"}));
    ClearLines();
    host.FindEntity(good)->position.x = 3.0f;  // as SetPosition does
    host.Update(0.1f);
    EXPECT_EQ(Console(), (Lines{"end Good Entity(Bad) true"}));
}

// A storm: 3,000 solid boxes on one spot, a hundred of them scripted to
// count their touches. The pairs cost a few words each; the frame budget
// holds across the touch calls and the rest wait for the next frames in
// order; every touch is heard once, and nobody is paused.
TEST_F(ScriptSolidsTest, AStormOfTouchesIsHeardInOrderOverTheFramesItNeeds)
{
    constexpr int kBoxes = 3000;
    constexpr int kEvery = 30;  // one box in kEvery is scripted
    constexpr int kScripted = kBoxes / kEvery;
    constexpr double kFrameSeconds = 0.02;
    // What a frame may overrun by: the watchdog's look, on a busy machine.
    constexpr double kOverrunSeconds = 0.1;
    constexpr int kMaxFrames = 5000;
    constexpr std::size_t kMaxBytesPerPair = 40;
    host.limits.frameSeconds = kFrameSeconds;
    const std::string counter = Script("Counter.lua", R"(local C = {}
function C:OnTouch(other)
    local id = other:GetId()
    if id <= (self.last or 0) then Disorder = Disorder + 1 end
    self.last = id
    Heard = Heard + 1
end
return C
)");
    for (int i = 0; i < kBoxes; ++i) AddBox("Box", {2, 2, 2}, i % kEvery == 0 ? counter : "");
    AddBox("Bystander", {50, 2, 2}, Script("Bystander.lua", "return { Update = function() Ticks = Ticks + 1 end }"));
    Start();
    ASSERT_EQ(luaL_dostring(host.L, "Heard = 0 Disorder = 0 Ticks = 0"), LUA_OK);
    ClearLines();

    // Pairs with a scripted side: every box with each scripted one.
    const std::size_t pairs =
        static_cast<std::size_t>(kScripted) * (kBoxes - 1) - static_cast<std::size_t>(kScripted) * (kScripted - 1) / 2;
    host.Update(0.1f);
    const Touches& touching = host.Session().TouchingPairs();
    EXPECT_EQ(touching.PairCount(), pairs);
    EXPECT_LE(touching.HeldBytes(), kMaxBytesPerPair * pairs);
    EXPECT_GT(host.WaitingTouchCalls(), 0u) << "the storm is heard within one frame's budget";
    int frames = 1;
    while (host.WaitingTouchCalls() > 0 && frames < kMaxFrames) {
        host.Update(0.1f);
        ++frames;
    }
    ASSERT_EQ(host.WaitingTouchCalls(), 0u);
    ASSERT_EQ(luaL_dostring(host.L, "return Heard, Disorder, Ticks"), LUA_OK);
    EXPECT_EQ(lua_tointeger(host.L, -3), static_cast<lua_Integer>(kScripted) * (kBoxes - 1));
    EXPECT_EQ(lua_tointeger(host.L, -2), 0) << "each object hears its partners in ascending order";
    EXPECT_EQ(lua_tointeger(host.L, -1), frames) << "the bystander's Update ran every frame";
    lua_pop(host.L, 3);
    EXPECT_TRUE(host.paused.empty());
    EXPECT_TRUE(Console(kConsoleError).empty());

    // No object is charged more than a frame's budget in a frame.
    const Lines warnings = Console(kConsoleWarning);
    ASSERT_FALSE(warnings.empty());
    const std::regex charged(R"(Box \(Scripts/Counter\.lua\) (\d+\.\d\d) s)");
    for (const std::string& line : warnings)
        for (auto it = std::sregex_iterator(line.begin(), line.end(), charged); it != std::sregex_iterator(); ++it)
            EXPECT_LE(std::stod((*it)[1]), kFrameSeconds + kOverrunSeconds) << line;
}

// An OnTouch that spawns an object on its own spot, touched by a rock:
// each new object touches the others and spawns again. Once the chain's own objects have
// spawned kMaxChainSpawns, the chain stops with one error naming the
// spawner and its script; a bystander runs on and frames stay short.
TEST_F(ScriptSolidsTest, AChainOfTouchesThatSpawnIsStoppedNamingTheSpawner)
{
    constexpr int kFrames = 12;
    Entity blob;
    blob.name = "Blob";
    blob.mesh.emplace();
    blob.script = Script("Blob.lua", "return { OnTouch = function(self) "
                                     "Qel.Spawn('Prefabs/Blob.qelprefab', 0, 0, 0) end }");
    ASSERT_TRUE(SavePrefabFile(blob, (project / "Prefabs/Blob.qelprefab").u8string()));
    AddBox("Blob", {0, 0, 0}, blob.script);
    AddBox("Rock", {0.2f, 0, 0});
    const std::uint32_t bystander = AddBox("Bystander", {50, 0, 0}, "Scripts/Logger.lua");
    Start();
    ClearLines();
    for (int frame = 0; frame < kFrames; ++frame) host.Update(0.1f);

    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Blob"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("(Scripts/Blob.lua) in OnTouch: "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("this chain of touches is stopped"), std::string::npos) << errors[0];
    const auto blobs = static_cast<std::size_t>(std::count_if(
        world.entities.begin(), world.entities.end(), [](const Entity& e) { return e.script == "Scripts/Blob.lua"; }));
    EXPECT_LE(blobs, 2 + 2 * kMaxChainSpawns);
    EXPECT_EQ(host.paused.count(bystander), 0u);
    const Lines lines = Console();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "update\tEntity(Bystander)") +
                  std::count(lines.begin(), lines.end(), "update  Entity(Bystander)"),
              kFrames);
}

} // namespace
} // namespace qel::test
