// The step count of the page's Lua virtual machine for the script budget:
// the build's copy of lvm.c (web/patch_lua_sources.py) counts a step at
// every jump back (loops, goto) and every start of a Lua function, and every
// so many steps arms the budget hook for one look at the clock. Honest code
// thus runs with no hook, which in Lua 5.4 would trap every instruction,
// and no loop or recursion runs unseen.
#pragma once

struct lua_State;

// Steps left before the next look; the page runs one thread.
extern int g_LuaStepsLeft;

// Starts the count anew and arms the budget hook on L when L runs a
// sandboxed call.
void LuaStepsSpent(lua_State* L);

#define qel_lua_step(L) { if (l_unlikely(--g_LuaStepsLeft == 0)) LuaStepsSpent(L); }
