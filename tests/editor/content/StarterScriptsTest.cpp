// The starter texts as Lua: each starter script compiles as a text chunk and
// returns its table with the documented Properties, the new-script template
// compiles once its name is filled in, and every Lua example of the
// scripting guide compiles.
#include "content/NewScript.h"

#include "core/Assets.h"

#include "GuideBlocks.h"
#include "TestSupport.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using LuaState = std::unique_ptr<lua_State, decltype(&lua_close)>;

// Each call gives a fresh state with the standard libraries open.
LuaState NewState()
{
    LuaState L(luaL_newstate(), &lua_close);
    luaL_openlibs(L.get());
    return L;
}

// Compiles text as a text chunk; the error message, or empty on success.
std::string Compile(lua_State* L, const std::string& text, const std::string& name)
{
    // On success, the compiled chunk is left on the stack for the caller to run; on failure, the
    // error is popped and returned.
    if (luaL_loadbufferx(L, text.data(), text.size(), name.c_str(), "t") == LUA_OK) return {};
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
}

std::string Embedded(const std::string& path)
{
    // A missing asset becomes empty text. That compiles to a chunk returning nothing, which then
    // fails the table check.
    const char* text = qel::GetEmbeddedAsset(path.c_str());
    return text != nullptr ? text : "";
}

TEST(StarterScripts, CompileAndDeclareTheirProperties)
{
    struct Case
    {
        const char* file;
        // The Properties table rendered as "name=value" in name order.
        const char* properties;
    };
    const Case cases[] = {
        {"Chaser.lua", "returnHome=true sightRange=12 speed=2.5"},
        {"Door.lua", "lockedMessage=Locked! Collect all the coins first. openHeight=4.5 speed=2.0"},
        {"GameInstance.lua", "startLives=3"},
        {"GameMode.lua", ""},
        {"Hazard.lua", "spin=120"},
        {"JumpPad.lua", "power=13 pulseColor={0.2,0.9,1.0}"},
        {"LevelExit.lua", "level=Levels/Level2.qel"},
        {"Spinner.lua", "speed={0,90,0}"},
    };
    // Keys are sorted, so pairs order never affects the result. Array values are joined in ipairs
    // order. tostring keeps Lua's own number text, so a float written 2.0 and an integer 12 render
    // differently.
    const char* kRender = R"(
        local class = ...
        local props = class.Properties or {}
        local names = {}
        for k in pairs(props) do names[#names + 1] = k end
        table.sort(names)
        local out = {}
        for _, k in ipairs(names) do
            local v = props[k]
            if type(v) == "table" then
                local parts = {}
                for i, x in ipairs(v) do parts[i] = tostring(x) end
                v = "{" .. table.concat(parts, ",") .. "}"
            end
            out[#out + 1] = k .. "=" .. tostring(v)
        end
        return table.concat(out, " ")
    )";
    for (const Case& c : cases) {
        const std::string path = std::string("starter/Scripts/") + c.file;
        LuaState L = NewState();
        ASSERT_EQ(Compile(L.get(), Embedded(path), path), "") << c.file;
        ASSERT_EQ(lua_pcall(L.get(), 0, 1, 0), LUA_OK) << lua_tostring(L.get(), -1);
        ASSERT_TRUE(lua_istable(L.get(), -1)) << c.file;
        ASSERT_EQ(Compile(L.get(), kRender, "render"), "");
        // Turns the stack [class, render] into [render, class], so the call passes the class table
        // as the chunk's "...".
        lua_insert(L.get(), -2);
        ASSERT_EQ(lua_pcall(L.get(), 1, 1, 0), LUA_OK) << lua_tostring(L.get(), -1);
        EXPECT_STREQ(lua_tostring(L.get(), -1), c.properties) << c.file;
    }
    // Nine assets: the eight scripts above plus the NewScript template.
    EXPECT_EQ(qel::ListEmbeddedAssets("starter/Scripts/").size(), 9u);
}

TEST(StarterScripts, NewScriptTemplateCompilesWithItsName)
{
    qel::test::TempDir dir;
    // The returned path is relative to the project folder, with the name filled into the file
    // name.
    ASSERT_EQ(qel::CreateScriptFile(dir.Path().string(), "MyDoor", nullptr), "Scripts/MyDoor.lua");
    LuaState L = NewState();
    ASSERT_EQ(Compile(L.get(), qel::test::ReadFile(dir / "Scripts/MyDoor.lua"), "MyDoor"), "");
    ASSERT_EQ(lua_pcall(L.get(), 0, 1, 0), LUA_OK);
    ASSERT_TRUE(lua_istable(L.get(), -1));
    for (const char* fn : {"Start", "Update", "OnPlayerEnter", "OnPlayerExit"}) {
        lua_getfield(L.get(), -1, fn);
        EXPECT_TRUE(lua_isfunction(L.get(), -1)) << fn;
        lua_pop(L.get(), 1);
    }
    lua_getfield(L.get(), -1, "Properties");
    lua_getfield(L.get(), -1, "speed");
    // The template declares a single numeric property, speed, with value 1.0.
    EXPECT_EQ(lua_tonumber(L.get(), -1), 1.0);
}

TEST(ScriptingGuide, EveryLuaExampleCompiles)
{
    const std::string guide = qel::test::ScriptingGuide();
    const std::vector<std::string> blocks = qel::test::FencedBlocks(guide, "lua");
    // Requiring at least ten blocks makes an empty or wrongly scanned guide fail instead of
    // passing trivially.
    ASSERT_GE(blocks.size(), 10u);
    LuaState L = NewState();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(Compile(L.get(), blocks[i], "guide block " + std::to_string(i + 1)), "") << blocks[i];
        // Drops the compiled chunk so the stack stays empty while the one state is reused for
        // every block.
        lua_settop(L.get(), 0);
    }
    // Every fence of the guide is a Lua one, so no example escapes this test.
    std::size_t fences = 0;
    // Each search resumes three characters past the last fence found. Each block has an opening
    // and a closing fence, which is why the count must be twice the block count.
    for (std::size_t at = guide.find("```"); at != std::string::npos; at = guide.find("```", at + 3)) ++fences;
    EXPECT_EQ(fences, 2 * blocks.size());
}

} // namespace
