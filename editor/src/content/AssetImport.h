// Importing one file from anywhere on disk into the project: the dispatch by
// extension, the sound copy, texture import, and the name rules every import
// shares (the sanitised asset name and the first free destination path).
// Models are converted by ModelImport.
#pragma once

#include <string>

namespace qel {

// ---- Types -------------------------------------------------------------------

// What one import did. assetPath is set as soon as a destination is chosen,
// so a failed copy or write still names it; it stays empty when the file was
// refused first. Neither flag set means a texture.
struct ImportResult
{
    bool ok = false;
    std::string assetPath;  // project-relative, "/" separators
    bool isModel = false;
    bool isSound = false;
    std::string message;  // one line for the user
};

// ---- Import ------------------------------------------------------------------

// Imports the file at source (UTF-8) into the project: ".fbx", ".obj",
// ".gltf" and ".glb" as a model under "Assets/Models", images under "Assets/Textures", ".wav",
// ".mp3" and ".flac" under "Assets/Sounds"; anything else is refused. The
// extension is compared lower-cased. A sound cut short is refused. Never
// throws: file-system errors become a failed result with the system's text.
ImportResult ImportAsset(const std::string& source, const std::string& projectFolder);

// Copies an image whose header the image reader recognises, and whose
// pixels all decode, into "Assets/Textures", or reuses it when it already
// is its own default destination inside the project. Never throws, like
// ImportAsset.
ImportResult ImportTexture(const std::string& source, const std::string& projectFolder);

// ---- Names -------------------------------------------------------------------

// ASCII letters, digits and "-" kept, every other byte "_"; "Asset" for
// empty text. The length in bytes never changes.
std::string SanitizeAssetName(const std::string& text);

// folder + "/" + name + extension, or with "_2", "_3", ... before the
// extension: the first candidate no file-system entry holds yet. Throws
// std::filesystem::filesystem_error when existence cannot be told.
std::string UniqueAssetPath(const std::string& projectFolder, const std::string& folder, const std::string& name,
                            const std::string& extension);

// Exactly ".fbx", ".obj", ".gltf" and ".glb" (case-sensitive).
bool IsModelExtension(const std::string& extension);

// Exactly the lower-case extensions of the image format table (case-sensitive).
bool IsImageExtension(const std::string& extension);

// The path's extension, lower-cased, is one ImportAsset accepts.
bool IsImportableExtension(const std::string& path);

} // namespace qel
