// The sandboxed Lua state: counting allocator, budget hook, panic logger,
// safe libraries, text-only loading and the script error handler.
#include "scripting/LuaSandbox.h"

#include "core/Log.h"
#include "scripting/LuaBoundedCalls.h"
#include "scripting/LuaPatterns.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace qel {

// ---- Types --------------------------------------------------------------

// Lives beside the state as its allocator's user data, so every thread of
// the state (coroutines included) reaches it through lua_getallocf.
struct SandboxControl
{
    LuaLimits limits;
    std::size_t used = 0;
    int callDepth = 0;  // > 0 while script code runs inside a call scope
    double deadline = 0.0;
    // Set once the running call is out of time; every later hook raises
    // again until the host is back in control, so pcall cannot swallow it.
    bool expired = false;
};

namespace {

// Instructions between two looks at the clock.
constexpr int kHookInstructions = 1000;

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

SandboxControl& Control(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return *static_cast<SandboxControl*>(ud);
}

void* CountingAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize)
{
    auto& control = *static_cast<SandboxControl*>(ud);
    // Without a block, osize names the kind of object, not a size.
    const std::size_t old = ptr != nullptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        control.used -= old;
        return nullptr;
    }
    if (nsize > old && control.callDepth > 0 && control.used + (nsize - old) > control.limits.memoryBytes)
        return nullptr;  // Lua turns this into a "not enough memory" error
    void* block = std::realloc(ptr, nsize);
    if (block != nullptr) control.used = control.used - old + nsize;
    return block;
}

int LogPanic(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    LogError("Lua error outside a protected call: {}", message != nullptr ? message : "(no message)");
    return 0;
}

// Marks, in a thread's extra space, a coroutine the budget hook stopped.
// New threads copy the main thread's extra space, which is never marked.
const char kStoppedMark = 0;

bool StoppedByBudget(lua_State* co)
{
    return *static_cast<const void**>(lua_getextraspace(co)) == &kStoppedMark;
}

void BudgetHook(lua_State* L, lua_Debug*)
{
    SandboxControl& control = Control(L);
    // Outside a call scope no protected call would catch the error.
    if (control.callDepth == 0) return;
    if (control.expired || Now() > control.deadline) {
        control.expired = true;
        // Every instruction of this thread stops from now on.
        lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
        // An error raised in a hook leaves hooks off on its thread until a
        // protected call catches it; a coroutine never gets there once dead,
        // so it is suspended instead and its resumer stops in turn. Where it
        // cannot yield it dies marked, and its to-be-closed variables, which
        // would run unchecked, are never closed.
        if (lua_isyieldable(L)) {
            lua_yield(L, 0);
            return;
        }
        if (lua_pushthread(L) == 0) *static_cast<const void**>(lua_getextraspace(L)) = &kStoppedMark;
        lua_pop(L, 1);
        luaL_error(L, "script stopped: it ran longer than %f seconds without returning", control.limits.callSeconds);
    }
    if (lua_gethookcount(L) != kHookInstructions) lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kHookInstructions);
}

