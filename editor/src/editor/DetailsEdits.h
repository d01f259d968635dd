// The level edits behind the Details and World Settings panels and the
// spline editor: script property overrides, the sky presets and water
// looks, the components Add Component makes, dropping to the ground and the
// water spline's points. Pure functions of a World or Entity, so the panels
// stay thin and these run without a GL context.
#pragma once

#include "world/World.h"

#include <glm/vec3.hpp>

#include <string>

namespace qel {

// ---- Finite values ---------------------------------------------------------

// Puts `before` back when any of the count values is not a finite number
// (a typed 1e39 overflows a float): such a value never enters a level,
// whose text could not hold it. Whether the new values were kept.
bool KeepFinite(float* values, const float* before, int count);
bool KeepFinite(double* values, const double* before, int count);
bool IsFinite(const glm::vec3& v);

// ---- Script properties -----------------------------------------------------

// Same type and every field of that type equal.
bool SameScriptValue(const ScriptProperty& a, const ScriptProperty& b);

// The object's value of a property: its override when one of the default's
// type exists, else the script's default.
ScriptProperty CurrentScriptValue(const Entity& entity, const std::string& name, const ScriptProperty& defaultValue);

// Stores an edited value: a value equal to the default removes the
// override, any other becomes it.
void SetScriptValue(Entity& entity, const std::string& name, const ScriptProperty& defaultValue,
                    const ScriptProperty& value);

// Gives the object another script (empty for none). Every override goes,
// so a new script never inherits a same-named value of the old one.
void SetEntityScript(Entity& entity, const std::string& path);

// ---- World settings presets ------------------------------------------------

enum class SkyPreset { Day, Sunset, Night };

// The preset's sky, horizon, ambient light and fog, and the rotation, colour
// and intensity of the first sun in the world's order, when there is one.
void ApplySkyPreset(World& world, SkyPreset preset);

// ---- Components ------------------------------------------------------------

// The water Add Component gives: a 12 x 8 m lake rectangle.
WaterComponent NewWaterComponent();

// The object becomes the level's only player start (id 0: none is left).
void MakePlayerStart(World& world, std::uint32_t id);

// The height that puts the object's bottom on the ground under it (a mesh
// by its box, anything else by its position); height 0 away from terrain.
float DropToGroundHeight(const World& world, const Entity& entity);

// ---- Particles -------------------------------------------------------------

enum class ParticleLook { Sparkle, Smoke, Fire, Dust };

// The settings of one of the ready-made particle looks.
ParticlesComponent ParticlePreset(ParticleLook look);

// ---- Water -----------------------------------------------------------------

enum class WaterLook { Calm, Stream, Ocean, Tropical };

void ApplyWaterLook(WaterComponent& water, WaterLook look);

// A lake keeps at least 3 points, a river at least 2.
int MinWaterPoints(int kind);
bool CanRemoveWaterPoint(const WaterComponent& water);

// Changes the kind; a lake or river with fewer than 3 points gets the
// rectangle of NewWaterComponent.
void SetWaterKind(WaterComponent& water, int kind);

// "+ Add point": the origin, 5 m on from a lone point, or the path's last
// segment repeated. Returns the new point's index.
int AddWaterPoint(WaterComponent& water);

// Inserts a local point after `after` (appended when it is not a point's
// index); returns the new index.
int InsertWaterPoint(WaterComponent& water, int after, const glm::vec3& point);

// Removes point i when the kind's minimum allows it.
bool RemoveWaterPoint(WaterComponent& water, int i);

// The local point for a ground hit in the viewport: a river point 0.15 m
// over the hit, a lake point at the object's level.
glm::vec3 LocalWaterPoint(const Entity& entity, const glm::vec3& hit);

// "Snap to ground": every river point 0.15 m over the ground under it. The
// ground here is the terrain before any water bed is dug into it.
void SnapRiverToGround(const World& world, Entity& entity);

// "Lake to ground": the lake 0.2 m over the lowest ground under its
// points; a lake without points stays where it is.
void LakeToGround(const World& world, Entity& entity);

} // namespace qel
