// A Lua state that untrusted script files may run in: only the safe
// libraries, only text chunks, a memory cap, and a wall-clock budget per
// call from the host that a script's own pcall cannot swallow. Used by the
// script host and by anything else that runs a project's scripts.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <string>

namespace qel {

// ---- Types --------------------------------------------------------------

struct LuaLimits
{
    // Bytes the state may hold while script code runs; host pushes outside
    // a call are never refused, so they cannot raise outside a protected call.
    std::size_t memoryBytes = 0;
    // Wall-clock time one call from the host may take.
    double callSeconds = 0.0;
};

// Marks script code running: from construction to destruction the memory
// cap applies and a fresh time budget runs. Every protected call into
// script code is made inside one; outside, no limit applies (nothing could
// catch the error). Scopes nest (a script spawning
// an object runs that object's Start in an inner scope); leaving one gives
// the outer call back its own remaining time.
class ScriptCallScope
{
public:
    explicit ScriptCallScope(lua_State* L);
    ~ScriptCallScope();
    ScriptCallScope(const ScriptCallScope&) = delete;
    ScriptCallScope& operator=(const ScriptCallScope&) = delete;

private:
    struct SandboxControl* m_Control;
    double m_SavedDeadline;
    bool m_SavedExpired;
};

// ---- Public functions ---------------------------------------------------

// A new state with the counting allocator, the budget hook and a panic
// handler that logs before the process ends. No library is opened yet.
// Null when even the empty state cannot be allocated.
lua_State* NewSandboxState(const LuaLimits& limits);
// Closes a state made by NewSandboxState and frees its control block.
void CloseSandboxState(lua_State* L);

// Opens base, table, string, math, utf8 and coroutine as globals, removes
// dofile and loadfile, makes load accept text chunks only, guards the
// handler of xpcall against a call that ran out of time, refuses
// finalizers (a metatable with "__gc") in setmetatable, keeps
// coroutine.close and coroutine.wrap from closing a coroutine that the time
// budget stopped, gives string matching, string.rep and table.move the time
// budget too, and locks the string metatable (getmetatable("") is "string").
void OpenSafeLibs(lua_State* L);

// Loads a script file as a text chunk named after the file; anything but a
// regular file (a folder, a FIFO, a device) is refused like a missing one.
// Returns the status of luaL_loadfilex with the chunk or the message pushed.
int LoadScriptFile(lua_State* L, const std::string& file);

// The message handler of every protected call into scripts: the error's
// text with a stack traceback appended.
int ScriptErrorHandler(lua_State* L);

// Raises the script-stopped error when the running host call's time (or the frame's) is spent; long C functions call it as they work.
void CheckScriptTime(lua_State* L);

} // namespace qel
