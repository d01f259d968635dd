// The page's Lua reports the work its virtual machine does inside one
// instruction, which no hook sees: WebPlayer.cmake renames the calls that
// convert a string to a number and compare strings in Lua's own sources to
// these, which count the bytes read for the script budget and then do what
// the originals do.
#include "scripting/LuaSandbox.h"

#include <cstddef>
#include <cstring>

struct TValue;
// Lua's own, built as C++ like the rest of the page's Lua.
std::size_t luaO_str2num(const char* s, TValue* o);

std::size_t QelCountedStr2Num(const char* s, TValue* o)
{
    // The length and its terminator when the whole text converted; otherwise
    // the conversion may have read it to its end.
    const std::size_t used = luaO_str2num(s, o);
    qel::CountInterpreterWork(used != 0 ? used : std::strlen(s) + 1);
    return used;
}

// The page's C library collates in the C locale, byte by byte: from the
// first difference on, the order is the whole texts' order.
extern "C" int QelCountedStrcoll(const char* a, const char* b)
{
    std::size_t same = 0;
    while (a[same] == b[same] && a[same] != '\0') ++same;
    qel::CountInterpreterWork(same + 1);
    return std::strcoll(a + same, b + same);
}

extern "C" int QelCountedMemcmp(const void* a, const void* b, std::size_t bytes)
{
    qel::CountInterpreterWork(bytes);
    return std::memcmp(a, b, bytes);
}
