// Import of one file: dispatch by extension, the sound copy, texture import
// and the shared name rules.
#include "content/AssetImport.h"

#include "content/ImportPaths.h"
#include "content/ModelImport.h"
#include "content/ProjectFiles.h"
#include "core/FileDescriptor.h"
#include "core/FileRead.h"
#include "core/SoundReader.h"

#include <stb_image.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qel {

namespace {

constexpr const char* kTextureFolder = "Assets/Textures";
constexpr const char* kSoundFolder = "Assets/Sounds";

bool IsSoundExtension(const std::string& extension)
{
    return extension == ".wav" || extension == ".mp3" || extension == ".flac";
}

// The length a RIFF file (a WAV sound) gives itself in its first bytes,
// which a whole file reaches; 0 when the file is no RIFF or cannot say
// (the 64-bit form keeps its length elsewhere).
std::uint64_t DeclaredRiffLength(const std::string& path)
{
    constexpr std::uint32_t kUnknownLength = 0xFFFFFFFF;
    constexpr std::uint64_t kChunkHeader = 8;
    unsigned char head[kChunkHeader] = {};
    const FileDescriptor file(OpenRegularFile(path));
    if (file.Get() < 0 || ::pread(file.Get(), head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
        std::memcmp(head, "RIFF", 4) != 0)
        return 0;
    const std::uint32_t length = head[4] | head[5] << 8 | head[6] << 16 | static_cast<std::uint32_t>(head[7]) << 24;
    return length == kUnknownLength ? 0 : kChunkHeader + length;
}

// Empty when a sound file is whole, else why not: the reader plays what a
// cut WAV still holds and says nothing, so its length is checked here.
std::string CutShortSound(const std::string& path)
{
    const std::uint64_t declared = DeclaredRiffLength(path);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (declared == 0 || ec || size >= declared) return {};
    return "the file is cut short (" + std::to_string(size) + " of " + std::to_string(declared) + " bytes)";
}

// Every pixel of the image decodes: its header alone says nothing of a file
// cut short or damaged further on.
bool ImageDecodes(const std::string& path)
{
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 0);
    stbi_image_free(pixels);
    return pixels != nullptr;
}

// Both exist and are the same file; any error counts as "no".
bool SameExistingFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (!fs::exists(a, ec) || ec) return false;
    if (!fs::exists(b, ec) || ec) return false;
    const bool same = fs::equivalent(a, b, ec);
    return same && !ec;
}

ImportResult ImportSound(const std::string& source, const std::string& projectFolder)
{
    ImportResult result;
    result.isSound = true;
    // A file the player could not read would fail only in Play.
    SoundReader reader;
    if (!reader.Open(source)) {
        result.message = FileNameOf(source) + " is not a sound Qel can read: " + reader.Error() + ".";
        return result;
    }
    if (const std::string cut = CutShortSound(source); !cut.empty()) {
        result.message = FileNameOf(source) + " is a damaged sound: " + cut + ".";
        return result;
    }
    CatchFileSystemErrors(source, result, [&] {
        const std::string name = SanitizeAssetName(FileStemOf(source));
        CopyIntoProject(source, {projectFolder, projectFolder}, kSoundFolder, name, LowerCaseExtension(source),
                        result);
        if (result.ok)
            result.message = "Imported sound " + result.assetPath + "  -  play it from a script: Qel.PlaySound(\"" +
                             result.assetPath + "\")";
    });
    return result;
}

} // namespace

// ---- Import ------------------------------------------------------------------

ImportResult ImportAsset(const std::string& source, const std::string& projectFolder)
{
    const std::string extension = LowerCaseExtension(source);
    if (IsModelExtension(extension)) return ImportModel(source, projectFolder);
    if (IsImageExtension(extension)) return ImportTexture(source, projectFolder);
    if (IsSoundExtension(extension)) return ImportSound(source, projectFolder);
    ImportResult result;
    result.message =
        "Can't import " + FileNameOf(source) + " - supported: FBX, OBJ, PNG, JPG, TGA, BMP, WAV, MP3, FLAC.";
    return result;
}

ImportResult ImportTextureTo(const std::string& source, const ImportTarget& target)
{
    ImportResult result;
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!NotARegularFile(source).empty() || stbi_info(source.c_str(), &width, &height, &channels) == 0) {
        result.message = FileNameOf(source) + " is not an image Qel can read (use PNG, JPG, TGA or BMP).";
        return result;
    }
    if (!ImageDecodes(source)) {
        result.message = FileNameOf(source) + " is a damaged image: its pixels cannot be read.";
        return result;
    }

    CatchFileSystemErrors(source, result, [&] {
        const std::string name = SanitizeAssetName(FileStemOf(source));
        const std::string extension = LowerCaseExtension(source);
        const std::string defaultPath = std::string(kTextureFolder) + "/" + name + extension;
        if (SameExistingFile(source, ResolveProjectPath(target.project, defaultPath))) {
            result.ok = true;
            result.assetPath = defaultPath;
            result.message = "Already in the project: " + defaultPath;
            return;
        }
        CopyIntoProject(source, target, kTextureFolder, name, extension, result);
        if (result.ok)
            result.message = "Imported texture " + result.assetPath + " (" + std::to_string(width) + "x" +
                             std::to_string(height) + ")";
    });
    return result;
}

ImportResult ImportTexture(const std::string& source, const std::string& projectFolder)
{
    return ImportTextureTo(source, {projectFolder, projectFolder});
}

// ---- Names -------------------------------------------------------------------

std::string SanitizeAssetName(const std::string& text)
{
    if (text.empty()) return "Asset";
    std::string name = text;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
    return name;
}

std::string UniqueAssetPath(const std::string& projectFolder, const std::string& folder, const std::string& name,
                            const std::string& extension)
{
    return ClaimAssetPath(projectFolder, folder, name, extension, [](const std::string&) { return true; });
}

bool IsModelExtension(const std::string& extension) { return extension == ".fbx" || extension == ".obj"; }

bool IsImageExtension(const std::string& extension)
{
    return extension == ".png" || extension == ".jpg" || extension == ".tga" || extension == ".bmp" ||
           extension == ".jpeg";
}

bool IsImportableExtension(const std::string& path)
{
    const std::string extension = LowerCaseExtension(path);
    return IsModelExtension(extension) || IsImageExtension(extension) || IsSoundExtension(extension);
}

} // namespace qel
