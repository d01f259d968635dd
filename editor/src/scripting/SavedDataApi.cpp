// The saved-data functions of the Qel table: a Lua value read into a
// SavedValue (refusing functions, userdata, threads, tables inside
// themselves, nesting past kMaxSavedDepth and values past the store's
// limit, each named with where it lies in the value), and pushed back as a
// fresh Lua value.
#include "scripting/SavedDataApi.h"

#include "gameplay/SavedData.h"
#include "scripting/LuaSandbox.h"
#include "scripting/ScriptRuntime.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace qel {

namespace {

// ---- Types -----------------------------------------------------------------

// Why a value cannot be saved, and where in it (".a[2]"), filled in as the
// read unwinds; a refusal of the whole value (its size) names no part.
struct Refusal
{
    std::string what;
    std::string where;
    bool ofPart = true;
};

// Reads a Lua value into a SavedValue; throws Refusal.
class ValueReader
{
public:
    explicit ValueReader(lua_State* L) : m_L(L), m_Poll(L) {}

    SavedValue Read(int index, int depth);

private:
    SavedValue ReadTable(int index, int depth);
    // The path step of a table key: ".name" for a name, "[key]" otherwise.
    std::string Step(const SavedValue& key) const;
    // Every value costs at least a byte of the store's text, a string its
    // bytes: a value past the limit is refused before it is all read (a
    // table holding the same table many times over would otherwise take
    // memory without end).
    void Count(std::size_t bytes);

    lua_State* m_L;
    ScriptTimePoll m_Poll;
    std::vector<const void*> m_Open;  // the tables being read, outermost first
    std::size_t m_Bytes = 0;
};

constexpr const char* kTooLarge = "the saved data would be larger than the 1 MiB a game may keep";

// ---- Helpers ---------------------------------------------------------------

ScriptRuntime& Host(lua_State* L)
{
    if (g_Rt == nullptr || g_Rt->world == nullptr) luaL_error(L, "no game is running");
    return *g_Rt;
}

// A key: a string of 1 to kMaxSavedKeyBytes bytes (a number is no key: it
// would silently become one).
std::string CheckKey(lua_State* L)
{
    std::size_t length = 0;
    const char* key = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    if (key == nullptr || length == 0 || length > kMaxSavedKeyBytes)
        luaL_argerror(L, 1, "a key is a non-empty string of at most 256 bytes");
    return std::string(key, length);
}

SavedValue ValueReader::Read(int index, int depth)
{
    m_Poll.Step();
    SavedValue value;
    switch (lua_type(m_L, index)) {
    case LUA_TBOOLEAN:
        value.boolean = lua_toboolean(m_L, index) != 0;
        Count(1);
        break;
    case LUA_TNUMBER:
        if (lua_isinteger(m_L, index)) {
            value.kind = SavedValue::Kind::Integer;
            value.integer = lua_tointeger(m_L, index);
        } else {
            value.kind = SavedValue::Kind::Float;
            value.number = lua_tonumber(m_L, index);
        }
        Count(1);
        break;
    case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(m_L, index, &length);
        Count(1 + length);
        value.kind = SavedValue::Kind::String;
        value.text.assign(text, length);
        break;
    }
    case LUA_TTABLE:
        Count(1);
        return ReadTable(index, depth);
    default:
        throw Refusal{std::string("a ") + luaL_typename(m_L, index) + " cannot be saved", {}};
    }
    return value;
}

SavedValue ValueReader::ReadTable(int index, int depth)
{
    if (depth >= kMaxSavedDepth) throw Refusal{"tables nested more than 64 deep cannot be saved", {}};
    const void* table = lua_topointer(m_L, index);
    if (std::find(m_Open.begin(), m_Open.end(), table) != m_Open.end())
        throw Refusal{"a table that holds itself cannot be saved", {}};
    m_Open.push_back(table);
    luaL_checkstack(m_L, 3, "saved data nested too deep");
    const int absolute = lua_absindex(m_L, index);
    SavedValue value;
    value.kind = SavedValue::Kind::Table;
    lua_pushnil(m_L);
    // Raw: the table's own contents, whatever its metatable says.
    while (lua_next(m_L, absolute) != 0) {
        SavedPair pair;
        const int keyType = lua_type(m_L, -2);
        if (keyType != LUA_TBOOLEAN && keyType != LUA_TNUMBER && keyType != LUA_TSTRING)
            throw Refusal{std::string("a table key that is a ") + luaL_typename(m_L, -2) + " cannot be saved", {}};
        pair.key = Read(-2, depth + 1);
        try {
            pair.value = Read(-1, depth + 1);
        } catch (Refusal& refusal) {
            if (refusal.ofPart) refusal.where = Step(pair.key) + refusal.where;
            throw;
        }
        value.table.push_back(std::move(pair));
        lua_pop(m_L, 1);
    }
    m_Open.pop_back();
    return value;
}

