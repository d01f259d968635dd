// Model import: an FBX, OBJ or glTF 2.0 file read with Assimp, every mesh
// of its scene baked into one triangle list in world space (metres, Y up,
// right-handed) and written as a ".qelmesh" under "Assets/Models", with the
// one texture of the model brought into "Assets/Textures".
#pragma once

#include "content/AssetImport.h"
#include "world/AssetCache.h"

#include <filesystem>
#include <string>

struct aiTexture;

namespace qel {

class ImportProgress;

// Converts the model file at source (UTF-8, ".fbx", ".obj", ".gltf" or
// ".glb") into a new ".qelmesh" in the project. isModel is set in every
// result. Never throws. A file whose cheap count is over the limits is
// refused unread. The read and the bake run in a child process that writes
// into a staging folder; the parent checks the model file and moves it (and
// its texture) into place. A child that crashes, runs past its time limit or
// out of its memory limit fails the import and leaves nothing in the project.
// With progress, the import reports its phases there and stops (the child
// killed, nothing left in the project) when it is cancelled before it
// commits; the message of a cancelled import says nothing. model, when given,
// receives the written model as the engine reads it, so nobody needs to read
// it again.
ImportResult ImportModel(const std::string& source, const std::string& projectFolder,
                         ImportProgress* progress = nullptr, ModelFileData* model = nullptr);

// Brings one texture of a model into the project and answers its
// project-relative path, or empty when nothing could be imported.
// reference is the texture's name as the model stores it ("\" counts as a
// folder separator); embedded is the data the model carries for it, or
// null. Embedded data is written as a new file named after the model;
// otherwise the named file is looked for next to the model and imported
// like any image. Only files inside the model's folder (links and ".."
// resolved) are followed: a model never pulls in a file from elsewhere.
std::string ImportModelTexture(const std::string& reference, const aiTexture* embedded,
                               const std::filesystem::path& modelFolder, const std::string& modelName,
                               const std::string& projectFolder);

} // namespace qel
