// The functions of the "Qel" table (F_ plus the Lua name) and the entity
// methods (E_ plus the method name), in registration order.
#include "scripting/ScriptApi.h"

#include "gameplay/ConsoleLog.h"

namespace qel {

// ---- The Qel table ------------------------------------------------------

int F_Log(lua_State* L)
{
    ConsoleLog(kConsoleInfo, JoinLogArgs(L));
    return 0;
}

const luaL_Reg qelFuncs[] = {
    {"Log", F_Log},
    {nullptr, nullptr},
};

// ---- Entity methods -----------------------------------------------------

const luaL_Reg entityMethods[] = {
    {nullptr, nullptr},
};

} // namespace qel
