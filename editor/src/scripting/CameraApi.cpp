// The camera calls of the Qel table. Arguments are read first, so a
// refused call changes nothing; then the running game's play runtime, or
// "no game is running".
#include "scripting/CameraApi.h"

#include "gameplay/PlayRuntime.h"
#include "scripting/ScriptApi.h"
#include "scripting/ScriptRuntime.h"
#include "scripting/ScriptTimers.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

PlayRuntime& CameraPlay(lua_State* L)
{
    if (g_Rt == nullptr || g_Rt->world == nullptr || g_Rt->play == nullptr) luaL_error(L, "no game is running");
    return *g_Rt->play;
}

// The position at first and the target after it.
CameraPose CheckPose(lua_State* L, int first)
{
    constexpr int kTargetOffset = 3;
    return {CheckFiniteVec3(L, first), CheckFiniteVec3(L, first + kTargetOffset)};
}

// A finite number at arg; below 0 taken as 0.
float CheckNonNegative(lua_State* L, int arg) { return std::max(CheckFiniteFloat(L, arg), 0.0f); }

}  // namespace

int F_GetLookDirection(lua_State* L) { return PushVec3(L, CameraPlay(L).camera.Forward()); }

int F_GetCamera(lua_State* L) { return PushVec3(L, CameraPlay(L).view.View().position); }

int F_SetCamera(lua_State* L)
{
    const CameraPose pose = CheckPose(L, 1);
    CameraPlay(L).view.Hold(pose);
    return 0;
}

int F_ReleaseCamera(lua_State* L)
{
    CameraPlay(L).view.Release();
    return 0;
}

int F_MoveCameraTo(lua_State* L)
{
    constexpr int kSecondsArg = 7;
    const CameraPose pose = CheckPose(L, 1);
    const float seconds = CheckNonNegative(L, kSecondsArg);
    const Easing easing = CheckEasing(L, kSecondsArg + 1);
    CameraPlay(L).view.MoveTo(pose, seconds, [easing](double u) { return Ease(easing, u); });
    return 0;
}

int F_SetFieldOfView(lua_State* L)
{
    const float degrees = CheckFiniteFloat(L, 1);
    CameraPlay(L).view.SetFieldOfView(degrees);
    return 0;
}

int F_ShakeCamera(lua_State* L)
{
    const float strength = CheckNonNegative(L, 1);
    const float seconds = CheckNonNegative(L, 2);
    CameraPlay(L).view.Shake(strength, seconds);
    return 0;
}

int F_SetCameraMode(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    CameraMode mode = CameraMode::First;
    if (std::strcmp(name, "third") == 0) mode = CameraMode::Third;
    else if (std::strcmp(name, "first") != 0)
        luaL_argerror(L, 1, lua_pushfstring(L, "unknown camera mode '%s' (first, third)", name));
    CameraPlay(L).view.SetMode(mode);
    return 0;
}

}  // namespace qel
