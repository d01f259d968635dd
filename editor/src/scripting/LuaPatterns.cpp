// The pattern matcher behind string.find, match, gmatch and gsub: a
// backtracking matcher for the pattern language of Lua 5.4 (single-character
// classes and sets, the quantifiers * + - ?, anchors, captures, position
// captures, back references, %b and %f) that counts its work (steps, sets
// looked through, text compared or copied) and asks the sandbox for the
// time budget every so much of it.
#include "scripting/LuaPatterns.h"

#include "scripting/LuaSandbox.h"
#include "scripting/LuaSizes.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <optional>

namespace qel {

namespace {

// ---- Types --------------------------------------------------------------

// As in Lua: more captures than this are an error.
constexpr int kMaxCaptures = 32;
// Nested tries of one match; beyond, "pattern too complex" instead of a
// stack overflow.
constexpr int kMaxMatchDepth = 200;
// Work between two looks at the clock. A unit is a matcher step or
// kBytesPerUnit bytes of a set looked at, or of text compared or copied.
constexpr std::size_t kWorkPerTimeCheck = 1024;
constexpr std::size_t kBytesPerUnit = 64;
constexpr char kEscape = '%';
// A pattern holding none of these is searched for as plain text by find.
constexpr const char* kSpecials = "^$*+?.([%-";

// Capture lengths that are not lengths.
constexpr std::ptrdiff_t kOpenCapture = -1;
constexpr std::ptrdiff_t kPositionCapture = -2;

struct Capture
{
    const char* start = nullptr;
    std::ptrdiff_t length = kOpenCapture;
};

// One subject and one pattern. Errors in the pattern and a spent time
// budget are raised as Lua errors (the matcher holds nothing to release).
// One step may look at a whole set, so the budget is counted in work.
class Matcher
{
public:
    Matcher(lua_State* L, const char* text, std::size_t textLength, const char* pattern, std::size_t patternLength)
        : m_L(L), m_Text(text), m_TextEnd(text + textLength), m_PatternEnd(pattern + patternLength)
    {
    }

    // The end of a match of the pattern from p on, starting at s, or null.
    // The captures of a match stay readable until the next call.
    const char* MatchAt(const char* s, const char* p)
    {
        m_Level = 0;
        m_Depth = 0;
        return Match(s, p);
    }

    // Capture i of the match [s, e); the whole match when there are no
    // captures and i is 0.
    void PushCapture(int i, const char* s, const char* e)
    {
        if (i >= m_Level) {
            if (i != 0) luaL_error(m_L, "invalid capture index %%%d", i + 1);
            lua_pushlstring(m_L, s, static_cast<std::size_t>(e - s));
            return;
        }
        const Capture& capture = m_Captures[i];
        if (capture.length == kOpenCapture) luaL_error(m_L, "unfinished capture");
        if (capture.length == kPositionCapture)
            lua_pushinteger(m_L, static_cast<lua_Integer>(capture.start - m_Text) + 1);
        else
            lua_pushlstring(m_L, capture.start, static_cast<std::size_t>(capture.length));
    }

    // Every capture, or with none the whole match when asked; the count pushed.
    int PushCaptures(const char* s, const char* e, bool wholeWithoutCaptures)
    {
        const int count = m_Level == 0 && wholeWithoutCaptures ? 1 : m_Level;
        luaL_checkstack(m_L, count, "too many captures");
        for (int i = 0; i < count; ++i) PushCapture(i, s, e);
        return count;
    }

    // Counts work done by the matcher or for its results.
    void Work(std::size_t units)
    {
        m_Work += units;
        if (m_Work < kWorkPerTimeCheck) return;
        m_Work = 0;
        CheckScriptTime(m_L);
    }

    void WorkOnBytes(std::size_t bytes) { Work(1 + bytes / kBytesPerUnit); }

private:
    void Step() { Work(1); }

    // At each place p of a scan through a set: every kBytesPerUnit bytes
    // past the first are work, so a long set costs what looking at it
    // takes and a short one is part of its step.
    void CountScan(const char* p, const char*& uncounted)
    {
        if (p < uncounted) return;
        Work(1);
        uncounted = p + kBytesPerUnit;
    }

    const char* Match(const char* s, const char* p);

