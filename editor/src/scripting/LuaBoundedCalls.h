// string.rep and the table functions that loop over a list for scripts:
// Lua's results, but no single call that outlasts the time budget. Lua's own
// loop once per repetition or element in C, with no instruction the hook
// sees and often nothing allocated, however long a length a script claims,
// and its sort compares plain values without a Lua call.
#pragma once

struct lua_State;

namespace qel {

// Replaces rep in the string table and insert, remove, concat, move and sort
// in the table library at the given indices.
void InstallBoundedCalls(lua_State* L, int stringTable, int tableLibrary);

} // namespace qel
