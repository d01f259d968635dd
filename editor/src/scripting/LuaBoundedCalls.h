// string.rep and table.move for scripts: Lua's results, but no single call
// that outlasts the time budget. Lua's own versions loop once per
// repetition or element even when nothing is copied, which the instruction
// hook never sees.
#pragma once

struct lua_State;

namespace qel {

// Replaces rep in the string table and move in the table library at the
// given indices.
void InstallBoundedCalls(lua_State* L, int stringTable, int tableLibrary);

} // namespace qel