    // The end of the single-character class at p (a character, %x or a set).
    const char* ClassEnd(const char* p)
    {
        const char c = *p++;
        if (c == kEscape) {
            if (p == m_PatternEnd) luaL_error(m_L, "malformed pattern (ends with '%%')");
            return p + 1;
        }
        if (c != '[') return p;
        const char* uncounted = p + kBytesPerUnit;
        if (p < m_PatternEnd && *p == '^') ++p;
        // The first member is never the closing bracket: "[]]" holds "]".
        do {
            CountScan(p, uncounted);
            if (p == m_PatternEnd) luaL_error(m_L, "malformed pattern (missing ']')");
            if (*p++ == kEscape && p < m_PatternEnd) ++p;
        } while (p == m_PatternEnd || *p != ']');
        return p + 1;
    }

    static bool ClassHas(int c, int cls)
    {
        bool has = false;
        switch (std::tolower(cls)) {
        case 'a': has = std::isalpha(c) != 0; break;
        case 'c': has = std::iscntrl(c) != 0; break;
        case 'd': has = std::isdigit(c) != 0; break;
        case 'g': has = std::isgraph(c) != 0; break;
        case 'l': has = std::islower(c) != 0; break;
        case 'p': has = std::ispunct(c) != 0; break;
        case 's': has = std::isspace(c) != 0; break;
        case 'u': has = std::isupper(c) != 0; break;
        case 'w': has = std::isalnum(c) != 0; break;
        case 'x': has = std::isxdigit(c) != 0; break;
        case 'z': has = c == 0; break;  // still understood by Lua 5.4
        default: return cls == c;        // %x for a non-letter x is x itself
        }
        return std::isupper(cls) != 0 ? !has : has;
    }

    // Whether the set from '[' at p to ']' at close holds c.
    bool SetHas(int c, const char* p, const char* close)
    {
        bool complement = false;
        if (*++p == '^') {
            complement = true;
            ++p;
        }
        for (const char* uncounted = p + kBytesPerUnit; p < close; ++p) {
            CountScan(p, uncounted);
            const auto first = static_cast<unsigned char>(*p);
            if (first == kEscape) {
                ++p;
                if (ClassHas(c, static_cast<unsigned char>(*p))) return !complement;
            } else if (p + 2 < close && p[1] == '-') {
                if (first <= c && c <= static_cast<unsigned char>(p[2])) return !complement;
                p += 2;
            } else if (first == c) {
                return !complement;
            }
        }
        return complement;
    }

    // Whether the class [p, ep) matches the character at s.
    bool SingleMatch(const char* s, const char* p, const char* ep)
    {
        if (s >= m_TextEnd) return false;
        const auto c = static_cast<unsigned char>(*s);
        switch (*p) {
        case '.': return true;
        case kEscape: return ClassHas(c, static_cast<unsigned char>(p[1]));
        case '[': return SetHas(c, p, ep - 1);
        default: return static_cast<unsigned char>(*p) == c;
        }
    }

    // %bxy with p at x.
    const char* Balance(const char* s, const char* p)
    {
        if (p + 1 >= m_PatternEnd) luaL_error(m_L, "malformed pattern (missing arguments to '%%b')");
        if (s >= m_TextEnd || *s != p[0]) return nullptr;
        int open = 1;
        while (++s < m_TextEnd) {
            Step();
            if (*s == p[1]) {
                if (--open == 0) return s + 1;
            } else if (*s == p[0]) {
                ++open;
            }
        }
        return nullptr;
    }

    // %f[set] with p after "%f": the end of the set when s is on a frontier.
    const char* Frontier(const char* s, const char* p)
    {
        if (p == m_PatternEnd || *p != '[') luaL_error(m_L, "missing '[' after '%%f' in pattern");
        const char* ep = ClassEnd(p);
        const int before = s == m_Text ? 0 : static_cast<unsigned char>(s[-1]);
        const int at = s < m_TextEnd ? static_cast<unsigned char>(*s) : 0;
        return !SetHas(before, p, ep - 1) && SetHas(at, p, ep - 1) ? ep : nullptr;
    }

