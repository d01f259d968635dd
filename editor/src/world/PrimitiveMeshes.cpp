// The process-wide table of the primitive meshes and their boxes.
#include "world/PrimitiveMeshes.h"

#include "render/Mesh.h"
#include "world/Entity.h"

#include <glm/common.hpp>

#include <algorithm>
#include <array>
#include <memory>

namespace qel {

namespace {

constexpr int kSphereSegments = 28;
constexpr int kSphereRings = 18;
constexpr int kCylinderSegments = 28;
constexpr float kRockDisplacement = 0.35f;
// Slots below kFirstRockSlot hold the other shapes at their own shape numbers. The rock variants
// fill slot 4 onward: 4 + kRockVariantCount 8 = 12 = kPrimitiveMeshCount.
constexpr int kFirstRockSlot = 4;

using PrimitiveTable = std::array<std::unique_ptr<Mesh>, kPrimitiveMeshCount>;
// Null while no meshes exist. The whole table is one allocation, so this pointer alone tells
// whether the meshes are created.
std::unique_ptr<PrimitiveTable> g_PrimitiveMeshes;

// Shape 1 sphere, 2 cylinder, 3 plane, 4 the rock variant, else the cube.
int PrimitiveSlot(int shape, int rockVariant)
{
    if (shape == kShapeSphere || shape == kShapeCylinder || shape == kShapePlane) return shape;
    // An out-of-range variant is clamped, not refused: variant 9 draws slot 11 and variant -1
    // draws slot 4.
    if (shape == kShapeRock) return kFirstRockSlot + std::clamp(rockVariant, 0, kRockVariantCount - 1);
    return kShapeCube;
}

// The vertex and index lists of one slot.
MeshData PrimitiveData(int slot)
{
    switch (slot) {
    case kShapeSphere: return Mesh::SphereData(kSphereSegments, kSphereRings);
    case kShapeCylinder: return Mesh::CylinderData(kCylinderSegments);
    case kShapePlane: return Mesh::PlaneData(1.0f, 1);
    case kShapeCube: return Mesh::CubeData();
    // Each rock slot passes its own first argument, 100 plus 37 per step: 100 for slot 4 up to 100
    // + 37 × 7 = 359 for slot 11. PrimitiveBounds repeats these same calls to build its boxes.
    default: return Mesh::RockData(100u + 37u * static_cast<unsigned>(slot - kFirstRockSlot), kRockDisplacement);
    }
}

struct SlotBounds
{
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

} // namespace

void CreatePrimitiveMeshes()
{
    if (g_PrimitiveMeshes) return;
    // The table is filled completely before it is published to g_PrimitiveMeshes, so
    // GetPrimitiveMesh never sees a half-built table. If building throws, the global stays null.
    auto table = std::make_unique<PrimitiveTable>();
    for (int slot = 0; slot < kPrimitiveMeshCount; ++slot) (*table)[slot] = std::make_unique<Mesh>(PrimitiveData(slot));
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
    return (*g_PrimitiveMeshes)[PrimitiveSlot(shape, rockVariant)].get();
}

void PrimitiveBounds(int shape, int rockVariant, glm::vec3& min, glm::vec3& max)
{
    // Built on the first call through a function-local static, from CPU lists only, whether or not
    // the GL table exists.
    static const std::array<SlotBounds, kPrimitiveMeshCount> boxes = [] {
        std::array<SlotBounds, kPrimitiveMeshCount> result{};
        for (int slot = 0; slot < kPrimitiveMeshCount; ++slot) {
            const MeshData data = PrimitiveData(slot);
            // A slot with no vertices keeps the zero box, (0,0,0) to (0,0,0).
            if (data.vertices.empty()) continue;
            SlotBounds& box = result[slot];
            // Starting from the first vertex rather than zero keeps the box tight when the shape
            // does not contain the origin.
            box.min = box.max = data.vertices.front().position;
            for (const MeshVertex& v : data.vertices) {
                box.min = glm::min(box.min, v.position);
                box.max = glm::max(box.max, v.position);
            }
        }
        return result;
    }();
    const SlotBounds& box = boxes[PrimitiveSlot(shape, rockVariant)];
    min = box.min;
    max = box.max;
}

} // namespace qel
