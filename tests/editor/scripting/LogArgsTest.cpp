// The joined text of a script's log call, held to the console log's cap.
#include "gameplay/ConsoleLog.h"
#include "scripting/LogArgs.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

namespace {

using namespace qel;

struct LuaCloser
{
    void operator()(lua_State* L) const { lua_close(L); }
};

// Runs chunk, whose "log" calls store JoinLogArgs's text in `joined`.
std::string JoinedBy(const char* chunk)
{
    std::unique_ptr<lua_State, LuaCloser> L(luaL_newstate());
    luaL_openlibs(L.get());
    static std::string joined;
    lua_pushcfunction(L.get(), [](lua_State* s) -> int {
        joined = JoinLogArgs(s);
        return 0;
    });
    lua_setglobal(L.get(), "log");
    joined = "<not called>";
    EXPECT_EQ(luaL_dostring(L.get(), chunk), LUA_OK) << lua_tostring(L.get(), -1);
    return joined;
}

TEST(JoinLogArgs, PrintableFormsJoinedByTwoSpaces)
{
    EXPECT_EQ(JoinedBy("log('a', 1, nil, true)"), "a  1  nil  true");
    EXPECT_EQ(JoinedBy("log()"), "");
    EXPECT_EQ(JoinedBy("log(1.5, 'x')"), "1.5  x");
    EXPECT_EQ(JoinedBy("log(setmetatable({}, {__tostring = function() return 'T' end}))"), "T");
}

// Huge arguments are joined only as far as the console keeps them, and the
// entry comes out exactly as capping the whole text would make it.
TEST(JoinLogArgs, StopsAtTheCapAndConvertsNoFurtherArgument)
{
    const std::string big = JoinedBy("local s = string.rep('\\u{20AC}', 4000000) log(s, s, s, s)");
    EXPECT_LE(big.size(), kConsoleMaxTextBytes + 1);
    std::string whole;
    for (std::size_t i = 0; i < kConsoleMaxTextBytes; ++i) whole += "\xE2\x82\xAC";
    EXPECT_EQ(CappedText(big), CappedText(whole));

    EXPECT_EQ(JoinedBy("log(string.rep('x', 20000), setmetatable({}, {__tostring = function() error('converted') end}))")
                  .size(),
              kConsoleMaxTextBytes + 1);
    EXPECT_EQ(JoinedBy("log(string.rep('x', 16383), 'abc')"), std::string(16383, 'x') + "  ");
}

} // namespace
