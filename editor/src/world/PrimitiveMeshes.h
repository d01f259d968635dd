// The twelve shared primitive meshes (cube, sphere, cylinder, plane and
// eight rocks) with which every mesh component is drawn. Each scene creates
// them when entered and destroys them in its destructor, with the GL context
// current.
#pragma once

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

} // namespace qel
