// Walking an Assimp scene's node tree to place its meshes.
#include "content/ScenePlacement.h"

#include <utility>

namespace qel {

// glm's constructor fills columns, so passing a1..d4 in order puts each Assimp row into a glm
// column; the transpose then makes the two matrices equal.
glm::dmat4 ToGlm(const aiMatrix4x4& m)
{
    // Assimp's rows are glm's columns.
    return glm::transpose(
        glm::dmat4(m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4, m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4));
}

// An explicit stack replaces recursion, and a scene without a root node gives an empty list. A
// mesh index at or past mNumMeshes and a null child are skipped. A mesh that two nodes name is
// placed twice.
std::vector<Placement> PlaceMeshes(const aiScene& scene, const glm::dmat4& sceneToEngine)
{
    std::vector<Placement> placed;
    std::vector<std::pair<const aiNode*, glm::dmat4>> pending;
    if (scene.mRootNode != nullptr) pending.emplace_back(scene.mRootNode, sceneToEngine);
    while (!pending.empty()) {
        const auto [node, parentToWorld] = pending.back();
        pending.pop_back();
        const glm::dmat4 toWorld = parentToWorld * ToGlm(node->mTransformation);
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
            if (node->mMeshes[i] < scene.mNumMeshes) placed.push_back({scene.mMeshes[node->mMeshes[i]], node, toWorld});
        // Children are pushed last to first, so the first child is popped next and parents come
        // before their children in child order.
        for (unsigned i = node->mNumChildren; i-- > 0;)
            if (node->mChildren[i] != nullptr) pending.emplace_back(node->mChildren[i], toWorld);
    }
    return placed;
}

} // namespace qel
