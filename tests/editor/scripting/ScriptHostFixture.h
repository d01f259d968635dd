// A project folder holding the fixture scripts, a world, a script host and
// the console lines the scripts produced.
#pragma once

#include "TestSupport.h"
#include "gameplay/ConsoleLog.h"
#include "scripting/EntityHandle.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {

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
        host.Start(&world, nullptr, project.Path().u8string(), level);
    }

    // Test-only globals for what the Lua API does later: TestDestroy(handle)
    // queues the object's destruction as its Destroy method does.
    void RegisterTestFunctions()
    {
        lua_register(host.L, "TestDestroy", [](lua_State* L) {
            g_Rt->pendingDestroy.insert(CheckEntityId(L, 1));
            return 0;
        });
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

    TempDir project;
    World world;
    ScriptRuntime host;
};

} // namespace qel::test
