// Import of one file: dispatch by extension, the sound copy, texture import
// and the shared name rules.
#include "content/AssetImport.h"

#include "content/ImportPaths.h"
#include "content/ImportProgress.h"
#include "content/ModelImport.h"
#include "core/FileDescriptor.h"
#include "core/FileRead.h"
#include "core/ImageFormats.h"
#include "core/Process.h"
#include "render/ImageFile.h"
#include "services/SoundReader.h"
#include "world/ProjectFiles.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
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

// The decode that finds an image whose pixels cannot all be read, in a
// child of its own: at the size limit it takes gigabytes and seconds, which
// the editor neither holds nor waits for when cancelled. Answers the
// problem, empty when there is none.
constexpr const char* kCheckOutOfMemory = "is too large to check: the check ran out of memory.";

// The decode's problem as words after the file's name.
std::string ProblemOf(const DecodedImage& image) { return image.outOfMemory ? kCheckOutOfMemory : image.problem; }

std::string PixelProblem(const std::string& input, int)
{
    return ProblemOf(DecodeImage(input, 0, false));
}

const ChildWork kCheckImageInChild("check-image", PixelProblem);

// A decode at the size limit takes 2 GiB (the inflated rows and the pixels)
// and, for 16-bit PNG, twice that.
constexpr std::uint64_t kImageCheckMemoryLimit = std::uint64_t{15} << 28;  // 3.75 GiB
constexpr std::chrono::seconds kImageCheckTimeLimit{180};

// Images up to an ordinary texture's size are checked in this process: a
// child's start would cost more than their decode, which takes a fraction
// of a second and this much memory at most.
constexpr std::uint64_t kInProcessCheckBytes = std::uint64_t{2048} * 2048 * 4;

// Why the image's pixels cannot be used, empty when they can; stopped is
// set when the progress was cancelled first. In this process also where
// no child can be started (the importer's own child is one already).
std::string CheckPixels(const std::string& path, const ImageHeader& header, ImportProgress* progress, bool& stopped)
{
    constexpr std::uint64_t kMaxChannels = 4;
    const std::atomic<bool>* stop = progress != nullptr ? progress->StopFlag() : nullptr;
    const auto inProcess = [&] {
        std::string problem = ProblemOf(DecodeImage(path, 0, false, kMaxImageSize, stop));
        stopped = stop != nullptr && stop->load();
        return problem;
    };
    if (std::uint64_t{static_cast<unsigned>(header.width)} * static_cast<unsigned>(header.height) * kMaxChannels <=
        kInProcessCheckBytes)
        return inProcess();
    const ProcessResult child = RunInChild(kCheckImageInChild, path, kImageCheckTimeLimit, kImageCheckMemoryLimit, stop);
    stopped = child.stopped;
    if (!child.started) return inProcess();
    if (child.outOfMemory) return kCheckOutOfMemory;
    if (child.exitCode != 0 || child.timedOut) return "is a damaged image: its pixels cannot be read.";
    return child.output;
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
    result.message = "Can't import " + FileNameOf(source) + " - supported: FBX, OBJ, glTF, GLB, " +
                     ImageFormatLabels(", ", ", ") + ", WAV, MP3, FLAC.";
    return result;
}

ImportResult ImportTextureTo(const std::string& source, const ImportTarget& target, ImportProgress* progress)
{
    ImportResult result;
    const ImageHeader header = NotARegularFile(source).empty() ? ReadImageHeader(source) : ImageHeader();
    // The header alone says whether the engine could ever draw the image.
    if (const std::string problem = ImageHeaderProblem(header); !problem.empty()) {
        result.message = FileNameOf(source) + " " + problem;
        return result;
    }
    if (progress != nullptr) progress->Set(ImportPhase::Checking);
    bool stopped = false;
    if (const std::string problem = CheckPixels(source, header, progress, stopped); stopped || !problem.empty()) {
        if (!stopped) result.message = FileNameOf(source) + " " + problem;
        return result;
    }
    const int width = header.width;
    const int height = header.height;
    if (progress != nullptr) progress->Set(ImportPhase::Writing);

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
    return ImportTextureTo(source, {projectFolder, projectFolder}, nullptr);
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

bool IsModelExtension(const std::string& extension)
{
    return extension == ".fbx" || extension == ".obj" || extension == ".gltf" || extension == ".glb";
}

bool IsImageExtension(const std::string& extension)
{
    return std::any_of(std::begin(kImageFileFormats), std::end(kImageFileFormats),
                       [&](const ImageFileFormat& format) { return extension == format.extension; });
}

bool IsImportableExtension(const std::string& path)
{
    const std::string extension = LowerCaseExtension(path);
    return IsModelExtension(extension) || IsImageExtension(extension) || IsSoundExtension(extension);
}

} // namespace qel
