#!/usr/bin/env python3
# Writes the page's copies of the two Lua source files it builds differently
# from Debian's (whose files stay as they are): the virtual machine counts a
# step at every jump back and every Lua function start for the script budget
# (web/LuaStepCount.h), and the string library packs with the native game's
# sizes of long and size_t and writes %a as the native C library does
# (web/LuaHexFloat.h). A text not found (another Lua release) fails the build.
import os
import sys

# The native game's (64-bit Linux) sizes of C's long and size_t, where the
# page's are 4 bytes.
NATIVE_SIZES = "/* the native game's size */ 8"

PATCHES = {
    "lvm.c": [
        ('#include "lvm.h"\n', '#include "lvm.h"\n#include "LuaStepCount.h"\n'),
        (" startfunc:\n  trap = L->hookmask;", " startfunc:\n  qel_lua_step(L);\n  trap = L->hookmask;"),
        ("#define dojump(ci,i,e)\t{ pc += GETARG_sJ(i) + e; updatetrap(ci); }",
         "#define dojump(ci,i,e)\t{ int jump_ = GETARG_sJ(i) + e; pc += jump_; "
         "if (jump_ < 0) qel_lua_step(L); updatetrap(ci); }"),
        ("        updatetrap(ci);  /* allows a signal to break the loop */",
         "        qel_lua_step(L);\n        updatetrap(ci);  /* allows a signal to break the loop */"),
        ("          setobjs2s(L, ra + 2, ra + 4);  /* save control variable */\n"
         "          pc -= GETARG_Bx(i);  /* jump back */\n",
         "          setobjs2s(L, ra + 2, ra + 4);  /* save control variable */\n"
         "          pc -= GETARG_Bx(i);  /* jump back */\n"
         "          qel_lua_step(L);\n          updatetrap(ci);\n"),
    ],
    "lstrlib.c": [
        ('#include "lualib.h"\n', '#include "lualib.h"\n#include "LuaHexFloat.h"\n'),
        ("#if !defined(lua_number2strx)\t/* { */",
         "#undef lua_number2strx\n"
         "#define lua_number2strx(L,b,sz,f,n) ((void)L, QelFormatHexFloat(b,sz,f,(double)(n)))\n"
         "#if !defined(lua_number2strx)\t/* { */"),
        ("case 'l': *size = sizeof(long);", "case 'l': *size = " + NATIVE_SIZES + ";"),
        ("case 'L': *size = sizeof(long);", "case 'L': *size = " + NATIVE_SIZES + ";"),
        ("case 'T': *size = sizeof(size_t);", "case 'T': *size = " + NATIVE_SIZES + ";"),
        ("case 's': *size = getnumlimit(h, fmt, sizeof(size_t));",
         "case 's': *size = getnumlimit(h, fmt, " + NATIVE_SIZES + ");"),
        # Lengths are compared, and read back, in 64 bits.
        ("size >= (int)sizeof(size_t) ||\n                         len < ((size_t)1 << (size * NB)),",
         "size >= 8 ||\n                         len < ((lua_Unsigned)1 << (size * NB)),"),
        ("size_t len = (size_t)unpackint(L, data + pos, h.islittle, size, 0);",
         "lua_Unsigned len = (lua_Unsigned)unpackint(L, data + pos, h.islittle, size, 0);"),
    ],
}


def main(source_dir, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, patches in PATCHES.items():
        with open(os.path.join(source_dir, name), encoding="latin-1") as f:
            text = f.read()
        for old, new in patches:
            if text.count(old) != 1:
                sys.exit(f"{name}: expected once: {old!r}")
            text = text.replace(old, new)
        with open(os.path.join(out_dir, name), "w", encoding="latin-1") as f:
            f.write(text)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
