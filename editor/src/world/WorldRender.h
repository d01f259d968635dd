// The world draw pass (World::Render, World::FillEnvironment): the frame's
// lighting from the level, the sun's shadow pass, sky, terrain, meshes and
// models (those in view, copies of one mesh and material drawn together),
// grass, water and particles, the player's body, and the editor's markers,
// grid and selection outlines, all inside post-processing. Also an entity's
// local box (Entity::LocalBounds).
#pragma once

#include "services/PostFX.h"
#include "world/WorldSettings.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace qel {

// The player drawn as a capsule standing on feet.
struct PlayerBody
{
    glm::vec3 feet{0.0f};
    float radius = 0.0f;
    float height = 0.0f;
};

// What the caller of World::Render wants from one frame.
struct WorldRenderOptions
{
    // From the editor's viewport: with `playing` false this turns on the
    // fallback cube, the markers, the grid and the outlines, and the vignette off.
    bool editor = false;
    bool showGrid = false;  // ground grid and axes, while the editor's drawing is on
    // A game runs: collected entities are hidden (also from the shadow map).
    bool playing = false;
    std::uint32_t selectedId = 0;  // 0 selects nothing
    std::vector<glm::vec3> grassInteractors;  // points that push the grass aside
    // A view away from the player's eye shows his body.
    std::optional<PlayerBody> playerBody;
    int quality = 1;   // 0..2: shadow map size and multisampling
    bool shadows = true;
    bool postFX = true;
    float shadowDistance = 45.0f;  // metres; radius of the shadowed area
    // Meshes outside the view (casters outside the sun's) are skipped; off,
    // everything is drawn, for comparison.
    bool culling = true;
};

// Side of the sun's shadow map: 1024, 2048 or 4096 for quality 0, 1 or 2
// (other values clamped).
int ShadowMapSizeForQuality(int quality);

// The post-processing of a frame from the level's settings and the options.
PostFXSettings WorldPostFXSettings(const WorldSettings& settings, const WorldRenderOptions& options);

} // namespace qel
