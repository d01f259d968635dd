// The functions of the "Qel" table (F_ plus the Lua name) and the entity
// methods (E_ plus the method name), in registration order. Each reaches the
// world, the play runtime and the play session only through g_Rt's functions, and
// raises "no game is running" instead of touching a host that is not there.
// Entity pointers are used at once and never held across a call that may
// run script code (an allocation may run a finalizer that spawns). The
// costly ones (searches, spawns, level changes) first check the time budget,
// before anything that needs destroying lives on their frame.
#include "scripting/ScriptApi.h"

#include "core/Input.h"
#include "gameplay/ConsoleLog.h"
#include "gameplay/KeyNames.h"
#include "gameplay/PlayRuntime.h"
#include "render/ParticleSystem.h"
#include "scripting/CameraApi.h"
#include "scripting/EntityHandle.h"
#include "scripting/GamepadApi.h"
#include "scripting/LogArgs.h"
#include "scripting/LuaSandbox.h"
#include "scripting/RuntimeRandom.h"
#include "scripting/SavedDataApi.h"
#include "scripting/SoundApi.h"
#include "scripting/ScriptRuntime.h"
#include "scripting/ScriptTimers.h"
#include "services/Audio.h"
#include "world/World.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qel {

namespace {

// The one message for every missing host, whether the world or the play runtime is absent. It is
// passed as a "%s" argument, never as the format itself, so the text is printed exactly as
// written.
constexpr const char* kNoGame = "no game is running";

// The running host with its world, or Lua's error.
ScriptRuntime& Host(lua_State* L)
{
    // luaL_error does not return, so the dereference below is reached only when both g_Rt and its
    // world are set.
    if (g_Rt == nullptr || g_Rt->world == nullptr) luaL_error(L, "%s", kNoGame);
    return *g_Rt;
}

// Unlike LiveWorld, this removes nothing from the entity list; it serves changes to world settings
// and renames, which do not walk the list.
World& RunningWorld(lua_State* L)
{
    return *Host(L).world;
}

// The running world for a look through its entity list: without the
// entities destroyed so far in this frame's destroys.
World& LiveWorld(lua_State* L)
{
    // The removal runs before the world is handed out, so a loop over its entities never meets one
    // that Destroy queued earlier in the frame.
    ScriptRuntime& host = Host(L);
    host.RemoveDestroyedEntities();
    return *host.world;
}

// A world can exist while the play runtime does not; either absence raises the same "no game is
// running".
PlayRuntime& Play(lua_State* L)
{
    ScriptRuntime& host = Host(L);
    if (host.play == nullptr) luaL_error(L, "%s", kNoGame);
    return *host.play;
}

// Copied with its length, so embedded zero bytes survive and the result does not depend on the Lua
// value staying on the stack.
std::string CheckString(lua_State* L, int arg)
{
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    return std::string(text, length);
}

// The fallback is used when the argument is absent or nil; a value that is neither a string nor a
// number raises an argument error.
std::string OptString(lua_State* L, int arg, const char* fallback)
{
    std::size_t length = 0;
    const char* text = luaL_optlstring(L, arg, fallback, &length);
    return std::string(text, length);
}

// Checks the type only. A double beyond float range, such as 1e39, becomes infinity in the cast,
// and a NaN passes through; values that are stored use CheckFiniteFloat.
float CheckFloat(lua_State* L, int arg)
{
    return static_cast<float>(luaL_checknumber(L, arg));
}

// Same as CheckFloat, with the fallback used for an absent or nil argument.
float OptFloat(lua_State* L, int arg, float fallback)
{
    return static_cast<float>(luaL_optnumber(L, arg, fallback));
}

// What a setter's refusal of an infinity or NaN says.
const char* const kNotFinite = "finite number expected";

// An absent or nil argument gives the fallback unchecked; anything else must be finite. For
// example, Spawn("p", 1) places the object at (1, 0, 0).
float OptFiniteFloat(lua_State* L, int arg, float fallback)
{
    return lua_isnoneornil(L, arg) ? fallback : CheckFiniteFloat(L, arg);
}

// A sum of finite steps can still leave the range: refused like its step.
glm::vec3 FiniteSum(lua_State* L, int arg, const glm::vec3& a, const glm::vec3& b)
{
    // Example: an x of 3e38 plus a step of 3e38 is infinity as a float. It is refused against the
    // step's argument before the entity is changed.
    const glm::vec3 sum = a + b;
    if (!std::isfinite(sum.x) || !std::isfinite(sum.y) || !std::isfinite(sum.z)) luaL_argerror(L, arg, kNotFinite);
    return sum;
}

// A handle, or nil for id 0.
int PushHandleOrNil(lua_State* L, std::uint32_t id)
{
    // Id 0 means no entity, as when the Find loop matched nothing or SpawnPrefab produced none.
    // The count returned lets callers return this directly.
    if (id == 0)
        lua_pushnil(L);
    else
        PushEntityHandle(L, id);
    return 1;
}

// The ids are collected first: each push may run a finalizer that changes
// the entity list.
int PushHandleList(lua_State* L, const std::vector<std::uint32_t>& ids)
{
    // The table is sized for ids.size() array slots. Filling indices 1 to n makes it a proper Lua
    // sequence that # and ipairs read in full.
    lua_createtable(L, static_cast<int>(ids.size()), 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        PushEntityHandle(L, ids[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

// Returns the result count so that a Lua function can end with return PushBool(...).
int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
    return 1;
}

// ---- HUD looks ----

// The number on the stack's top, read for the argument at arg; `field`
// ("size: ", or "" for the argument itself) starts its errors.
float FiniteTop(lua_State* L, int arg, const char* field)
{
    // lua_tonumberx also accepts a numeric string, so "2" reads as 2; any other value leaves
    // isNumber at 0. The pushed message stays on the stack for luaL_argerror.
    int isNumber = 0;
    const lua_Number v = lua_tonumberx(L, -1, &isNumber);
    if (!isNumber) luaL_argerror(L, arg, lua_pushfstring(L, "%snumber expected", field));
    // The negated comparison also refuses NaN, for which every comparison is false. FLT_MAX
    // refuses doubles that would become infinity as a float.
    if (!(std::fabs(v) <= FLT_MAX)) luaL_argerror(L, arg, lua_pushfstring(L, "%s%s", field, kNotFinite));
    return static_cast<float>(v);
}

// The colour {r, g, b[, a]} on the stack's top, each 0 to 1 as SetColor
// takes them (clamped), alpha 1 when left out.
HudColor HudColorAt(lua_State* L, int arg, const char* field)
{
    constexpr int kChannels = 4;
    // luaL_argerror does not return, so the reads after refuse() are never reached with a bad
    // table.
    const auto refuse = [&] { luaL_argerror(L, arg, lua_pushfstring(L, "%s{r, g, b[, a]} expected", field)); };
    if (!lua_istable(L, -1)) refuse();
    float channels[kChannels] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < kChannels; ++i) {
        // lua_geti always pushes a value, nil included, so each pass pops one. Red, green and blue
        // (i from 0 to 2) are required; only alpha may be missing and keep 1.
        const bool given = lua_geti(L, -1, i + 1) != LUA_TNIL;
        if (!given && i < kChannels - 1) refuse();
        if (given) channels[i] = glm::clamp(FiniteTop(L, arg, field), 0.0f, 1.0f);
        lua_pop(L, 1);
    }
    // Each clamped channel is scaled to 0 to 255 and rounded: 0.5 gives 127.5 and then 128, and 1
    // gives 255.
    const auto byte = [](float c) { return static_cast<std::uint8_t>(std::lround(c * 255.0f)); };
    return {byte(channels[0]), byte(channels[1]), byte(channels[2]), byte(channels[3])};
}

// The label alignment named on the stack's top.
HudAlign AlignAt(lua_State* L, int arg)
{
    // A value that is not a string, a number included, reads as the empty name and is refused.
    // "right" is tested last, so falling through means it matched.
    const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    if (std::strcmp(name, "left") == 0) return HudAlign::Left;
    if (std::strcmp(name, "center") == 0) return HudAlign::Center;
    if (std::strcmp(name, "right") != 0) luaL_argerror(L, arg, "align: \"left\", \"center\" or \"right\" expected");
    return HudAlign::Right;
}

// A function-local static: one generator shared by every script, made on first use and living
// until the program ends.
RuntimeRandom& ScriptRandom()
{
    // Never seeded: every run of the program gives the same sequence.
    static RuntimeRandom random;
    return random;
}

} // namespace

// ---- Shared argument checks ---------------------------------------------

// Setters take finite floats only: an infinity or NaN would enter the level
// as a number its text cannot hold (a typed 1e39 overflows a float).
float CheckFiniteFloat(lua_State* L, int arg)
{
    // Example: 1e39 passes luaL_checknumber as a double but exceeds FLT_MAX, so it is refused. A
    // NaN fails the negated comparison and is refused too.
    const lua_Number value = luaL_checknumber(L, arg);
    if (!(std::fabs(value) <= FLT_MAX)) luaL_argerror(L, arg, kNotFinite);
    return static_cast<float>(value);
}

// Reads the three arguments from first to first + 2; an error names the one that failed.
// Infinities are not refused here.
glm::vec3 CheckVec3(lua_State* L, int first)
{
    return {CheckFloat(L, first), CheckFloat(L, first + 1), CheckFloat(L, first + 2)};
}

glm::vec3 CheckFiniteVec3(lua_State* L, int first)
{
    return {CheckFiniteFloat(L, first), CheckFiniteFloat(L, first + 1), CheckFiniteFloat(L, first + 2)};
}

// Three separate results, so Lua receives x, y, z as `local x, y, z = ...` rather than as a table.
int PushVec3(lua_State* L, const glm::vec3& v)
{
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    lua_pushnumber(L, v.z);
    return 3;
}

// ---- The Qel table ------------------------------------------------------

int F_Log(lua_State* L)
{
    ConsoleLog(kConsoleInfo, JoinLogArgs(L));
    return 0;
}

int F_Warn(lua_State* L)
{
    // Called only for its error when no game is running; its result is not needed.
    Host(L);
    ConsoleLog(kConsoleWarning, JoinLogArgs(L));
    return 0;
}

int F_Find(lua_State* L)
{
    CheckScriptTime(L);
    const std::string name = CheckString(L, 1);
    const World& world = LiveWorld(L);
    std::uint32_t id = 0;
    // The HasEntityNamed test skips the scan when the name is absent. Otherwise the first entity
    // with that name in list order wins.
    if (world.HasEntityNamed(name)) {
        for (const Entity& e : world.entities)
            if (e.name == name) {
                id = e.id;
                break;
            }
    }
    return PushHandleOrNil(L, id);
}

int F_FindAll(lua_State* L)
{
    CheckScriptTime(L);
    const std::string prefix = OptString(L, 1, "");
    std::vector<std::uint32_t> ids;
    // compare(0, n, prefix) == 0 is a prefix test. The default empty prefix matches every entity.
    for (const Entity& e : LiveWorld(L).entities)
        if (e.name.compare(0, prefix.size(), prefix) == 0) ids.push_back(e.id);
    return PushHandleList(L, ids);
}

int F_FindWithScript(lua_State* L)
{
    CheckScriptTime(L);
    const std::string name = CheckString(L, 1);
    const World& world = LiveWorld(L);
    std::vector<std::uint32_t> ids;
    // Kinds().scripted holds indices into world.entities. A script matches by its full path or by
    // its file stem, so "door" matches "scripts/door.lua"; u8path keeps UTF-8 names intact.
    for (const std::size_t i : Host(L).Kinds().scripted) {
        const Entity& e = world.entities[i];
        if (e.script == name || std::filesystem::u8path(e.script).stem().u8string() == name) ids.push_back(e.id);
    }
    return PushHandleList(L, ids);
}

int F_Spawn(lua_State* L)
{
    CheckScriptTime(L);
    const std::string path = CheckString(L, 1);
    // Each coordinate is optional and defaults to 0, but a given one must be finite.
    const glm::vec3 position(OptFiniteFloat(L, 2, 0.0f), OptFiniteFloat(L, 3, 0.0f), OptFiniteFloat(L, 4, 0.0f));
    // A false result means the touch chain reached kMaxChainSpawns; the error stops this call
    // before any spawn.
    if (!Host(L).TouchChainMaySpawn())
        luaL_error(L,
                   "objects spawned in touch calls spawned %d more in their own touch calls: this chain of "
                   "touches is stopped and its scripts paused",
                   static_cast<int>(kMaxChainSpawns));
    // An id of 0 from SpawnPrefab comes back to the script as nil.
    return PushHandleOrNil(L, Host(L).SpawnPrefab(path, position));
}

int F_GetPlayerPosition(lua_State* L)
{
    return PushVec3(L, Play(L).feet);
}

int F_SetPlayerPosition(lua_State* L)
{
    const glm::vec3 feet = CheckFiniteVec3(L, 1);
    Play(L).feet = feet;
    return 0;
}

int F_LaunchPlayer(lua_State* L)
{
    const float upSpeed = CheckFiniteFloat(L, 1);
    Play(L).Launch(upSpeed);
    return 0;
}

int F_Respawn(lua_State* L)
{
    Play(L).Respawn();
    return 0;
}

int F_SetCheckpoint(lua_State* L)
{
    const glm::vec3 checkpoint = CheckFiniteVec3(L, 1);
    Play(L).checkpoint = checkpoint;
    return 0;
}

int F_SetWalkSpeed(lua_State* L)
{
    const float speed = CheckFiniteFloat(L, 1);
    // Changes the running world's settings, not the player state held by the play runtime.
    RunningWorld(L).settings.walkSpeed = speed;
    return 0;
}

int F_SetJumpHeight(lua_State* L)
{
    const float height = CheckFiniteFloat(L, 1);
    RunningWorld(L).settings.jumpHeight = height;
    return 0;
}

int F_GroundHeight(lua_State* L)
{
    const float x = CheckFloat(L, 1);
    const float z = CheckFloat(L, 2);
    const World& world = LiveWorld(L);
    // Terrain entities are taken from the host's kind lists. Where no terrain lies under (x, z),
    // the height reported is 0.
    const HeightQuery ground = world.TerrainHeightAt(x, z, Host(L).Kinds().terrains);
    lua_pushnumber(L, ground.found ? ground.height : 0.0f);
    return 1;
}

int F_Time(lua_State* L)
{
    lua_pushnumber(L, Host(L).Session().clock.time);
    return 1;
}

int F_Random(lua_State* L)
{
    Host(L);
    // The generator is read before the arguments are looked at.
    const double r = static_cast<double>(ScriptRandom().Next()) / RuntimeRandom::kMax;
    // A single argument is ignored and the plain fraction is returned. When a > b the range maps
    // in reverse.
    if (lua_gettop(L) >= 2) {
        const double a = luaL_checknumber(L, 1);
        const double b = luaL_checknumber(L, 2);
        lua_pushnumber(L, a + (b - a) * r);
    } else {
        lua_pushnumber(L, r);
    }
    return 1;
}

int F_ShowMessage(lua_State* L)
{
    constexpr float kDefaultMessageSeconds = 2.5f;
    const std::string text = CheckString(L, 1);
    // An absent or nil duration uses 2.5 seconds; it is not checked for finiteness.
    const float seconds = OptFloat(L, 2, kDefaultMessageSeconds);
    Play(L).ShowMessage(text, seconds);
    return 0;
}

int F_SetHUD(lua_State* L)
{
    const std::string id = CheckString(L, 1);
    std::string text;
    if (!lua_isnoneornil(L, 2)) {
        std::size_t length = 0;
        // luaL_tolstring converts any value as tostring does, __tostring included, and pushes the
        // result. The result is popped once it is copied; nil or no argument gives empty text.
        const char* printable = luaL_tolstring(L, 2, &length);
        text.assign(printable, length);
        lua_pop(L, 1);
    }
    Play(L).SetHud(id, text);
    return 0;
}

int F_Win(lua_State* L)
{
    // The text is optional; an absent or nil one is passed as empty.
    const std::string text = OptString(L, 1, "");
    Play(L).Win(text);
    return 0;
}

int F_Lose(lua_State* L)
{
    const std::string text = OptString(L, 1, "");
    Play(L).Lose(text);
    return 0;
}

int F_IsGameOver(lua_State* L)
{
    const PlayRuntime& play = Play(L);
    // True after either Win or Lose.
    return PushBool(L, play.won || play.lost);
}

int F_IsPlayerInWater(lua_State* L)
{
    return PushBool(L, Play(L).inWater);
}

int F_PlayMusic(lua_State* L)
{
    constexpr float kDefaultMusicVolume = 0.6f;
    const std::string path = CheckString(L, 1);
    const float volume = OptFloat(L, 2, kDefaultMusicVolume);
    // lua_toboolean is false only for nil and false, so looping stops only when false is passed
    // explicitly.
    const bool loop = lua_isnoneornil(L, 3) || lua_toboolean(L, 3) != 0;
    // The host check follows the argument reads, so argument errors are reported even when no game
    // is running.
    Host(L);
    const EngineWorkScope engine(L);
    Audio::PlayMusic(path, volume, loop);
    return 0;
}

int F_StopMusic(lua_State* L)
{
    Host(L);
    Audio::StopMusic();
    return 0;
}

int F_SetMusicVolume(lua_State* L)
{
    const float volume = CheckFloat(L, 1);
    Host(L);
    Audio::SetMusicVolume(volume);
    return 0;
}

int F_LoadLevel(lua_State* L)
{
    CheckScriptTime(L);
    std::string path = CheckString(L, 1);
    Host(L).RequestLevel(std::move(path));
    return 0;
}

int F_CurrentLevel(lua_State* L)
{
    const std::string name = Host(L).LevelName();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int F_CountCollectibles(lua_State* L)
{
    const World& world = LiveWorld(L);
    lua_Integer count = 0;
    // Counts only collectibles that are still visible, not yet collected, and whose behaviour is
    // marked collectible.
    for (const std::size_t i : Host(L).Kinds().collectibles) {
        const Entity& e = world.entities[i];
        if (e.visible && !e.collected && e.behaviour && e.behaviour->collectible) ++count;
    }
    lua_pushinteger(L, count);
    return 1;
}

int F_KeyDown(lua_State* L)
{
    const std::string name = CheckString(L, 1);
    Host(L);
    return PushBool(L, Input::KeyDown(KeyCodeFromName(name)));
}

int F_KeyPressed(lua_State* L)
{
    const std::string name = CheckString(L, 1);
    Host(L);
    return PushBool(L, Input::KeyPressed(KeyCodeFromName(name)));
}

int F_MouseClicked(lua_State* L)
{
    Host(L);
    // Button 0 is the left button.
    return PushBool(L, Input::MousePressed(0));
}

int F_MousePosition(lua_State* L)
{
    const HudArea& area = Play(L).hudArea;
    // A captured cursor aims where the crosshair is.
    const glm::vec2 p =
        Input::IsMouseCaptured() ? HudSizeInUnits(area) / 2.0f : ToHudUnits(area, Input::MousePosition());
    lua_pushnumber(L, p.x);
    lua_pushnumber(L, p.y);
    return 2;
}

int F_MouseDown(lua_State* L)
{
    // Lua's 1 left, 2 right, 3 middle are GLFW's buttons 0, 1 and 2.
    constexpr lua_Integer kLuaButtons = 3;
    const lua_Integer button = luaL_checkinteger(L, 1);
    const PlayRuntime& play = Play(L);
    const bool reachable = Input::IsMouseCaptured() || play.hudArea.reachable;
    // Out-of-range buttons give false, not an error. Because && short-circuits, the array index
    // button - 1 is taken only after the range check.
    const bool down = button >= 1 && button <= kLuaButtons && reachable &&
                      Input::Frame().buttons[static_cast<std::size_t>(button - 1)];
    return PushBool(L, down);
}

int F_SetCursorFree(lua_State* L)
{
    // luaL_checkany demands an argument, even nil; any true value frees the cursor. Returning
    // early when the state is unchanged leaves mouse capture untouched.
    luaL_checkany(L, 1);
    const bool free = lua_toboolean(L, 1) != 0;
    PlayRuntime& play = Play(L);
    if (free == play.cursorFree) return 0;
    play.cursorFree = free;
    // Taken back, the mouse turns the view again as before it was freed.
    Input::SetMouseCaptured(!free && !Input::IsVirtualInputActive());
    return 0;
}

int F_Button(lua_State* L)
{
    const std::string id = CheckString(L, 1);
    // Like Label, the text passes through CappedText before it reaches the HUD.
    const std::string text = CappedText(CheckString(L, 2));
    const HudBox box{CheckFloat(L, 3), CheckFloat(L, 4), CheckFloat(L, 5), CheckFloat(L, 6)};
    return PushBool(L, Play(L).buttons.Button(id, text, box));
}

int F_HudSize(lua_State* L)
{
    const glm::vec2 size = HudSizeInUnits(Play(L).hudArea);
    lua_pushnumber(L, size.x);
    lua_pushnumber(L, size.y);
    return 2;
}

int F_Label(lua_State* L)
{
    constexpr int kOptionsArg = 5;
    // Beyond these a label is a speck or covers any screen.
    constexpr float kMinLabelSize = 1.0f;
    constexpr float kMaxLabelSize = 1000.0f;
    const std::string id = CheckString(L, 1);
    const std::string text = CappedText(CheckString(L, 2));
    const glm::vec2 at{CheckFiniteFloat(L, 3), CheckFiniteFloat(L, 4)};
    HudLabelStyle style;
    // The options table is optional. lua_getfield always pushes, so each field is popped whether
    // or not it was set.
    if (!lua_isnoneornil(L, kOptionsArg)) {
        luaL_checktype(L, kOptionsArg, LUA_TTABLE);
        if (lua_getfield(L, kOptionsArg, "size") != LUA_TNIL)
            style.size = glm::clamp(FiniteTop(L, kOptionsArg, "size: "), kMinLabelSize, kMaxLabelSize);
        lua_pop(L, 1);
        if (lua_getfield(L, kOptionsArg, "color") != LUA_TNIL) style.color = HudColorAt(L, kOptionsArg, "color: ");
        lua_pop(L, 1);
        if (lua_getfield(L, kOptionsArg, "align") != LUA_TNIL) style.align = AlignAt(L, kOptionsArg);
        lua_pop(L, 1);
    }
    Play(L).marks.Label(id, text, at, style);
    return 0;
}

int F_Bar(lua_State* L)
{
    constexpr int kColorArg = 7;
    const std::string id = CheckString(L, 1);
    const HudBox box{CheckFiniteFloat(L, 2), CheckFiniteFloat(L, 3), CheckFiniteFloat(L, 4), CheckFiniteFloat(L, 5)};
    // The fraction must be finite but is passed on unclamped.
    const float fraction = CheckFiniteFloat(L, 6);
    HudColor color = kDefaultBarColor;
    if (!lua_isnoneornil(L, kColorArg)) {
        // HudColorAt reads the stack top, so the argument is copied there first and popped
        // afterwards.
        lua_pushvalue(L, kColorArg);
        color = HudColorAt(L, kColorArg, "");
        lua_pop(L, 1);
    }
    Play(L).marks.Bar(id, box, fraction, color);
    return 0;
}

// ---- Entity methods -----------------------------------------------------

int E_GetPosition(lua_State* L)
{
    return PushVec3(L, CheckEntity(L, 1)->position);
}

int E_SetPosition(lua_State* L)
{
    Entity* e = CheckEntity(L, 1);
    const glm::vec3 position = CheckFiniteVec3(L, 2);
    e->position = position;
    e->basePosition = position;  // a bobbing object bobs around its new place
    return 0;
}

int E_Move(lua_State* L)
{
    Entity* e = CheckEntity(L, 1);
    const glm::vec3 delta = CheckFiniteVec3(L, 2);
    // The sum is checked before anything is assigned, so a refused move leaves the entity where it
    // was.
    e->position = FiniteSum(L, 2, e->position, delta);
    e->basePosition += delta;
    return 0;
}

int E_GetRotation(lua_State* L)
{
    return PushVec3(L, CheckEntity(L, 1)->rotation);
}

int E_SetRotation(lua_State* L)
{
    // The argument is read before the lookup, so the entity pointer is used at once.
    const glm::vec3 rotation = CheckFiniteVec3(L, 2);
    CheckEntity(L, 1)->rotation = rotation;
    return 0;
}

int E_Rotate(lua_State* L)
{
    constexpr float kFullTurn = 360.0f;
    Entity* e = CheckEntity(L, 1);
    const glm::vec3 delta = CheckFiniteVec3(L, 2);
    // fmod keeps each angle within (-360, 360) with the sign of the sum: 350 + 20 gives 10, and
    // -10 - 360 gives -10.
    for (int a = 0; a < 3; ++a) e->rotation[a] = std::fmod(e->rotation[a] + delta[a], kFullTurn);
    return 0;
}

int E_GetScale(lua_State* L)
{
    return PushVec3(L, CheckEntity(L, 1)->scale);
}

int E_SetScale(lua_State* L)
{
    constexpr int kUniformArgs = 2;  // the handle and one number
    Entity* e = CheckEntity(L, 1);
    // Exactly two arguments mean uniform scale, so SetScale(2) gives (2, 2, 2); any other count
    // requires three numbers.
    if (lua_gettop(L) == kUniformArgs)
        e->scale = glm::vec3(CheckFiniteFloat(L, 2));
    else
        e->scale = CheckFiniteVec3(L, 2);
    return 0;
}

int E_GetName(lua_State* L)
{
    // The name is copied before pushing, so the entity pointer is not held across the allocation.
    const std::string name = CheckEntity(L, 1)->name;
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int E_SetName(lua_State* L)
{
    std::string name = CheckString(L, 2);  // may allocate: before the lookup
    Entity* e = CheckEntity(L, 1);
    // The rename goes through the world rather than assigning e->name directly.
    RunningWorld(L).RenameEntity(*e, std::move(name));
    return 0;
}

int E_IsVisible(lua_State* L)
{
    return PushBool(L, CheckEntity(L, 1)->visible);
}

int E_SetVisible(lua_State* L)
{
    // An absent or nil argument reads as false and hides the entity.
    const bool visible = lua_toboolean(L, 2) != 0;
    CheckEntity(L, 1)->visible = visible;
    return 0;
}

int E_GetColor(lua_State* L)
{
    const Entity* e = CheckEntity(L, 1);
    // A mesh's colour is preferred over a light's; an entity with neither reports white.
    if (e->mesh) return PushVec3(L, e->mesh->color);
    if (e->light) return PushVec3(L, e->light->color);
    return PushVec3(L, glm::vec3(1.0f));
}

int E_SetColor(lua_State* L)
{
    Entity* e = CheckEntity(L, 1);
    const glm::vec3 color = CheckFiniteVec3(L, 2);
    // An entity with both a mesh and a light gets the colour on both; one with neither is left as
    // it is, with no error.
    if (e->mesh) e->mesh->color = color;
    if (e->light) e->light->color = color;
    return 0;
}

int E_SetGlow(lua_State* L)
{
    Entity* e = CheckEntity(L, 1);
    // Without a mesh the glow argument is never read, so even a bad value raises nothing.
    if (e->mesh) e->mesh->emissive = CheckFiniteFloat(L, 2);
    return 0;
}

int E_SetSolid(lua_State* L)
{
    Entity* e = CheckEntity(L, 1);
    if (e->mesh) e->mesh->solid = lua_toboolean(L, 2) != 0;
    return 0;
}

int E_SetLight(lua_State* L)
{
    constexpr int kWithRange = 3;  // the handle, the intensity and the range
    Entity* e = CheckEntity(L, 1);
    if (!e->light) return 0;
    // Both read before either is set: a refused range changes nothing.
    const float intensity = CheckFiniteFloat(L, 2);
    // Given only the intensity, the light keeps its current range.
    const float range = lua_gettop(L) >= kWithRange ? CheckFiniteFloat(L, 3) : e->light->range;
    e->light->intensity = intensity;
    e->light->range = range;
    return 0;
}

// Sends n particles at the emitter's next step, beyond its rate; an object
// without a particles block ignores it.
int E_Emit(lua_State* L)
{
    Entity* e = CheckEntity(L, 1);
    // The count is checked before the particles test, so a bad count is refused even on an object
    // without particles.
    const float count = CheckFiniteFloat(L, 2);
    if (!e->particles) return 0;
    // An object spawned this frame gets its particles before its first step.
    if (!e->particleSystem) e->particleSystem = std::make_shared<ParticleSystem>(e->id);
    // The count is clamped to between 0 and kMaxParticlesPerEmitter, then truncated: 2.7 sends 2,
    // and -5 sends none.
    e->particleSystem->Emit(static_cast<int>(std::clamp(count, 0.0f, static_cast<float>(kMaxParticlesPerEmitter))));
    return 0;
}

int E_SetEmitting(lua_State* L)
{
    Entity* e = CheckEntity(L, 1);
    if (e->particles) e->particles->emitting = lua_toboolean(L, 2) != 0;
    return 0;
}

int E_Destroy(lua_State* L)
{
    // Takes the id and only queues the destruction. LiveWorld removes queued entities before the
    // next look through the entity list.
    const std::uint32_t id = CheckLevelEntityId(L, 1);
    Host(L).QueueDestroy(id);
    return 0;
}

int E_IsValid(lua_State* L)
{
    // Reports a dead or foreign handle as false rather than raising an error.
    return PushBool(L, IsLiveHandle(L, 1));
}

int E_DistanceToPlayer(lua_State* L)
{
    constexpr float kBodyCentreHeight = 0.9f;
    const glm::vec3 position = CheckEntity(L, 1)->position;
    // Measured to a point 0.9 above the player's feet, the centre of the body, not to the feet.
    const glm::vec3 body = Play(L).feet + glm::vec3(0.0f, kBodyCentreHeight, 0.0f);
    lua_pushnumber(L, glm::distance(position, body));
    return 1;
}

int E_DistanceTo(lua_State* L)
{
    const glm::vec3 a = CheckEntity(L, 1)->position;
    const glm::vec3 b = CheckEntity(L, 2)->position;
    lua_pushnumber(L, glm::distance(a, b));
    return 1;
}

int E_GetScript(lua_State* L)
{
    const std::uint32_t id = CheckLevelEntityId(L, 1);
    // When PushInstance pushes nothing, the script receives nil.
    if (!Host(L).PushInstance(id)) lua_pushnil(L);
    return 1;
}

int E_GetId(lua_State* L)
{
    // Reads only the id, without the entity lookup that CheckEntity does.
    lua_pushinteger(L, static_cast<lua_Integer>(CheckEntityId(L, 1)));
    return 1;
}

// ---- Registration tables ------------------------------------------------

const luaL_Reg qelFuncs[] = {
    {"Log", F_Log},
    {"Warn", F_Warn},
    {"Find", F_Find},
    {"FindAll", F_FindAll},
    {"FindWithScript", F_FindWithScript},
    {"Spawn", F_Spawn},
    {"GetPlayerPosition", F_GetPlayerPosition},
    {"SetPlayerPosition", F_SetPlayerPosition},
    {"LaunchPlayer", F_LaunchPlayer},
    {"Respawn", F_Respawn},
    {"SetCheckpoint", F_SetCheckpoint},
    {"SetWalkSpeed", F_SetWalkSpeed},
    {"SetJumpHeight", F_SetJumpHeight},
    {"GroundHeight", F_GroundHeight},
    {"Time", F_Time},
    {"Random", F_Random},
    {"ShowMessage", F_ShowMessage},
    {"SetHUD", F_SetHUD},
    {"Win", F_Win},
    {"Lose", F_Lose},
    {"IsGameOver", F_IsGameOver},
    {"IsPlayerInWater", F_IsPlayerInWater},
    {"PlaySound", F_PlaySound},
    {"PlaySoundAt", F_PlaySoundAt},
    {"PlayMusic", F_PlayMusic},
    {"StopMusic", F_StopMusic},
    {"SetMusicVolume", F_SetMusicVolume},
    {"SetVolume", F_SetVolume},
    {"LoadLevel", F_LoadLevel},
    {"CurrentLevel", F_CurrentLevel},
    {"CountCollectibles", F_CountCollectibles},
    {"KeyDown", F_KeyDown},
    {"KeyPressed", F_KeyPressed},
    {"MouseClicked", F_MouseClicked},
    {"SaveData", F_SaveData},
    {"LoadData", F_LoadData},
    {"DeleteData", F_DeleteData},
    {"GamepadDown", F_GamepadDown},
    {"GamepadAxis", F_GamepadAxis},
    {"After", F_After},
    {"Every", F_Every},
    {"LevelTime", F_LevelTime},
    {"Raycast", F_Raycast},
    {"MousePosition", F_MousePosition},
    {"MouseDown", F_MouseDown},
    {"SetCursorFree", F_SetCursorFree},
    {"Button", F_Button},
    {"HudSize", F_HudSize},
    {"Label", F_Label},
    {"Bar", F_Bar},
    {"GetLookDirection", F_GetLookDirection},
    {"GetCamera", F_GetCamera},
    {"SetCamera", F_SetCamera},
    {"ReleaseCamera", F_ReleaseCamera},
    {"MoveCameraTo", F_MoveCameraTo},
    {"SetFieldOfView", F_SetFieldOfView},
    {"ShakeCamera", F_ShakeCamera},
    {"SetCameraMode", F_SetCameraMode},
    {nullptr, nullptr},
};

// The methods an entity handle offers. The list ends with the {nullptr, nullptr} entry that
// luaL_Reg arrays need.
const luaL_Reg entityMethods[] = {
    {"GetPosition", E_GetPosition},
    {"SetPosition", E_SetPosition},
    {"Move", E_Move},
    {"GetRotation", E_GetRotation},
    {"SetRotation", E_SetRotation},
    {"Rotate", E_Rotate},
    {"GetScale", E_GetScale},
    {"SetScale", E_SetScale},
    {"GetName", E_GetName},
    {"SetName", E_SetName},
    {"IsVisible", E_IsVisible},
    {"SetVisible", E_SetVisible},
    {"GetColor", E_GetColor},
    {"SetColor", E_SetColor},
    {"SetGlow", E_SetGlow},
    {"SetSolid", E_SetSolid},
    {"SetLight", E_SetLight},
    {"Emit", E_Emit},
    {"SetEmitting", E_SetEmitting},
    {"Destroy", E_Destroy},
    {"IsValid", E_IsValid},
    {"DistanceToPlayer", E_DistanceToPlayer},
    {"DistanceTo", E_DistanceTo},
    {"GetScript", E_GetScript},
    {"GetId", E_GetId},
    {"MoveTo", E_MoveTo},
    {"RotateTo", E_RotateTo},
    {"ScaleTo", E_ScaleTo},
    {"PlaySound", E_PlaySound},
    {nullptr, nullptr},
};

} // namespace qel
