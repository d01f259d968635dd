// Key names to GLFW key codes.
#include "gameplay/KeyNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KeyNames, NamesToCodes)
{
    struct Case
    {
        std::string name;
        int code;
    };
    const Case cases[] = {
        {"e", 69},       {"E", 69},        {"7", 55},          {"z", 90},      {"0", 48},
        {"Space", 32},   {"Enter", 257},   {"Tab", 258},       {"Backspace", 259},
        {"Right", 262},  {"Left", 263},    {"Down", 264},      {"Up", 265},
        {"F1", 290},     {"F2", 291},      {"F3", 292},        {"F4", 293},
        {"Shift", 340},  {"Ctrl", 341},    {"Alt", 342},
        // Case matters for names, only F1 to F4 exist, and symbols are not keys.
        {"space", -1},   {"ENTER", -1},    {"F5", -1},         {"", -1},       {"?", -1},
        {" ", -1},       {"RightShift", -1},
        // Bytes above 127 are no letters, whatever toupper would make of them.
        {"\xE9", -1},    {"\xFF", -1},     {"\x80", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(qel::KeyCodeFromName(c.name), c.code) << '"' << c.name << '"';
}

} // namespace
