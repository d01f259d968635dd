// What one script can do to the others in the shared state: the host's
// globals and the Qel table stay as they are and the global table's
// metatable is locked, while other globals stay shared; and a handle kept
// across a level change names nothing in the new level.
#include "ScriptHostFixture.h"

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

// Uses the API, print, the string methods and a shared global every frame.
constexpr const char* kSentinel = R"~(
return { Update = function(self)
  shared = (shared or 0) + 1
  Qel.Log("sentinel", ("ab"):rep(2), shared > 0)
  print("printed")
end })~";

TEST_F(ScriptHostTest, NoScriptCanTakeTheApiOrPrintFromTheOthers)
{
    struct Case
    {
        std::string action;
        std::string error;  // part of the one error line
    };
    const std::vector<Case> cases = {
        {"Qel.Log = nil", "Bad.lua:1: Qel is read-only"},
        {"rawset(Qel, 'Log', error)", "Qel is read-only"},
        {"Qel = { Log = error }", "Qel is read-only"},
        {"_G.Qel = nil", "Qel is read-only"},
        {"rawset(_G, 'Qel', {})", "Qel is read-only"},
        {"print = error", "print is read-only"},
        {"rawset(_G, 'print', error)", "print is read-only"},
        {"setmetatable(_G, { __newindex = function() error('no globals') end })",
         "cannot change a protected metatable"},
        {"setmetatable(Qel, nil)", "cannot change a protected metatable"},
        {"getmetatable('').__index = {}", "attempt to index"},
        {"getmetatable('x').__add = error", "attempt to index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        PlayBesideGood("return { Start = function() " + c.action + " end }", Script("Sentinel.lua", kSentinel),
                       c.error);
        EXPECT_EQ(Console(kConsoleInfo), (Lines{"sentinel  abab  true", "printed", "sentinel  abab  true", "printed"}));
        host.Stop();
    }
}

TEST_F(ScriptHostTest, TheProtectedGlobalsStillReadAsBefore)
{
    Add("Probe", Script("Probe.lua", R"~(
return { Start = function()
  local count = 0
  for name, f in pairs(Qel) do count = count + (type(f) == "function" and 1 or 0) end
  newGlobal = 5
  rawset(_G, "rawGlobal", 6)
  print(count, print == Qel.Log, _G.Qel == Qel, type(_G.print), getmetatable(_G), getmetatable(Qel), getmetatable(""),
        newGlobal, rawGlobal, #Qel)
end })~"));
    Start();
    EXPECT_EQ(Console(), (Lines{std::to_string(QelFunctionCount()) + "  true  true  function  _G  Qel  string  5  6  0"}));
}

TEST_F(ScriptHostTest, AHandleKeptAcrossALevelChangeNamesNothingInTheNewLevel)
{
    world.settings.gameInstanceScript = Script("Keeper.lua", R"~(
local K = {}
local methods = { "GetPosition", "SetPosition", "Move", "GetRotation", "SetRotation", "Rotate", "GetScale",
  "SetScale", "GetName", "SetName", "IsVisible", "SetVisible", "GetColor", "SetColor", "SetGlow", "SetSolid",
  "SetLight", "Destroy", "DistanceToPlayer", "DistanceTo", "GetScript" }
function K:Start() self.kept = Qel.Find("Hostile") end
function K:Update()
  if Qel.CurrentLevel() == "Test" then Qel.LoadLevel("Levels/Second.qel") end
end
function K:OnLevelLoaded(name)
  for _, m in ipairs(methods) do
    local ok, err = pcall(self.kept[m], self.kept, 1, 2, 3)
    if ok or not err:find("this object no longer exists (was it destroyed?)", 1, true) then
      print("acted: " .. m, err)
    end
  end
  local now = Qel.Find("Hostile")
  print(self.kept:IsValid(), self.kept, self.kept == now, self.kept:GetId() == now:GetId())
  now:Move(0, 1, 0)
  print(now:GetName(), now:IsValid(), now:GetScript() ~= nil)
end
return K)~");
    world.CreateEntity("First");
    world.CreateEntity("Second");
    const std::uint32_t hostile = Add("Hostile", Script("Hostile.lua", "return {}"));
    Start();
    host.Update(0.1f);
    ASSERT_EQ(host.TakePendingLevel(), std::optional<std::string>("Levels/Second.qel"));

    World second;
    second.CreateEntity("Other");
    second.CreateEntity("Another");
    Entity* victim = second.CreateEntity("Hostile");
    ASSERT_EQ(victim->id, hostile);
    victim->script = "Scripts/Hostile.lua";
    world = World();  // the old level is gone, as when the scene loads the new one
    host.OnLevelLoaded(&second, "Second");
    host.Update(0.1f);

    EXPECT_EQ(Console(), (Lines{"false  Entity(destroyed)  false  true", "Hostile  true  true"}));
    ASSERT_EQ(second.entities.size(), 3u);
    const Entity& survivor = second.entities[2];
    EXPECT_EQ(survivor.name, "Hostile");
    EXPECT_EQ(survivor.position, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(survivor.rotation, glm::vec3(0.0f));
    EXPECT_EQ(survivor.scale, glm::vec3(1.0f));
    EXPECT_TRUE(survivor.visible);
}

} // namespace
} // namespace qel::test
