// The shared primitive meshes (cube, sphere, cylinder, plane and the
// rocks) with which every mesh component is drawn, and their boxes.
// Each scene creates the meshes when entered and destroys them in its
// destructor, with the GL context current; the boxes need no GL context.
#pragma once

#include <glm/vec3.hpp>

namespace qel {

class Mesh;

constexpr int kPrimitiveMeshCount = 12;
constexpr int kRockVariantCount = 8;

// Creates the table; does nothing while one exists.
void CreatePrimitiveMeshes();
// Frees the meshes, last slot first, and the table; nothing without one.
void DestroyPrimitiveMeshes();
// Shape 1 sphere, 2 cylinder, 3 plane, 4 the rock rockVariant (clamped to
// 0..7), anything else the cube. Null while no table exists.
Mesh* GetPrimitiveMesh(int shape, int rockVariant);
// The box of the vertices GetPrimitiveMesh would draw, from the builders'
// CPU lists (computed once), so collisions and tests run without GL.
void PrimitiveBounds(int shape, int rockVariant, glm::vec3& min, glm::vec3& max);

} // namespace qel
