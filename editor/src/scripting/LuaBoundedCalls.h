// string.rep, table.move and table.sort for scripts: Lua's results, but no
// single call that outlasts the time budget. Lua's own rep and move loop
// once per repetition or element even when nothing is copied, and its sort
// compares plain values without a Lua call, none of which the instruction
// hook ever sees.
#pragma once

struct lua_State;

namespace qel {

// Replaces rep in the string table and move and sort in the table library
// at the given indices.
void InstallBoundedCalls(lua_State* L, int stringTable, int tableLibrary);

} // namespace qel