    // %1 to %9: the text of an earlier, closed capture again.
    const char* BackReference(const char* s, char digit)
    {
        const int i = digit - '1';
        if (i < 0 || i >= m_Level || m_Captures[i].length == kOpenCapture)
            luaL_error(m_L, "invalid capture index %%%d", i + 1);
        const std::ptrdiff_t length = m_Captures[i].length;
        if (length < 0 || m_TextEnd - s < length) return nullptr;  // a position capture never matches
        WorkOnBytes(static_cast<std::size_t>(length));
        return std::memcmp(m_Captures[i].start, s, static_cast<std::size_t>(length)) == 0 ? s + length : nullptr;
    }

    // class* and class+ (after its first): the longest run that lets the rest match.
    const char* LongestRun(const char* s, const char* p, const char* ep)
    {
        std::ptrdiff_t count = 0;
        while (SingleMatch(s + count, p, ep)) {
            ++count;
            Step();
        }
        for (; count >= 0; --count)
            if (const char* end = Match(s + count, ep + 1)) return end;
        return nullptr;
    }

    // class-: the shortest run that lets the rest match.
    const char* ShortestRun(const char* s, const char* p, const char* ep)
    {
        for (;;) {
            if (const char* end = Match(s, ep + 1)) return end;
            if (!SingleMatch(s, p, ep)) return nullptr;
            ++s;
        }
    }

    const char* OpenCapture(const char* s, const char* p, std::ptrdiff_t kind)
    {
        if (m_Level >= kMaxCaptures) luaL_error(m_L, "too many captures");
        m_Captures[m_Level] = {s, kind};
        ++m_Level;
        const char* end = Match(s, p);
        if (end == nullptr) --m_Level;
        return end;
    }

    const char* CloseCapture(const char* s, const char* p)
    {
        int i = m_Level - 1;
        while (i >= 0 && m_Captures[i].length != kOpenCapture) --i;
        if (i < 0) luaL_error(m_L, "invalid pattern capture");
        m_Captures[i].length = s - m_Captures[i].start;
        const char* end = Match(s, p);
        if (end == nullptr) m_Captures[i].length = kOpenCapture;
        return end;
    }

