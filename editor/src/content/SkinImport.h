// A model's skeleton and clips read from an Assimp scene: which nodes become
// joints, their rest poses and inverse bind matrices, the keyframed clips,
// and each vertex's strongest joint weights.
#pragma once

#include "content/ScenePlacement.h"
#include "world/Skin.h"

#include <assimp/scene.h>
#include <glm/glm.hpp>

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace qel {

// The skeleton found before baking; skin.vertices fill as the meshes bake.
struct SceneSkeleton
{
    ModelSkin skin;
    std::unordered_map<const aiNode*, std::size_t> jointOf;
    std::size_t overLimit = 0;  // the joints found when more than kMaxJoints; there is no skin then
};

// Every bone of a placed mesh and every node a clip moves is a joint, and so
// is each node above one, so a clip's channel always finds its node, pivot
// nodes the loader adds included. A joint no vertex follows takes its bind
// pose from where it stands. A scene with neither bones nor clips has no
// skin.
SceneSkeleton FindSkeleton(const aiScene& scene, const glm::dmat4& sceneToEngine, const std::vector<Placement>& placed);

// The joints each vertex of the placed mesh follows (by the mesh's own
// vertex index): its bones' weights, the kMaxJointWeights largest scaled to
// add up to 1; a mesh or vertex without weights follows the joint that
// places it, or the nearest above that.
std::vector<VertexSkin> MeshSkin(const aiScene& scene, const Placement& placed, const SceneSkeleton& skeleton);

} // namespace qel
