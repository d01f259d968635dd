// The page's warm-up of Lua's interpreter loop. A browser runs a WebAssembly
// function in a quick baseline tier first and, once it has run long enough,
// compiles it again with its optimising tier, inlining the calls the
// baseline saw most. Loading a game's scripts calls Lua's allocator and
// table functions from inside the interpreter loop, and with those inlined
// every instruction of every later loop runs about a fifth slower. A plain
// loop run first makes the browser optimise the interpreter from a history
// with no such calls, and before the first frame of play rather than during
// the first frames.
#include "LuaWarmUp.h"

#include <lua.hpp>

namespace qel {

namespace {

// Loop turns, well past what the browser counts before optimising the
// interpreter; a few milliseconds at the baseline tier's speed.
constexpr lua_Integer kWarmUpTurns = 200000;
constexpr const char* kWarmUpLoop = "local n = ... local s = 0 for i = 1, n do s = s + i end return s";

} // namespace

void WarmUpLuaInterpreter()
{
    lua_State* L = luaL_newstate();
    if (L == nullptr) return;
    if (luaL_loadstring(L, kWarmUpLoop) == LUA_OK) {
        lua_pushinteger(L, kWarmUpTurns);
        lua_pcall(L, 1, 0, 0);
    }
    lua_close(L);
}

} // namespace qel
