// Lua integers made sizes: each conversion at the limits of a 32-bit size_t
// (the web page's) gives what it gives with a 64-bit one (the native
// game's), and the host's own library functions answer huge counts and
// positions as plain Lua does.
#include "scripting/LuaSandbox.h"
#include "scripting/LuaSizes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qel::test {
namespace {

constexpr lua_Integer k2To32 = lua_Integer{1} << 32;
constexpr lua_Integer k2To40 = lua_Integer{1} << 40;

// FitsSize<T>(n) is true only for 0 <= n <= the largest T. So 2^32 - 1 fits both sizes, 2^32 and
// LUA_MAXINTEGER fit only the 64-bit one, and -1 and LUA_MININTEGER fit neither.
TEST(LuaSizes, IntegersFitASizeOnlyWithinItsRange)
{
    struct Case
    {
        lua_Integer n;
        bool fits32;
        bool fits64;
    };
    const Case cases[] = {
        {-1, false, false},          {0, true, true},
        {k2To32 - 1, true, true},    {k2To32, false, true},
        {k2To32 + 3, false, true},   {k2To40, false, true},
        {LUA_MAXINTEGER, false, true}, {LUA_MININTEGER, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(FitsSize<std::uint32_t>(c.n), c.fits32);
        EXPECT_EQ(FitsSize<std::uint64_t>(c.n), c.fits64);
        // Only non-negative counts are made unsigned here, because a negative one would turn into
        // a huge lua_Unsigned.
        if (c.n >= 0) {
            const auto n = static_cast<lua_Unsigned>(c.n);
            // SaturatedSize clamps instead of wrapping. 2^32 + 3 becomes UINT32_MAX on the page's
            // size, while 2^32 - 1 passes through unchanged.
            EXPECT_EQ(SaturatedSize<std::uint32_t>(n), c.fits32 ? n : UINT32_MAX);
            EXPECT_EQ(SaturatedSize<std::uint64_t>(n), n);
        }
    }
}

// RepeatedLength gives the length of string.rep's result, or nothing where Lua says "resulting
// string too large". The cases show the check counting a separator after every copy. 2^30 copies
// of one byte joined by one byte count as 2^31 and are refused, though the text would be 2^31 - 1.
// With 2^30 - 1 copies the text is (2^30 - 1) + (2^30 - 2) = 2^31 - 3.
TEST(LuaSizes, RepeatedLengthsAreTheSameWithEitherSizeAndTooLargeBeyondLuasLimit)
{
    constexpr lua_Integer kIntMax = 2147483647;
    struct Case
    {
        std::uint32_t length;
        std::uint32_t separator;
        lua_Integer count;
        std::optional<std::uint64_t> result;  // nothing: "resulting string too large"
    };
    // Counts of zero or below give an empty text whatever the lengths. {3, 2, 4} gives 4 * 3 + 3 *
    // 2 = 18. One copy of an empty text has no separator, so it gives 0.
    const Case cases[] = {
        {1, 0, k2To32 + 3, std::nullopt},     {1, 0, k2To40, std::nullopt},
        {1, 0, LUA_MAXINTEGER, std::nullopt}, {1, 1, k2To32 + 3, std::nullopt},
        {1, 1, k2To40, std::nullopt},         {1, 1, LUA_MAXINTEGER, std::nullopt},
        {1, 0, k2To32, std::nullopt},         {1, 0, kIntMax, kIntMax},
        {1, 0, kIntMax + 1, std::nullopt},    {1, 1, lua_Integer{1} << 30, std::nullopt},
        {1, 1, (lua_Integer{1} << 30) - 1, (std::uint64_t{1} << 31) - 3},
        {3, 2, 4, 18},                        {0, 0, k2To40, 0},
        {3, 0, 0, 0},                         {3, 0, -k2To40, 0},
        {0, 5, 1, 0},
        // A text and separator whose lengths sum to 2^32 wrap a 32-bit size.
        {UINT32_MAX, 1, 1, std::nullopt},     {1, UINT32_MAX, 2, std::nullopt},
        {UINT32_MAX, 1, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << "," << c.separator << " x " << c.count);
        const std::optional<std::uint32_t> page = RepeatedLength<std::uint32_t>(c.length, c.separator, c.count);
        const std::optional<std::uint64_t> native = RepeatedLength<std::uint64_t>(c.length, c.separator, c.count);
        // The page's size must refuse exactly what the native one refuses, and both must give the
        // same length where both give one.
        EXPECT_EQ(page.has_value(), c.result.has_value());
        EXPECT_EQ(native, c.result);
        if (page && c.result) {
            EXPECT_EQ(*page, *c.result);
        }
    }
}

// StartOffset turns Lua's 1-based start position into a 0-based offset, or nothing when the start
// lies more than one past the end. In a text of 10: 11 gives 10, which is the empty end; 12 gives
// nothing; -3 gives 10 - 3 = 7; 0 and anything below -10 clamp to 0.
TEST(LuaSizes, StartPositionsBeyondTheTextStayBeyondIt)
{
    constexpr std::uint32_t kLength = 10;
    constexpr std::uint32_t kLongest = UINT32_MAX;
    // An empty optional stands for "no match", with no offset at all.
    constexpr std::optional<std::uint32_t> kPastEnd;
    struct Case
    {
        lua_Integer position;
        std::uint32_t length;
        std::optional<std::uint32_t> offset;  // nothing: no match
    };
    const Case cases[] = {
        {k2To32 + 1, kLength, kPastEnd},  {k2To32, kLength, kPastEnd},   {k2To40, kLength, kPastEnd},
        {LUA_MAXINTEGER, kLength, kPastEnd}, {12, kLength, kPastEnd},    {11, kLength, 10},
        {1, kLength, 0},                  {0, kLength, 0},               {-3, kLength, 7},
        {-10, kLength, 0},                {-11, kLength, 0},             {-k2To32 - 1, kLength, 0},
        {LUA_MININTEGER, kLength, 0},
        // The longest 32-bit text: one past its end is still past it.
        {k2To32 + 1, kLongest, kPastEnd}, {LUA_MAXINTEGER, kLongest, kPastEnd}, {k2To32, kLongest, kLongest},
        {1, kLongest, 0},                 {-1, kLongest, kLongest - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " in " << c.length);
        EXPECT_EQ(StartOffset<std::uint32_t>(c.position, c.length), c.offset);
        const std::optional<std::uint64_t> native = StartOffset<std::uint64_t>(c.position, c.length);
        // The native result must be the same offset widened to 64 bits, or empty too.
        EXPECT_EQ(native, c.offset ? std::optional<std::uint64_t>(*c.offset) : std::nullopt);
    }
}

// What each of the functions in `expressions` gives (its first value as
// text, or its error's text) in a state, each on a line of its own.
std::string Outcomes(lua_State* L, const std::string& expressions, bool sandboxed)
{
    // The chunk calls each function under pcall and strips the leading "source:line: " from the
    // value with gsub, so only the message itself is compared.
    const std::string chunk = "local out = {}\n"
                              "for _, f in ipairs({" + expressions + "}) do\n"
                              "  local ok, v = pcall(f)\n"
                              "  out[#out + 1] = tostring(ok) .. ' ' .. tostring(v):gsub('^.-:%d+: ', '')\n"
                              "end\n"
                              "return table.concat(out, '\\n')\n";
    // A chunk that does not compile gives its compile error as the outcome.
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK) return lua_tostring(L, -1);
    // The sandboxed state is called through CallScript and the plain one through lua_pcall, so
    // each runs as its own host would run it.
    const int status = sandboxed ? CallScript(L, 0, 1, 0) : lua_pcall(L, 0, 1, 0);
    // A value on top that is neither a string nor a number gives "?".
    std::string result = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    // A failure of the whole chunk is marked "error: ", apart from each function's own "false ..."
    // line.
    return status == LUA_OK ? result : "error: " + result;
}

TEST(LuaSizes, HugeCountsAndPositionsGiveWhatPlainLuaGives)
{
    const std::string expressions =
        "function() return string.rep('x', 2^32 + 3) end,"
        "function() return string.rep('x', 2^32 + 3, '') end,"
        "function() return string.rep('x', 2^40) end,"
        "function() return string.rep('x', 2^40, '') end,"
        "function() return string.rep('x', math.maxinteger) end,"
        "function() return string.rep('x', math.maxinteger, ',') end,"
        "function() return string.rep('ab', 3, ',') end,"
        "function() return string.find('abcb', 'b', 2^32 + 2) end,"
        "function() return string.find('abcb', 'b.', 2^32 + 2) end,"
        "function() return string.match('abcb', 'b', 2^40) end,"
        "function() return string.find('abcb', 'b', -2^32) end,"
        "function() local n = 0 for _ in string.gmatch('abcb', 'b', 2^32 + 2) do n = n + 1 end return n end,"
        "function() return string.gsub('abcb', 'b', 'x', 2^40) end";
    // The reference is a plain state with Lua's full libraries and no cap.
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    // The 64 MiB cap leaves room for every result that plain Lua also gives, such as "ab,ab,ab".
    lua_State* sandbox = NewSandboxState({std::size_t{64} << 20, 5.0});
    ASSERT_NE(sandbox, nullptr);
    OpenSafeLibs(sandbox);
    const std::string expected = Outcomes(plain, expressions, false);
    // This makes sure the reference really reaches the too-large error, so an equal answer means
    // the sandbox refuses the same calls.
    EXPECT_NE(expected.find("false resulting string too large"), std::string::npos) << expected;
    EXPECT_EQ(Outcomes(sandbox, expressions, true), expected);
    CloseSandboxState(sandbox);
    lua_close(plain);
}

} // namespace
} // namespace qel::test