std::string ValueReader::Step(const SavedValue& key) const
{
    switch (key.kind) {
    case SavedValue::Kind::String: {
        const bool name = !key.text.empty() && !std::isdigit(static_cast<unsigned char>(key.text[0])) &&
                          std::all_of(key.text.begin(), key.text.end(), [](char c) {
                              return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                          });
        return name ? "." + key.text : "[\"" + key.text + "\"]";
    }
    case SavedValue::Kind::Integer:
        return "[" + std::to_string(key.integer) + "]";
    case SavedValue::Kind::Float:
        return "[" + std::to_string(key.number) + "]";
    default:
        return key.boolean ? "[true]" : "[false]";
    }
}

void ValueReader::Count(std::size_t bytes)
{
    m_Bytes += bytes;
    if (m_Bytes > kMaxSavedBytes) throw Refusal{kTooLarge, {}, false};
}

void PushValue(lua_State* L, const SavedValue& value, ScriptTimePoll& poll)
{
    poll.Step();
    switch (value.kind) {
    case SavedValue::Kind::Boolean:
        lua_pushboolean(L, value.boolean ? 1 : 0);
        break;
    case SavedValue::Kind::Integer:
        lua_pushinteger(L, value.integer);
        break;
    case SavedValue::Kind::Float:
        lua_pushnumber(L, value.number);
        break;
    case SavedValue::Kind::String:
        lua_pushlstring(L, value.text.data(), value.text.size());
        break;
    case SavedValue::Kind::Table:
        luaL_checkstack(L, 3, "saved data nested too deep");
        lua_createtable(L, 0, static_cast<int>(value.table.size()));
        for (const SavedPair& pair : value.table) {
            PushValue(L, pair.key, poll);
            PushValue(L, pair.value, poll);
            lua_rawset(L, -3);
        }
        break;
    }
}

} // namespace

// ---- The Qel table ---------------------------------------------------------

int F_SaveData(lua_State* L)
{
    const std::string key = CheckKey(L);
    luaL_checkany(L, 2);
    SavedData& store = Host(L).Session().savedData;
    if (lua_isnil(L, 2)) {
        const EngineWorkScope engine(L);
        store.Remove(key);
        return 0;
    }
    std::string text;
    try {
        text = EncodeSavedValue(ValueReader(L).Read(2, 0));
    } catch (const Refusal& refusal) {
        const std::string message = refusal.where.empty() ? refusal.what : refusal.what + " (at value" + refusal.where + ")";
        luaL_argerror(L, 2, message.c_str());
    }
    bool kept = false;
    {
        const EngineWorkScope engine(L);
        kept = store.Put(key, std::move(text));
    }
    if (!kept) luaL_error(L, "Qel.SaveData(\"%s\"): %s", key.c_str(), kTooLarge);
    return 0;
}

int F_LoadData(lua_State* L)
{
    const std::string key = CheckKey(L);
    SavedData& store = Host(L).Session().savedData;
    std::optional<SavedValue> value;
    {
        const EngineWorkScope engine(L);
        if (const std::string* text = store.Find(key)) value = DecodeSavedValue(*text);
    }
    if (!value) {
        lua_pushnil(L);
        return 1;
    }
    ScriptTimePoll poll(L);
    PushValue(L, *value, poll);
    return 1;
}

int F_DeleteData(lua_State* L)
{
    const std::string key = CheckKey(L);
    SavedData& store = Host(L).Session().savedData;
    const EngineWorkScope engine(L);
    store.Remove(key);
    return 0;
}

} // namespace qel
