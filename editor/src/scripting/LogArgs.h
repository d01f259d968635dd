// The text a script's print, Qel.Log or Qel.Warn call hands the console
// log, made from the call's Lua arguments.
#pragma once

#include <string>

struct lua_State;

namespace qel {

// The text of a print, Qel.Log or Qel.Warn call: every argument's printable
// form (luaL_tolstring), joined by two spaces. Joining stops once the text
// is past the console log's cap (kConsoleMaxTextBytes): later arguments
// are not converted.
std::string JoinLogArgs(lua_State* L);

} // namespace qel
