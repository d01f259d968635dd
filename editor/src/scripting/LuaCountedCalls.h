// Lua's own library functions whose work grows with their input without
// any instruction the budget hook counts or any allocation in proportion
// (texts scanned, values pushed, arguments walked), made to count that work
// where nothing watches the calls. There the hook counts instructions only,
// so a loop of such calls, a few instructions apart, would run hundreds of
// them between two looks at the clock.
#pragma once

struct lua_State;

namespace qel {

// Wraps them in the state's opened libraries and the string metatable's
// arithmetic; every wrapper runs Lua's own function in the same call, so
// results and errors stay Lua's.
void InstallCountedCalls(lua_State* L);

} // namespace qel
