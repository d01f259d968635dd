// Where the meshes of an Assimp scene stand: each mesh with the node that
// places it and its mesh-to-world matrix, shared by the baking of triangles
// and of skins.
#pragma once

#include <assimp/scene.h>
#include <glm/glm.hpp>

#include <vector>

namespace qel {

// One mesh placed by one node, with its mesh-to-world matrix.
struct Placement
{
    const aiMesh* mesh = nullptr;
    const aiNode* node = nullptr;
    glm::dmat4 toWorld{1.0};
};

glm::dmat4 ToGlm(const aiMatrix4x4& m);

// Every mesh of every node, in depth-first order of the node tree, with
// the node's transform chain applied after sceneToEngine.
std::vector<Placement> PlaceMeshes(const aiScene& scene, const glm::dmat4& sceneToEngine);

} // namespace qel
