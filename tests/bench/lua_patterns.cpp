// Ordinary string.find, match, gmatch and gsub calls in the script sandbox
// (its own matcher, which watches the time budget) against the same calls
// in a plain Lua state (Lua's own string library), in one run.
#include "scripting/LuaSandbox.h"

#include <benchmark/benchmark.h>

namespace {

// Defines work(), a mix of everyday pattern calls (sets among them) over a
// 1 KB text.
constexpr const char* kWorkload = R"~(
local words = {}
for i = 1, 100 do words[#words + 1] = (i % 3 == 0 and "key" .. i .. "=value" .. i) or ("word" .. i) end
local text = table.concat(words, " ")
function work()
  local n = 0
  for i = 1, 20 do
    n = n + (text:find("key" .. (i * 3) .. "=", 1, true) or 0)
    n = n + #(text:match("(%w+)=(%w+)", i * 10) or "")
    n = n + (select(2, text:find("%f[%a]%a+%d+", i * 20)) or 0)
  end
  for k, v in text:gmatch("(%w+)=(%w+)") do n = n + #k end
  for name in text:gmatch("[%a_][%w_]*") do n = n + #name end
  n = n + (text:find("[^%w%s=]") or 0)
  local replaced, count = text:gsub("%s+", "_")
  n = n + count + #replaced
  n = n + select(2, text:gsub("(%a+)(%d+)", "%2%1"))
  n = n + #(text:gsub("key(%d+)", function(d) return d end))
  return n
end
)~";

void RunWorkload(benchmark::State& state, lua_State* L)
{
    if (luaL_dostring(L, kWorkload) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        return;
    }
    for (auto _ : state) {
        qel::ScriptCallScope scope(L);
        lua_getglobal(L, "work");
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
}

void BM_PatternsLuaLibrary(benchmark::State& state)
{
    // The sandbox's allocator and hook, Lua's own string library.
    lua_State* L = qel::NewSandboxState({64u * 1024u * 1024u, 10.0});
    luaL_openlibs(L);
    RunWorkload(state, L);
    qel::CloseSandboxState(L);
}

void BM_PatternsSandbox(benchmark::State& state)
{
    lua_State* L = qel::NewSandboxState({64u * 1024u * 1024u, 10.0});
    qel::OpenSafeLibs(L);
    RunWorkload(state, L);
    qel::CloseSandboxState(L);
}

} // namespace

BENCHMARK(BM_PatternsLuaLibrary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatternsSandbox)->Unit(benchmark::kMicrosecond);
