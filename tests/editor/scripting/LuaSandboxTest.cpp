// The sandboxed state on its own: the memory cap binds script code only.
#include "scripting/LuaSandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace qel::test {
namespace {

constexpr std::size_t kSmallCap = 1u << 20;

TEST(LuaSandbox, TheMemoryCapRefusesScriptCodeButNeverTheHost)
{
    lua_State* L = NewSandboxState({kSmallCap, 5.0});
    ASSERT_NE(L, nullptr);
    OpenSafeLibs(L);
    {
        ScriptCallScope scope(L);
        ASSERT_EQ(luaL_loadstring(L, "return string.rep('x', 2 * 1024 * 1024)"), LUA_OK);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_ERRMEM);
        EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
        lua_pop(L, 1);
    }
    const std::string big(2 * kSmallCap, 'x');
    lua_pushlstring(L, big.data(), big.size());  // outside a scope: never refused
    EXPECT_EQ(lua_rawlen(L, -1), big.size());
    lua_pop(L, 1);
    CloseSandboxState(L);
}

} // namespace
} // namespace qel::test
