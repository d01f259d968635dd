// The sound handle and its methods, the calls that play a game's sounds
// and set its volume groups, and the object sounds' following step.
#include "scripting/SoundApi.h"

#include "scripting/EntityHandle.h"
#include "scripting/HandleMetatable.h"
#include "scripting/LuaSandbox.h"
#include "scripting/ScriptApi.h"
#include "scripting/ScriptRuntime.h"
#include "world/World.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace qel {

namespace {

constexpr const char* kSoundMetatable = "QelSound";

struct SoundHandle
{
    lua_Integer id;  // 0: nothing played
};

// The running host, or Lua's error.
ScriptRuntime& SoundHost(lua_State* L)
{
    if (g_Rt == nullptr || g_Rt->world == nullptr) luaL_error(L, "no game is running");
    return *g_Rt;
}

SoundId CheckSound(lua_State* L)
{
    return static_cast<SoundId>(static_cast<SoundHandle*>(luaL_checkudata(L, 1, kSoundMetatable))->id);
}

void PushSoundHandle(lua_State* L, SoundId id)
{
    auto* handle = static_cast<SoundHandle*>(lua_newuserdatauv(L, sizeof(SoundHandle), 0));
    luaL_setmetatable(L, kSoundMetatable);
    handle->id = static_cast<lua_Integer>(id);
}

// The options table at arg ({loop = true}); none or nil plays once.
bool CheckLoopOption(lua_State* L, int arg)
{
    if (lua_isnoneornil(L, arg)) return false;
    luaL_checktype(L, arg, LUA_TTABLE);
    lua_getfield(L, arg, "loop");
    const bool loop = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return loop;
}

std::string CheckName(lua_State* L, int arg)
{
    std::size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    return std::string(text, length);
}

// What every play call takes: a name, then volume and pitch (1 when not
// given) and the options table.
struct PlayArgs
{
    std::string name;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
};

PlayArgs CheckPlayArgs(lua_State* L, int nameArg, int volumeArg)
{
    PlayArgs args;
    args.name = CheckName(L, nameArg);
    args.volume = static_cast<float>(luaL_optnumber(L, volumeArg, 1.0));
    args.pitch = static_cast<float>(luaL_optnumber(L, volumeArg + 1, 1.0));
    args.loop = CheckLoopOption(L, volumeArg + 2);
    return args;
}

// Starts the sound (at position, when given) as engine work, since a file
// may be decoded, and pushes its handle.
SoundId PushPlayed(lua_State* L, const PlayArgs& args, const glm::vec3* position)
{
    SoundHost(L);
    SoundId id = 0;
    {
        const EngineWorkScope engine(L);
        id = position != nullptr ? Audio::PlaySoundAt(args.name, *position, args.volume, args.pitch, args.loop)
                                 : Audio::PlaySound(args.name, args.volume, args.pitch, args.loop);
    }
    PushSoundHandle(L, id);
    return id;
}

int S_Stop(lua_State* L)
{
    Audio::StopSound(CheckSound(L));
    return 0;
}

int S_IsPlaying(lua_State* L)
{
    lua_pushboolean(L, Audio::IsPlaying(CheckSound(L)) ? 1 : 0);
    return 1;
}

int S_SetVolume(lua_State* L)
{
    const SoundId id = CheckSound(L);
    Audio::SetSoundVolume(id, static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int S_SetPitch(lua_State* L)
{
    const SoundId id = CheckSound(L);
    Audio::SetSoundPitch(id, static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

int S_ToString(lua_State* L)
{
    luaL_checkudata(L, 1, kSoundMetatable);
    lua_pushliteral(L, "Sound");
    return 1;
}

} // namespace

// ---- Object sounds ------------------------------------------------------

void OpenSoundHandles(lua_State* L)
{
    static const luaL_Reg kSoundMethods[] = {{"Stop", S_Stop},
                                             {"IsPlaying", S_IsPlaying},
                                             {"SetVolume", S_SetVolume},
                                             {"SetPitch", S_SetPitch},
                                             {nullptr, nullptr}};
    static const luaL_Reg kSoundMetamethods[] = {{"__tostring", S_ToString}, {nullptr, nullptr}};
    RegisterHandleMetatable(L, kSoundMetatable, kSoundMethods, kSoundMetamethods);
}

void FollowObjects(ScriptRuntime& host)
{
    auto& sounds = host.ObjectSounds();
    const auto ended = std::remove_if(sounds.begin(), sounds.end(), [&host](const ObjectSound& s) {
        if (!Audio::IsPlaying(s.sound)) return true;
        // A look, not an edit: the object is not marked changed.
        const Entity* entity = host.world != nullptr ? host.world->FindEntity(s.entity) : nullptr;
        if (entity == nullptr) {
            Audio::StopSound(s.sound);
            return true;
        }
        Audio::SetSoundPosition(s.sound, entity->position);
        return false;
    });
    sounds.erase(ended, sounds.end());
}

void StopObjectSounds(ScriptRuntime& host)
{
    for (const ObjectSound& s : host.ObjectSounds()) Audio::StopSound(s.sound);
    host.ObjectSounds().clear();
}

// ---- Lua API ------------------------------------------------------------

int F_PlaySound(lua_State* L)
{
    PushPlayed(L, CheckPlayArgs(L, 1, 2), nullptr);
    return 1;
}

int F_PlaySoundAt(lua_State* L)
{
    const glm::vec3 position = CheckVec3(L, 2);
    PushPlayed(L, CheckPlayArgs(L, 1, 5), &position);
    return 1;
}

int E_PlaySound(lua_State* L)
{
    const std::uint32_t entity = CheckLevelEntityId(L, 1);
    const PlayArgs args = CheckPlayArgs(L, 2, 3);
    const glm::vec3 position = CheckEntity(L, 1)->position;
    // The handle first: it is what may fail for memory.
    const SoundId id = PushPlayed(L, args, &position);
    if (id != 0) g_Rt->ObjectSounds().push_back({id, entity});
    return 1;
}

int F_SetVolume(lua_State* L)
{
    const char* group = luaL_checkstring(L, 1);
    const float volume = CheckFiniteFloat(L, 2);
    SoundHost(L);
    if (std::strcmp(group, "music") == 0) Audio::SetGroupVolume(SoundGroup::Music, volume);
    else if (std::strcmp(group, "effects") == 0) Audio::SetGroupVolume(SoundGroup::Effects, volume);
    else luaL_argerror(L, 1, lua_pushfstring(L, "unknown volume group \"%s\" (music, effects)", group));
    return 0;
}

} // namespace qel
