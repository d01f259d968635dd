// Joining a log call's arguments as far as the console log keeps them.
#include "scripting/LogArgs.h"

#include "gameplay/ConsoleLog.h"

#include <lua.hpp>

#include <algorithm>
#include <cstddef>

namespace qel {

std::string JoinLogArgs(lua_State* L)
{
    // One byte past the cap is all CappedText needs to cut where it would
    // cut the whole text.
    constexpr std::size_t kJoinLimit = kConsoleMaxTextBytes + 1;
    const int count = lua_gettop(L);
    std::string joined;
    for (int i = 1; i <= count && joined.size() < kJoinLimit; ++i) {
        if (i > 1) joined += "  ";
        std::size_t length = 0;
        const char* text = luaL_tolstring(L, i, &length);
        joined.append(text, std::min(length, kJoinLimit - std::min(joined.size(), kJoinLimit)));
        lua_pop(L, 1);
    }
    return joined;
}

} // namespace qel
