// The camera calls of the Qel table: where the player looks, where the view
// stands, a view a script holds or moves for a cut-scene, the field of
// view, the shake and first or third person. Registered in ScriptApi.cpp's
// table; the view itself is the play runtime's (PlayCamera).
#pragma once

#include <lua.hpp>

namespace qel {

// Qel.GetLookDirection() -> the unit direction the player aims along.
int F_GetLookDirection(lua_State* L);
// Qel.GetCamera() -> the position the frame is drawn from.
int F_GetCamera(lua_State* L);
// Qel.SetCamera(x, y, z, targetX, targetY, targetZ): holds the view there
// until Qel.ReleaseCamera; the player still walks, the mouse turns nothing.
int F_SetCamera(lua_State* L);
int F_ReleaseCamera(lua_State* L);
// Qel.MoveCameraTo(x, y, z, tx, ty, tz, seconds [, easing]): as SetCamera,
// reached over the seconds with a tween's easing.
int F_MoveCameraTo(lua_State* L);
// Qel.SetFieldOfView(degrees), clamped to 20..120.
int F_SetFieldOfView(lua_State* L);
// Qel.ShakeCamera(strength, seconds): up to strength metres, fading out.
int F_ShakeCamera(lua_State* L);
// Qel.SetCameraMode("first" | "third").
int F_SetCameraMode(lua_State* L);

}  // namespace qel
