// The process-wide table of the twelve primitive meshes.
#include "world/PrimitiveMeshes.h"

#include "render/Mesh.h"
#include "world/Entity.h"

#include <algorithm>
#include <array>
#include <memory>

namespace qel {

namespace {

constexpr int kSphereSegments = 28;
constexpr int kSphereRings = 18;
constexpr int kCylinderSegments = 28;
constexpr float kRockDisplacement = 0.35f;
constexpr int kFirstRockSlot = 4;

using PrimitiveTable = std::array<std::unique_ptr<Mesh>, kPrimitiveMeshCount>;
std::unique_ptr<PrimitiveTable> g_PrimitiveMeshes;

} // namespace

void CreatePrimitiveMeshes()
{
    if (g_PrimitiveMeshes) return;
    auto table = std::make_unique<PrimitiveTable>();
    (*table)[kShapeCube] = Mesh::Cube();
    (*table)[kShapeSphere] = Mesh::Sphere(kSphereSegments, kSphereRings);
    (*table)[kShapeCylinder] = Mesh::Cylinder(kCylinderSegments);
    (*table)[kShapePlane] = Mesh::Plane(1.0f, 1);
    for (int i = 0; i < kRockVariantCount; ++i)
        (*table)[kFirstRockSlot + i] = Mesh::Rock(100u + 37u * static_cast<unsigned>(i), kRockDisplacement);
    g_PrimitiveMeshes = std::move(table);
}

void DestroyPrimitiveMeshes()
{
    if (!g_PrimitiveMeshes) return;
    for (int slot = kPrimitiveMeshCount - 1; slot >= 0; --slot) (*g_PrimitiveMeshes)[slot].reset();
    g_PrimitiveMeshes.reset();
}

Mesh* GetPrimitiveMesh(int shape, int rockVariant)
{
    if (!g_PrimitiveMeshes) return nullptr;
    int slot = kShapeCube;
    if (shape == kShapeSphere || shape == kShapeCylinder || shape == kShapePlane) slot = shape;
    if (shape == kShapeRock) slot = kFirstRockSlot + std::clamp(rockVariant, 0, kRockVariantCount - 1);
    return (*g_PrimitiveMeshes)[slot].get();
}

} // namespace qel
