// The page's Lua virtual machine's step count (see LuaStepCount.h): the
// steps between two looks, and the arming of the hook for one.
#include "LuaStepCount.h"

#include "scripting/LuaSandbox.h"

#include <lstate.h>

namespace {

// Loop turns and Lua function starts between two looks at the clock: each
// takes at least one instruction, so no loop looks more often than the
// instruction hook did, every thousand instructions.
constexpr int kStepsPerLook = 1000;

} // namespace

int g_LuaStepsLeft = kStepsPerLook;

void LuaStepsSpent(lua_State* L)
{
    g_LuaStepsLeft = kStepsPerLook;
    const lua_Hook hook = qel::InterpreterLookHook(L);
    if (hook == nullptr) return;
    // lua_sethook(L, hook, LUA_MASKCOUNT, 1) without marking every frame of
    // L's stack, which a deep recursion would pay at every look: only the
    // running function, whose next instruction looks, is marked.
    L->hook = hook;
    L->basehookcount = 1;
    L->hookcount = 1;
    L->hookmask = LUA_MASKCOUNT;
    L->ci->u.l.trap = 1;
}
