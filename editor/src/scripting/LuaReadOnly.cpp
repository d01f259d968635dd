// Read-only host globals: Qel and print move out of the global table into
// the table its locked metatable reads through, Qel becomes an empty view
// of its functions, and rawset refuses both.
#include "scripting/LuaReadOnly.h"

#include <lua.hpp>

namespace qel {

namespace {

// The globals the host provides, in the order their values are pushed.
constexpr const char* kHostGlobals[] = {"Qel", "print"};

// Raises "<name> is read-only" at the script line that tried.
int RaiseReadOnly(lua_State* L, const char* name)
{
    return luaL_error(L, "%s is read-only", name);
}

// "__newindex" of the Qel view; upvalue 1 is its name.
int RefuseWrite(lua_State* L)
{
    return RaiseReadOnly(L, lua_tostring(L, lua_upvalueindex(1)));
}

// The name of a host global when key (at index) names one, else null.
// hostGlobals is the index of the table they live in.
const char* HostGlobalName(lua_State* L, int hostGlobals, int key)
{
    if (lua_type(L, key) != LUA_TSTRING) return nullptr;
    lua_pushvalue(L, key);
    const bool host = lua_rawget(L, hostGlobals) != LUA_TNIL;
    lua_pop(L, 1);
    return host ? lua_tostring(L, key) : nullptr;
}

// "__newindex" of the global table: new globals are set as usual, the host
// globals refused. Upvalue 1 is the host globals' table.
int AssignGlobal(lua_State* L)
{
    if (const char* name = HostGlobalName(L, lua_upvalueindex(1), 2)) return RaiseReadOnly(L, name);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// rawset refusing the Qel view and the host globals. Upvalues: the original
// rawset, the host globals' table, the Qel view.
int GuardedRawset(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    if (lua_rawequal(L, 1, lua_upvalueindex(3)) != 0) return RaiseReadOnly(L, kHostGlobals[0]);
    lua_pushglobaltable(L);
    const bool globals = lua_rawequal(L, 1, -1) != 0;
    lua_pop(L, 1);
    if (globals) {
        if (const char* name = HostGlobalName(L, lua_upvalueindex(2), 2)) return RaiseReadOnly(L, name);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// The iterator pairs(Qel) gives: the next name and function behind the
// view after the key (argument 2); the state is not used. Upvalue 1 is the
// functions' table, which no script may hold.
int NextBehindView(lua_State* L)
{
    lua_settop(L, 2);
    if (lua_next(L, lua_upvalueindex(1)) != 0) return 2;
    lua_pushnil(L);
    return 1;
}

// pairs(Qel): the iterator over the functions, with the view itself as the
// state. Upvalue 1 is the iterator.
int PairsOfView(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

// A new metatable on the stack top that reads through the table at
// readThrough, sends writes to write (a closure over the value at
// writeUpvalue) and is locked: getmetatable gives lockName.
void PushGuardMetatable(lua_State* L, int readThrough, lua_CFunction write, int writeUpvalue, const char* lockName)
{
    lua_createtable(L, 0, 4);
    lua_pushvalue(L, readThrough);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, writeUpvalue);
    lua_pushcclosure(L, write, 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushstring(L, lockName);
    lua_setfield(L, -2, "__metatable");
}

// Replaces the table on the stack top with an empty view of it that reads
// through and refuses writes; the view's metatable is locked.
void MakeReadOnlyView(lua_State* L, const char* name)
{
    const int table = lua_gettop(L);
    lua_newtable(L);
    lua_pushstring(L, name);
    PushGuardMetatable(L, table, RefuseWrite, table + 2, name);
    lua_pushvalue(L, table);
    lua_pushcclosure(L, NextBehindView, 1);
    lua_pushcclosure(L, PairsOfView, 1);
    lua_setfield(L, -2, "__pairs");
    lua_setmetatable(L, table + 1);
    lua_pop(L, 1);
    lua_replace(L, table);
}

} // namespace

// ---- Public functions ---------------------------------------------------

void ProtectHostGlobals(lua_State* L)
{
    lua_pushglobaltable(L);
    const int globals = lua_gettop(L);
    lua_newtable(L);
    const int hostGlobals = globals + 1;
    for (const char* name : kHostGlobals) {
        lua_getfield(L, globals, name);
        lua_setfield(L, hostGlobals, name);
        lua_pushnil(L);
        lua_setfield(L, globals, name);
    }
    lua_getfield(L, hostGlobals, kHostGlobals[0]);
    MakeReadOnlyView(L, kHostGlobals[0]);
    const int view = lua_gettop(L);
    lua_pushvalue(L, view);
    lua_setfield(L, hostGlobals, kHostGlobals[0]);

    PushGuardMetatable(L, hostGlobals, AssignGlobal, hostGlobals, "_G");
    lua_setmetatable(L, globals);

    lua_getfield(L, globals, "rawset");
    lua_pushvalue(L, hostGlobals);
    lua_pushvalue(L, view);
    lua_pushcclosure(L, GuardedRawset, 3);
    lua_setfield(L, globals, "rawset");
    lua_settop(L, globals - 1);
}

} // namespace qel