// load with the caller's mode replaced by "t": a crafted binary chunk can
// corrupt the interpreter's memory. The original load is upvalue 1.
int TextOnlyLoad(lua_State* L)
{
    constexpr int kModeArg = 3;
    if (lua_gettop(L) < kModeArg) lua_settop(L, kModeArg);  // keeps an absent env absent
    lua_pushliteral(L, "t");
    lua_replace(L, kModeArg);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// The message handler xpcall is given, wrapped: once the call is out of
// time the error comes from the budget hook, where hooks are off, so the
// script's own handler would run unchecked. Upvalue 1 is that handler.
int GuardedHandler(lua_State* L)
{
    if (Control(L).expired) return lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// Returns whatever the wrapped call left on the stack, also after a yield.
int ReturnAll(lua_State* L, int, lua_KContext)
{
    return lua_gettop(L);
}

// xpcall with its handler guarded. The original xpcall is upvalue 1.
int GuardedXpcall(lua_State* L)
{
    constexpr int kHandlerArg = 2;
    luaL_checktype(L, kHandlerArg, LUA_TFUNCTION);
    lua_pushvalue(L, kHandlerArg);
    lua_pushcclosure(L, GuardedHandler, 1);
    lua_replace(L, kHandlerArg);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_callk(L, lua_gettop(L) - 1, LUA_MULTRET, 0, ReturnAll);
    return ReturnAll(L, LUA_OK, 0);
}

// setmetatable refusing a metatable with "__gc": Lua runs finalizers with
// hooks off, so one that never returns could not be stopped, and they run
// at any allocation. The original setmetatable is upvalue 1.
int SetMetatableWithoutFinalizer(lua_State* L)
{
    constexpr int kMetatableArg = 2;
    if (lua_type(L, kMetatableArg) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        const bool finalizer = lua_rawget(L, kMetatableArg) != LUA_TNIL;
        lua_pop(L, 1);
        if (finalizer) return luaL_error(L, "finalizers (__gc) are not available to scripts");
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// coroutine.close leaving a coroutine the budget stopped unclosed. The
// original close is upvalue 1.
int GuardedClose(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTHREAD);
    if (StoppedByBudget(lua_tothread(L, 1))) {
        lua_pushboolean(L, 0);
        lua_pushliteral(L, "script stopped");
        return 2;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// The function coroutine.wrap returns: resumes the coroutine (upvalue 1)
// with coroutine.resume (upvalue 2) and raises its error, closing a failed
// coroutine first unless the budget stopped it.
int WrappedCoroutine(lua_State* L)
{
    lua_State* co = lua_tothread(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_insert(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 2);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    if (lua_toboolean(L, 1)) {
        lua_remove(L, 1);
        return lua_gettop(L);
    }
    lua_settop(L, 2);
    int status = lua_status(co);
    if (status != LUA_OK && status != LUA_YIELD && !StoppedByBudget(co)) {
        status = lua_resetthread(co);
        lua_xmove(co, L, 1);
    }
    if (status != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING) {
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

// coroutine.wrap over the guarded resume and close. Upvalue 1 is the
// original coroutine.create, upvalue 2 coroutine.resume.
int GuardedWrap(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushcclosure(L, WrappedCoroutine, 2);
    return 1;
}

// Replaces the function name of the table on the stack top with a closure
// of wrapper over it.
void WrapGlobal(lua_State* L, const char* name, lua_CFunction wrapper)
{
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, wrapper, 1);
    lua_setfield(L, -2, name);
}

} // namespace

// ---- Public functions ---------------------------------------------------

ScriptCallScope::ScriptCallScope(lua_State* L)
    : m_Control(&Control(L)), m_SavedDeadline(m_Control->deadline), m_SavedExpired(m_Control->expired)
{
    m_Control->deadline = Now() + m_Control->limits.callSeconds;
    m_Control->expired = false;
    ++m_Control->callDepth;
}

ScriptCallScope::~ScriptCallScope()
{
    --m_Control->callDepth;
    m_Control->deadline = m_SavedDeadline;
    m_Control->expired = m_SavedExpired;
}

lua_State* NewSandboxState(const LuaLimits& limits)
{
    auto* control = new SandboxControl;
    control->limits = limits;
    lua_State* L = lua_newstate(CountingAlloc, control);
    if (L == nullptr) {
        delete control;
        return nullptr;
    }
    lua_atpanic(L, LogPanic);
    lua_sethook(L, BudgetHook, LUA_MASKCOUNT, kHookInstructions);
    return L;
}

void CloseSandboxState(lua_State* L)
{
    SandboxControl* control = &Control(L);
    lua_close(L);
    delete control;
}

void OpenSafeLibs(lua_State* L)
{
    static const luaL_Reg kLibs[] = {
        {LUA_GNAME, luaopen_base},          {LUA_TABLIBNAME, luaopen_table}, {LUA_STRLIBNAME, luaopen_string},
        {LUA_MATHLIBNAME, luaopen_math},    {LUA_UTF8LIBNAME, luaopen_utf8}, {LUA_COLIBNAME, luaopen_coroutine},
    };
    for (const luaL_Reg& lib : kLibs) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    lua_pushglobaltable(L);
    lua_pushnil(L);
    lua_setfield(L, -2, "dofile");
    lua_pushnil(L);
    lua_setfield(L, -2, "loadfile");
    WrapGlobal(L, "load", TextOnlyLoad);
    WrapGlobal(L, "xpcall", GuardedXpcall);
    WrapGlobal(L, "setmetatable", SetMetatableWithoutFinalizer);
    lua_getfield(L, -1, LUA_COLIBNAME);
    WrapGlobal(L, "close", GuardedClose);
    lua_getfield(L, -1, "create");
    lua_getfield(L, -2, "resume");
    lua_pushcclosure(L, GuardedWrap, 2);
    lua_setfield(L, -2, "wrap");
    lua_pop(L, 1);
    lua_getfield(L, -1, LUA_STRLIBNAME);
    lua_getfield(L, -2, LUA_TABLIBNAME);
    InstallPatternFunctions(L, -2);
    InstallBoundedCalls(L, -2, -1);
    lua_pop(L, 2);
    // Every script's strings share this metatable: no script may change it.
    lua_pushliteral(L, "");
    lua_getmetatable(L, -1);
    lua_pushliteral(L, "string");
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 3);
}

int LoadScriptFile(lua_State* L, const std::string& file)
{
    // fopen of a FIFO blocks until a writer comes, and a folder opens without error.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::u8path(file), ec)) {
        lua_pushfstring(L, "cannot open %s: not a regular file", file.c_str());
        return LUA_ERRFILE;
    }
    return luaL_loadfilex(L, file.c_str(), "t");
}

int ScriptErrorHandler(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    if (message == nullptr) message = luaL_tolstring(L, 1, nullptr);
    luaL_traceback(L, L, message, 1);
    return 1;
}

void CheckScriptTime(lua_State* L)
{
    SandboxControl& control = Control(L);
    if (control.callDepth == 0 || (!control.expired && Now() <= control.deadline)) return;
    // As in the hook: every later instruction stops too, and a coroutine
    // that dies here is never closed.
    control.expired = true;
    lua_sethook(L, BudgetHook, LUA_MASKCOUNT, 1);
    if (lua_pushthread(L) == 0) *static_cast<const void**>(lua_getextraspace(L)) = &kStoppedMark;
    lua_pop(L, 1);
    // Without the caller's place, as the hook's text.
    lua_pushfstring(L, "script stopped: it ran longer than %f seconds without returning", control.limits.callSeconds);
    lua_error(L);
}

} // namespace qel
