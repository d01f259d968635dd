// %a and %A of a double as the native game's C library (glibc) writes them,
// for the page's string.format and %q (web/patch_lua_sources.py): the
// page's C library writes a subnormal number normalised, 0x1p-1074 where
// the native game writes 0x0.0000000000001p-1022.
#pragma once

#include <cstddef>

// Writes value by format ("%", flags of "-+ #0", a width, a precision, then
// "a" or "A", as Lua's string.format checks it) into buffer as snprintf
// does; returns the whole text's length.
int QelFormatHexFloat(char* buffer, std::size_t size, const char* format, double value);
