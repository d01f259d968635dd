// The runtime rebuild of a World (World::UpdateRuntime): water areas,
// terrain meshes, water surfaces and grass fields follow the entities'
// settings and are rebuilt only when the signature of their inputs changes;
// particle emitters are made once per entity.
// The pure pieces are declared here for the tests.
#pragma once

#include "world/Entity.h"

#include <glm/vec3.hpp>

namespace qel {

// Vertex colour of a terrain mesh at a local point, given the carved height
// there and the vertex normal: noise-brightened height tint, bare rock on
// steep ground, wet sand where water carved the bed.
glm::vec3 TerrainVertexColor(const TerrainComponent& terrain, float x, float z, float height,
                             const glm::vec3& normal);

// Blades per square metre a grass component is built with at a quality
// level: scaled by 0.45, 1 or 1.6 (quality clamped to 0..2), then kept
// within 0.5..120.
float GrassBuildDensity(float density, int quality);

} // namespace qel