    lua_State* m_L;
    const char* m_Text;
    const char* m_TextEnd;
    const char* m_PatternEnd;
    int m_Level = 0;
    int m_Depth = 0;
    std::size_t m_Work = 0;
    Capture m_Captures[kMaxCaptures];
};

// Single items that need no backtracking advance in the loop; quantifiers,
// captures and optional items try the rest of the pattern one level deeper.
const char* Matcher::Match(const char* s, const char* p)
{
    if (++m_Depth > kMaxMatchDepth) luaL_error(m_L, "pattern too complex");
    const char* result = nullptr;
    for (;;) {
        Step();
        if (p == m_PatternEnd) {
            result = s;
            break;
        }
        if (*p == '(') {
            const bool position = p + 1 < m_PatternEnd && p[1] == ')';
            result = position ? OpenCapture(s, p + 2, kPositionCapture) : OpenCapture(s, p + 1, kOpenCapture);
            break;
        }
        if (*p == ')') {
            result = CloseCapture(s, p + 1);
            break;
        }
        if (*p == '$' && p + 1 == m_PatternEnd) {
            result = s == m_TextEnd ? s : nullptr;
            break;
        }
        if (*p == kEscape && p + 1 < m_PatternEnd) {
            const char code = p[1];
            if (code == 'b') {
                s = Balance(s, p + 2);
                if (s == nullptr) break;
                p += 4;
                continue;
            }
            if (code == 'f') {
                p = Frontier(s, p + 2);
                if (p == nullptr) break;
                continue;
            }
            if (std::isdigit(static_cast<unsigned char>(code)) != 0) {
                s = BackReference(s, code);
                if (s == nullptr) break;
                p += 2;
                continue;
            }
        }
        const char* ep = ClassEnd(p);
        const char suffix = ep < m_PatternEnd ? *ep : '\0';
        if (!SingleMatch(s, p, ep)) {
            if (suffix != '*' && suffix != '?' && suffix != '-') break;
            p = ep + 1;  // the empty run
            continue;
        }
        if (suffix == '?') {
            result = Match(s + 1, ep + 1);
            if (result != nullptr) break;
            p = ep + 1;
            continue;
        }
        if (suffix == '+' || suffix == '*') {
            result = LongestRun(suffix == '+' ? s + 1 : s, p, ep);
            break;
        }
        if (suffix == '-') {
            result = ShortestRun(s, p, ep);
            break;
        }
        ++s;
        p = ep;
    }
    --m_Depth;
    return result;
}

// ---- Helpers ------------------------------------------------------------

bool HasSpecials(const char* pattern, std::size_t length)
{
    return std::any_of(pattern, pattern + length,
                       [](char c) { return c != '\0' && std::strchr(kSpecials, c) != nullptr; });
}

// find (with positions) and match (with captures).
int FindOrMatch(lua_State* L, bool find)
{
    std::size_t textLength = 0;
    std::size_t patternLength = 0;
    const char* text = luaL_checklstring(L, 1, &textLength);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    const std::optional<std::size_t> start = StartOffset(luaL_optinteger(L, 3, 1), textLength);
    if (!start) {
        luaL_pushfail(L);
        return 1;
    }
    const std::size_t init = *start;
    if (find && (lua_toboolean(L, 4) != 0 || !HasSpecials(pattern, patternLength))) {
        // memmem is linear in the text, whatever the text and the pattern.
        CountScriptWork(L, textLength - init);
        const void* hit = memmem(text + init, textLength - init, pattern, patternLength);
        if (hit == nullptr) {
            luaL_pushfail(L);
            return 1;
        }
        const auto at = static_cast<lua_Integer>(static_cast<const char*>(hit) - text);
        lua_pushinteger(L, at + 1);
        lua_pushinteger(L, at + static_cast<lua_Integer>(patternLength));
        return 2;
    }
    Matcher matcher(L, text, textLength, pattern, patternLength);
    const bool anchored = patternLength > 0 && *pattern == '^';
    const char* p = anchored ? pattern + 1 : pattern;
    for (const char* s = text + init;; ++s) {
        if (const char* e = matcher.MatchAt(s, p)) {
            if (!find) return matcher.PushCaptures(s, e, true);
            lua_pushinteger(L, static_cast<lua_Integer>(s - text) + 1);
            lua_pushinteger(L, static_cast<lua_Integer>(e - text));
            return 2 + matcher.PushCaptures(nullptr, nullptr, false);
        }
        if (anchored || s == text + textLength) break;
    }
    luaL_pushfail(L);
    return 1;
}

int Find(lua_State* L)
{
    return FindOrMatch(L, true);
}

int MatchFunction(lua_State* L)
{
    return FindOrMatch(L, false);
}

// Where the next gmatch step starts and where the last match ended (-1 for
// none yet): offsets into the subject, an upvalue of the iterator.
struct GmatchState
{
    std::size_t next = 0;
    std::ptrdiff_t lastEnd = -1;
    bool ended = false;  // no match is left
};

// The iterator gmatch returns; upvalues: subject, pattern, state.
int GmatchStep(lua_State* L)
{
    std::size_t textLength = 0;
    std::size_t patternLength = 0;
    const char* text = lua_tolstring(L, lua_upvalueindex(1), &textLength);
    const char* pattern = lua_tolstring(L, lua_upvalueindex(2), &patternLength);
    auto& state = *static_cast<GmatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
    if (state.ended) return 0;
    Matcher matcher(L, text, textLength, pattern, patternLength);
    // A '^' is an ordinary character here, as in Lua's own gmatch.
    for (std::size_t at = state.next; at <= textLength; ++at) {
        const char* e = matcher.MatchAt(text + at, pattern);
        if (e != nullptr && e - text != state.lastEnd) {
            state.lastEnd = e - text;
            state.next = static_cast<std::size_t>(state.lastEnd);
            return matcher.PushCaptures(text + at, e, true);
        }
    }
    state.ended = true;
    return 0;
}

int Gmatch(lua_State* L)
{
    std::size_t textLength = 0;
    luaL_checklstring(L, 1, &textLength);
    luaL_checkstring(L, 2);
    const std::optional<std::size_t> init = StartOffset(luaL_optinteger(L, 3, 1), textLength);
    lua_settop(L, 2);
    auto* state = static_cast<GmatchState*>(lua_newuserdatauv(L, sizeof(GmatchState), 0));
    // Past the end: an iterator that finds nothing.
    *state = GmatchState{init.value_or(0), -1, !init};
    lua_pushcclosure(L, GmatchStep, 3);
    return 1;
}

// A replacement string with %0 to %9 and %% for the match [s, e). Each
// piece is work for the budget: a replacement is read again for every match.
void AddStringReplacement(lua_State* L, Matcher& matcher, luaL_Buffer* out, const char* s, const char* e)
{
    std::size_t length = 0;
    const char* r = lua_tolstring(L, 3, &length);
    const char* end = r + length;
    while (r < end) {
        const auto* escape = static_cast<const char*>(std::memchr(r, kEscape, static_cast<std::size_t>(end - r)));
        const char* literalEnd = escape != nullptr ? escape : end;
        matcher.WorkOnBytes(static_cast<std::size_t>(literalEnd - r));
        luaL_addlstring(out, r, static_cast<std::size_t>(literalEnd - r));
        if (escape == nullptr) return;
        const char* code = escape + 1;
        if (code < end && *code == kEscape) {
            luaL_addchar(out, kEscape);
        } else if (code < end && *code == '0') {
            luaL_addlstring(out, s, static_cast<std::size_t>(e - s));
        } else if (code < end && std::isdigit(static_cast<unsigned char>(*code)) != 0) {
            matcher.PushCapture(*code - '1', s, e);
            lua_tolstring(L, -1, nullptr);  // a position capture becomes its text
            luaL_addvalue(out);
        } else {
            luaL_error(L, "invalid use of '%c' in replacement string", kEscape);
        }
        r = code + 1;
    }
}

// Adds the replacement of the match [s, e) after argument 3's kind; false
// or nil from a table or function keeps the match, adds nothing and
// returns false.
bool AddReplacement(lua_State* L, Matcher& matcher, luaL_Buffer* out, const char* s, const char* e, int kind)
{
    if (kind == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        const int count = matcher.PushCaptures(s, e, true);
        lua_call(L, count, 1);
    } else if (kind == LUA_TTABLE) {
        matcher.PushCapture(0, s, e);
        lua_gettable(L, 3);
    } else {
        AddStringReplacement(L, matcher, out, s, e);
        return true;
    }
    if (lua_toboolean(L, -1) == 0) {
        lua_pop(L, 1);
        return false;
    }
    if (lua_isstring(L, -1) == 0) luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(out);
    return true;
}

int Gsub(lua_State* L)
{
    std::size_t textLength = 0;
    std::size_t patternLength = 0;
    const char* text = luaL_checklstring(L, 1, &textLength);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    const int kind = lua_type(L, 3);
    const lua_Integer maxCount = luaL_optinteger(L, 4, static_cast<lua_Integer>(textLength) + 1);
    luaL_argexpected(L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE, 3,
                     "string/function/table");
    const bool anchored = patternLength > 0 && *pattern == '^';
    const char* p = anchored ? pattern + 1 : pattern;
    const char* end = text + textLength;
    Matcher matcher(L, text, textLength, pattern, patternLength);
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    const char* s = text;
    const char* lastEnd = nullptr;
    // The subject is copied only up to a match, so that a call that
    // replaces nothing copies nothing and returns the subject itself.
    const char* copied = text;
    bool changed = false;
    lua_Integer count = 0;
    while (count < maxCount) {
        const char* e = matcher.MatchAt(s, p);
        if (e != nullptr && e != lastEnd) {
            ++count;
            luaL_addlstring(&out, copied, static_cast<std::size_t>(s - copied));
            copied = s;
            if (AddReplacement(L, matcher, &out, s, e, kind)) {
                changed = true;
                copied = e;
            }
            s = lastEnd = e;
        } else if (s < end) {
            ++s;
        } else {
            break;
        }
        if (anchored) break;
    }
    if (changed) {
        luaL_addlstring(&out, copied, static_cast<std::size_t>(end - copied));
        luaL_pushresult(&out);
    } else {
        lua_pushvalue(L, 1);
    }
    lua_pushinteger(L, count);
    return 2;
}

} // namespace

// ---- Public functions ---------------------------------------------------

void InstallPatternFunctions(lua_State* L, int stringTable)
{
    static const luaL_Reg kFunctions[] = {
        {"find", Find}, {"match", MatchFunction}, {"gmatch", Gmatch}, {"gsub", Gsub}, {nullptr, nullptr},
    };
    lua_pushvalue(L, stringTable);
    luaL_setfuncs(L, kFunctions, 0);
    lua_pop(L, 1);
}

} // namespace qel
