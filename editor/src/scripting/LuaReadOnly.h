// What one script must not change for the others in the one shared state:
// the Qel table, the globals Qel and print, and the global table's
// metatable. Every other global stays shared and writable.
#pragma once

struct lua_State;

namespace qel {

// Makes the globals Qel and print (already set) read-only, Qel's table
// read-only too, and locks the global table's metatable. Assigning to any
// of them, rawset included, is the error "Qel is read-only" (or "print ...").
// pairs(Qel) walks its functions without handing out the table behind it.
void ProtectHostGlobals(lua_State* L);

} // namespace qel
