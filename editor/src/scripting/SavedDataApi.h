// Qel.SaveData, Qel.LoadData and Qel.DeleteData: the running game's saved
// data (the script host's SavedData) as Lua values, with what a script may
// not save refused as an argument error.
#pragma once

struct lua_State;

namespace qel {

// Qel.SaveData(key, value): value nil removes the key.
int F_SaveData(lua_State* L);
// Qel.LoadData(key): a fresh copy of the value, or nil.
int F_LoadData(lua_State* L);
// Qel.DeleteData(key).
int F_DeleteData(lua_State* L);

} // namespace qel
