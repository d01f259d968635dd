// Running a script for its Properties: a sandbox with a smaller memory cap
// and a shorter time budget than play, so a script that loops, errors or
// eats memory cannot hang or end the editor; and the per-file cache.
#include "scripting/ScriptPropertiesReader.h"

#include "scripting/LuaSandbox.h"
#include "scripting/ScriptProperties.h"
#include "scripting/ScriptRuntime.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>

namespace qel {

namespace {

constexpr LuaLimits kReaderLimits{32u * 1024u * 1024u, 0.25};
constexpr const char* kNoTable = "The script must end with 'return <YourTable>'";

using PropertyList = std::vector<std::pair<std::string, ScriptProperty>>;

struct CachedInfo
{
    std::int64_t stamp = 0;
    ScriptInfo info;
};

struct SandboxCloser
{
    void operator()(lua_State* L) const { CloseSandboxState(L); }
};

// Under lua_pcall: (class table, list) -> the readable Properties entries
// appended to the list. Reading Properties and a table's length may run
// the script's metamethods.
int CollectProperties(lua_State* L)
{
    auto& list = *static_cast<PropertyList*>(lua_touserdata(L, 2));
    lua_getfield(L, 1, "Properties");
    if (!lua_istable(L, -1)) return 0;
    const int properties = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, properties) != 0) {
        ScriptProperty value;
        if (lua_type(L, -2) == LUA_TSTRING && ReadScriptProperty(L, value)) {
            std::size_t length = 0;
            const char* name = lua_tolstring(L, -2, &length);
            list.emplace_back(std::string(name, length), value);
        }
        lua_pop(L, 1);
    }
    return 0;
}

// The error value on the stack top as text.
std::string ErrorText(lua_State* L)
{
    std::size_t length = 0;
    const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
    return text != nullptr ? std::string(text, length) : std::string("error");
}

ScriptInfo RunForProperties(const std::string& path)
{
    ScriptInfo info;
    std::unique_ptr<lua_State, SandboxCloser> state(NewSandboxState(kReaderLimits));
    lua_State* L = state.get();
    if (L == nullptr) {
        info.error = "not enough memory";
        return info;
    }
    OpenSafeLibs(L);
    // The API does not exist here; scripts only find an empty table.
    lua_newtable(L);
    lua_setglobal(L, "Qel");

    // One budget for the top level and the Properties read together.
    ScriptCallScope scope(L);
    int status = LoadScriptFile(L, path);
    if (status == LUA_OK) status = CallScript(L, 0, 1, 0);
    if (status != LUA_OK) {
        info.error = ErrorText(L);
        return info;
    }
    if (!lua_istable(L, -1)) {
        info.error = kNoTable;
        return info;
    }
    PropertyList list;
    lua_pushcfunction(L, CollectProperties);
    lua_insert(L, -2);
    lua_pushlightuserdata(L, &list);
    if (CallScript(L, 2, 0, 0) != LUA_OK) {
        info.error = ErrorText(L);
        return info;
    }
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    info.ok = true;
    info.properties = std::move(list);
    return info;
}

} // namespace

const ScriptInfo& ReadScriptProperties(const std::string& path)
{
    static std::map<std::string, CachedInfo> cache;
    const std::int64_t stamp = ScriptModTime(path);
    const auto found = cache.find(path);
    if (found != cache.end() && found->second.stamp == stamp) return found->second.info;

    CachedInfo& entry = cache[path];
    entry.stamp = stamp;
    if (stamp == std::numeric_limits<std::int64_t>::min()) {
        entry.info = ScriptInfo{};
        entry.info.error = "File not found: " + path;
    } else {
        entry.info = RunForProperties(path);
    }
    return entry.info;
}

} // namespace qel
