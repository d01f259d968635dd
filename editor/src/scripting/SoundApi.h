// The sounds a played level's scripts control: the sound handle that
// Qel.PlaySound, Qel.PlaySoundAt and the object method PlaySound return,
// the sounds that follow their object, and Qel.SetVolume's groups. A
// handle holds the sound's number, never a pointer: once the sound ended,
// was stopped, or its play or level is over, its methods do nothing.
#pragma once

#include "services/Audio.h"

#include <cstdint>
#include <vector>

struct lua_State;

namespace qel {

class ScriptRuntime;

// ---- Types --------------------------------------------------------------

// A sound played at an object: it moves with it and ends with it.
struct ObjectSound
{
    SoundId sound = 0;
    std::uint32_t entity = 0;
};

// ---- Public functions ---------------------------------------------------

// The sound handle's metatable, on a new state.
void OpenSoundHandles(lua_State* L);

// Each frame: the object sounds move to their objects; those whose object
// is gone stop, and ended ones are forgotten.
void FollowObjects(ScriptRuntime& host);
// The level's objects are gone (a level change or Stop): their sounds end.
void StopObjectSounds(ScriptRuntime& host);

// The Lua API: Qel.PlaySound, Qel.PlaySoundAt, Qel.SetVolume and the
// entity method PlaySound.
int F_PlaySound(lua_State* L);
int F_PlaySoundAt(lua_State* L);
int F_SetVolume(lua_State* L);
int E_PlaySound(lua_State* L);

} // namespace qel
