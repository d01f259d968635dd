// Lua's pattern matching for scripts: string.find, string.match,
// string.gmatch and string.gsub over a matcher of our own that gives the
// results of Lua's own functions but looks at the script time budget as it
// works, so a pattern that would backtrack for hours stops like an endless
// loop does.
#pragma once

struct lua_State;

namespace qel {

// Replaces find, match, gmatch and gsub in the string table at index.
void InstallPatternFunctions(lua_State* L, int stringTable);

} // namespace qel
