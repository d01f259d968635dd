// A project folder holding the fixture scripts, a world, a script host and
// the console lines the scripts produced.
#pragma once

#include "TestSupport.h"
#include "ThreadCpuBudgetClock.h"
#include "gameplay/ConsoleLog.h"
#include "gameplay/PlayRuntime.h"
#include "scripting/EntityHandle.h"
#include "scripting/LuaCallWatch.h"
#include "scripting/ScriptApi.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {

// How many functions the Qel table is registered with, so a new call does
// not change what a test expects.
inline std::size_t QelFunctionCount()
{
    std::size_t count = 0;
    while (qelFuncs[count].name != nullptr) ++count;
    return count;
}

class ScriptHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearConsole();
        std::filesystem::copy(std::filesystem::path(QEL_SOURCE_DIR) / "tests/editor/scripting/fixtures",
                              project / "Scripts");
    }
    void TearDown() override
    {
        host.Stop();
        ClearConsole();
    }

    // For tests whose scripts wait in C: waiting counts as the call's time.
    static void CountRealTime() { UseBudgetClock(CLOCK_MONOTONIC); }

    // Writes a script under Scripts/ of the project; returns its project path.
    std::string Script(const std::string& name, const std::string& text)
    {
        WriteFile(project / ("Scripts/" + name), text);
        return "Scripts/" + name;
    }

    std::uint32_t Add(const std::string& name, const std::string& script,
                      std::map<std::string, ScriptProperty> props = {})
    {
        Entity* e = world.CreateEntity(name);
        e->script = script;
        e->scriptProps = std::move(props);
        return e->id;
    }

    void Start(const std::string& level = "Test")
    {
        host.Start(&world, &play, project.Path().u8string(), level);
    }

    // Test-only globals standing in for the Lua API: TestDestroy(handle)
    // queues the object's destruction as its Destroy method does.
    void RegisterTestFunctions()
    {
        lua_register(host.L, "TestDestroy", [](lua_State* L) {
            g_Rt->pendingDestroy.insert(CheckEntityId(L, 1));
            return 0;
        });
        // TestSpawn(path, x) spawns as Qel.Spawn does: a handle or nil.
        lua_register(host.L, "TestSpawn", [](lua_State* L) {
            const std::uint32_t id = g_Rt->SpawnPrefab(luaL_checkstring(L, 1), {luaL_optnumber(L, 2, 0), 0, 0});
            if (id == 0) lua_pushnil(L);
            else PushEntityHandle(L, id);
            return 1;
        });
    }

    // TestNow() gives seconds on the budgets' clock, TestHookMask() the hook
    // mask of the thread calling it; Busy(seconds) loops for that long;
    // TestBlock(seconds) waits that long in C, as a slow library call does.
    void RegisterClockFunctions()
    {
        lua_register(host.L, "TestBlock", [](lua_State* L) {
            std::this_thread::sleep_for(std::chrono::duration<double>(luaL_checknumber(L, 1)));
            return 0;
        });
        lua_register(host.L, "TestNow", [](lua_State* L) {
            lua_pushnumber(L, Seconds());
            return 1;
        });
        lua_register(host.L, "TestHookMask", [](lua_State* L) {
            lua_pushinteger(L, lua_gethookmask(L));
            return 1;
        });
        ASSERT_EQ(luaL_dostring(host.L, "function Busy(s) local t = TestNow() while TestNow() - t < s do end end"),
                  LUA_OK);
    }

    static double Seconds() { return BudgetClock(); }

    // For runaway cases: calls are stopped after callSeconds, and the frame's
    // total budget stays out of the way.
    void ShortenCallBudget(double callSeconds)
    {
        host.limits.callSeconds = callSeconds;
        host.limits.frameSeconds = 10.0;
    }

    // Plays a fresh level of "Bad" with badScript beside "Good" with the
    // script at goodPath for two frames; expects one error line holding error.
    void PlayBesideGood(const std::string& badScript, const std::string& goodPath, const std::string& error)
    {
        ClearLines();
        world = World();
        Add("Bad", Script("Bad.lua", badScript));
        Add("Good", goodPath);
        Start();
        host.Update(0.1f);
        host.Update(0.1f);
        const std::vector<std::string> errors = Console(kConsoleError);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(error), std::string::npos) << errors[0];
    }

    // Every console text, oldest first; with a level, only that level's.
    static std::vector<std::string> Console(int level = -1)
    {
        std::vector<std::string> out;
        for (const ConsoleEntry& e : ConsoleEntries())
            if (level < 0 || e.level == level) out.push_back(e.text);
        return out;
    }
    static void ClearLines() { ClearConsole(); }

    // Budgets count this thread's own work; tests of slow C calls that wait
    // count real time instead.
    ThreadCpuBudgetClock budgetClock;
    TempDir project;
    World world;
    PlayRuntime play;
    ScriptRuntime host;
};

} // namespace qel::test
