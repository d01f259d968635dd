// Running a chunk of Lua text in a test and taking the text it returns.
#pragma once

#include <lua.hpp>

#include <string>

namespace qel::test {

// The string chunk returns when run in L, or "chunk failed: " and the error.
inline std::string ChunkText(lua_State* L, const std::string& chunk)
{
    const bool ran = luaL_loadstring(L, chunk.c_str()) == LUA_OK && lua_pcall(L, 0, 1, 0) == LUA_OK;
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return ran ? text : "chunk failed: " + text;
}

} // namespace qel::test
