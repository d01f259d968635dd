// The scripting guide's API reference against the calls a script can make:
// "The Qel table" lists exactly the functions of Qel in a state the host
// made, and its other calls are the host's own globals; "Object methods"
// lists exactly an object handle's methods; the guide names every method
// of a timer and of a sound. A missing or extra row fails with its name.
#include "../content/GuideBlocks.h"
#include "ScriptHostFixture.h"

#include <regex>
#include <set>
#include <sstream>

namespace qel::test {
namespace {

using Names = std::set<std::string>;

// The calls of one table in the guide: the first cell's `Name(...)` and
// `Qel.Name(...)` of each row under the heading, up to the next heading.
struct TableCalls
{
    Names qel;    // Qel.Name
    Names plain;  // Name
};

TableCalls CallsInTable(const std::string& guide, const std::string& heading)
{
    TableCalls calls;
    const std::size_t at = guide.find("\n" + heading + "\n");
    if (at == std::string::npos) {
        ADD_FAILURE() << "the guide has no heading " << heading;
        return calls;
    }
    static const std::regex kCall("`(Qel\\.)?([A-Za-z_]\\w*)\\(");
    std::istringstream lines(guide.substr(at + heading.size() + 2));
    for (std::string line; std::getline(lines, line) && line.rfind("#", 0) != 0;) {
        if (line.rfind("|", 0) != 0) continue;
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        for (auto m = std::sregex_iterator(cell.begin(), cell.end(), kCall); m != std::sregex_iterator(); ++m)
            ((*m)[1].matched ? calls.qel : calls.plain).insert((*m)[2].str());
    }
    return calls;
}

// "registered but not in the guide: X Y; in the guide but not registered: Z".
std::string Difference(const Names& registered, const Names& listed)
{
    std::string missing;
    std::string extra;
    for (const std::string& name : registered)
        if (listed.count(name) == 0) missing += " " + name;
    for (const std::string& name : listed)
        if (registered.count(name) == 0) extra += " " + name;
    if (missing.empty() && extra.empty()) return "";
    return "registered but not in the guide:" + missing + "; in the guide but not registered:" + extra;
}

Names Split(const std::string& words)
{
    Names names;
    std::istringstream in(words);
    for (std::string word; in >> word;) names.insert(word);
    return names;
}

class GuideApiTables : public ScriptHostTest
{
protected:
    // What a script sees: the names of Qel, the methods behind an object
    // handle, a timer and a sound (the registered tables, read through the
    // metatables the host set), and which of the given globals are the
    // host's own (assigning one is refused). Lines of the Console, in order.
    std::vector<std::string> Registered(const Names& globals)
    {
        std::string probeGlobals;
        for (const std::string& name : globals)
            probeGlobals += "print(select(2, pcall(function() " + name + " = nil end)))\n";
        Add("Probe", Script("Probe.lua", R"~(
local Probe = {}
function Probe:Start()
    self.timer = Qel.After(100, function() end)
    self.sound = Qel.PlaySound('click')
end
function Probe:Update()
    if self.done then return end
    self.done = true
    local names = {}
    for name in pairs(Qel) do names[#names + 1] = name end
    print(table.concat(names, " "))
    print(TestMethods(self.entity))
    print(TestMethods(self.timer))
    print(TestMethods(self.sound))
)~" + probeGlobals + R"~(
end
return Probe
)~"));
        Start();
        lua_register(host.L, "TestMethods", [](lua_State* L) {
            std::string names;
            if (lua_getmetatable(L, 1) != 0 && lua_getfield(L, -1, "__index") == LUA_TTABLE) {
                for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1))
                    if (lua_type(L, -2) == LUA_TSTRING) names += std::string(lua_tostring(L, -2)) + " ";
            }
            lua_pushstring(L, names.c_str());
            return 1;
        });
        host.Update(0.1f);
        EXPECT_EQ(Console(kConsoleError), std::vector<std::string>{});
        return Console(kConsoleInfo);
    }
};

TEST_F(GuideApiTables, ListExactlyTheRegisteredCalls)
{
    const std::string guide = ScriptingGuide();
    const TableCalls qelTable = CallsInTable(guide, "### The Qel table");
    const TableCalls methodsTable = CallsInTable(guide, "### Object methods");
    const std::vector<std::string> lines = Registered(qelTable.plain);
    ASSERT_EQ(lines.size(), 4 + qelTable.plain.size());

    EXPECT_EQ(Difference(Split(lines[0]), qelTable.qel), "") << "the guide's Qel table";
    EXPECT_EQ(Difference(Split(lines[1]), methodsTable.plain), "") << "the guide's Object methods table";
    EXPECT_EQ(methodsTable.qel, Names{}) << "Qel functions in the Object methods table";
    for (const std::string& method : Split(lines[2]))
        EXPECT_NE(guide.find("`" + method + "()`"), std::string::npos) << "the guide names no timer method " << method;
    for (const std::string& method : Split(lines[3]))
        EXPECT_NE(guide.find("`sound:" + method + "("), std::string::npos)
            << "the guide names no sound method " << method;
    std::size_t line = 4;
    for (const std::string& global : qelTable.plain)
        EXPECT_NE(lines[line++].find(global + " is read-only"), std::string::npos)
            << "the guide's Qel table lists " << global << "(), which is no function of the host";
}

} // namespace
} // namespace qel::test
