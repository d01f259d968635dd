// Imports that fail on the way into the project: a full disk, a file or a
// link to nothing where a folder should be, a file cut short. Each says
// which path failed and why, and leaves the project as it was.
#include "content/AssetImport.h"

#include "FileSizeLimit.h"
#include "ImportFolders.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>


namespace {

namespace fs = std::filesystem;

using qel::ImportAsset;
using qel::ImportResult;
using qel::test::ImportFolders;
using qel::test::ReadFile;
using qel::test::Tree;
using qel::test::Wav;
using qel::test::WriteFile;

// Noise compresses badly: the PNG is about 12 KB, far above kSmallDisk.
constexpr int kImageSide = 64;
// Room for a one-triangle model and the staging marker, not for the image.
constexpr rlim_t kSmallDisk = 4096;

void WriteNoisePng(const fs::path& path)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kImageSide) * kImageSide * 3);
    unsigned seed = 7;
    for (unsigned char& byte : rgb) byte = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16);
    ASSERT_NE(stbi_write_png(path.c_str(), kImageSide, kImageSide, 3, rgb.data(), kImageSide * 3), 0);
}

// Rock.obj, one triangle whose material names rock.png beside it; Grass.png
// and Boom.wav (8,000 frames, 16,044 bytes) alone.
void WriteSources(const ImportFolders& f)
{
    f.Source("Rock.obj", "mtllib Rock.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl Stone\n"
                         "f 1/1 2/2 3/3\n");
    f.Source("Rock.mtl", "newmtl Stone\nmap_Kd rock.png\n");
    WriteNoisePng(f.source / "rock.png");
    WriteNoisePng(f.source / "Grass.png");
    f.Source("Boom.wav", Wav(8000));
}

// A file cut to its first bytes, as a copy that stopped half way leaves it.
void CutTo(const fs::path& file, std::size_t bytes) { WriteFile(file, ReadFile(file).substr(0, bytes)); }

// ---- The table -----------------------------------------------------------------

TEST(ImportFailure, EachFailureNamesWhatFailedAndWhyAndLeavesTheProjectAsItWas)
{
    struct Case
    {
        const char* what;
        const char* file;
        std::function<void(const ImportFolders&)> prepare;  // the project's state, or a cut source
        std::optional<rlim_t> disk;                          // free bytes, when the disk is all but full
        std::function<std::string(const std::string& project)> message;
        std::vector<std::string> left;  // the project's entries afterwards: only what prepare put there
    };
    const auto file = [](const char* path) {
        return [path](const ImportFolders& f) { WriteFile(f.InProject(path), "in the way"); };
    };
    const auto brokenLink = [](const char* path) {
        return [path](const ImportFolders& f) {
            fs::create_directories(f.InProject(path).parent_path());
            fs::create_symlink(f.dir / "gone", f.InProject(path));
        };
    };
    const auto nothing = [](const ImportFolders&) {};
    const std::vector<std::string> assets = {"Assets"};
    const Case cases[] = {
        {"a full disk under a texture", "Grass.png", nothing, kSmallDisk,
         [](const std::string& p) { return "Could not copy Grass.png into " + p + "/Assets/Textures: File too large"; },
         {}},
        {"a full disk under a sound", "Boom.wav", nothing, kSmallDisk,
         [](const std::string& p) { return "Could not copy Boom.wav into " + p + "/Assets/Sounds: File too large"; },
         {}},
        {"a full disk under a model's texture", "Rock.obj", nothing, kSmallDisk,
         [](const std::string& p) {
             return "Could not import Rock.obj with its texture. Could not copy rock.png into " + p +
                    "/Assets/Textures: File too large";
         },
         {}},
        {"a file in the way of a texture", "Grass.png", file("Assets"), std::nullopt,
         [](const std::string& p) {
             return "Could not copy Grass.png into " + p + "/Assets/Textures: " + p + "/Assets is a file, not a folder";
         },
         assets},
        {"a link to nothing in the way of a texture", "Grass.png", brokenLink("Assets"), std::nullopt,
         [](const std::string& p) {
             return "Could not copy Grass.png into " + p + "/Assets/Textures: " + p + "/Assets is a link to nothing";
         },
         assets},
        {"a link to nothing in the way of a sound", "Boom.wav", brokenLink("Assets/Sounds"), std::nullopt,
         [](const std::string& p) {
             return "Could not copy Boom.wav into " + p + "/Assets/Sounds: " + p +
                    "/Assets/Sounds is a link to nothing";
         },
         {"Assets", "Assets/Sounds"}},
        {"a file in the way of a model's texture", "Rock.obj", file("Assets/Textures"), std::nullopt,
         [](const std::string& p) {
             return "Could not write " + p + "/Assets/Textures/rock.png: " + p +
                    "/Assets/Textures is a file, not a folder";
         },
         {"Assets", "Assets/Textures"}},
        {"a file in the way of a model, after its texture moved in", "Rock.obj", file("Assets/Models"), std::nullopt,
         [](const std::string& p) {
             return "Could not write " + p + "/Assets/Models/Rock.qelmesh: " + p +
                    "/Assets/Models is a file, not a folder";
         },
         {"Assets", "Assets/Models"}},
        {"a link to nothing in the way of a model", "Rock.obj", brokenLink("Assets"), std::nullopt,
         [](const std::string& p) {
             return "Could not write " + p + "/Assets/Textures/rock.png: " + p + "/Assets is a link to nothing";
         },
         assets},
        {"a PNG cut short", "Grass.png", [](const ImportFolders& f) { CutTo(f.source / "Grass.png", 1000); },
         std::nullopt, [](const std::string&) { return "Grass.png is a damaged image: its pixels cannot be read."; },
         {}},
        {"a WAV cut short", "Boom.wav", [](const ImportFolders& f) { CutTo(f.source / "Boom.wav", 2000); },
         std::nullopt,
         [](const std::string&) { return "Boom.wav is a damaged sound: the file is cut short (2000 of 16044 bytes)."; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportFolders f;
        WriteSources(f);
        c.prepare(f);
        std::optional<qel::test::FileSizeLimit> limit;
        if (c.disk) limit.emplace(*c.disk);
        const ImportResult r = ImportAsset((f.source / c.file).string(), f.project);
        limit.reset();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message(f.project));
        EXPECT_EQ(Tree(f.project), c.left);
    }
}

// ---- A real small disk ---------------------------------------------------------

// What an import in a disk of its own answered, and what the project held then.
struct OwnDiskImport
{
    std::string message;
    std::vector<std::string> left;
};

// Imports file from the source folder into a project on a fresh disk of
// diskBytes (read-only once the empty project is on it, when asked).
// Nothing when this machine lets no test mount one.
std::optional<OwnDiskImport> ImportOnOwnDisk(const ImportFolders& f, const char* file, std::size_t diskBytes,
                                             bool readOnly)
{
    const std::optional<std::string> answer = qel::test::OnOwnDisk(f.project, diskBytes, readOnly, [&] {
        std::string text = ImportAsset((f.source / file).string(), f.project).message;
        for (const std::string& entry : Tree(f.project)) text += "\n" + entry;
        return text;
    });
    if (!answer) return std::nullopt;
    OwnDiskImport result;
    std::istringstream lines(*answer);
    std::getline(lines, result.message);
    for (std::string entry; std::getline(lines, entry);) result.left.push_back(entry);
    return result;
}

TEST(ImportFailure, AFullDiskAndAReadOnlyProjectSayWhatTheSystemSaid)
{
    struct Case
    {
        const char* what;
        const char* file;
        std::size_t diskBytes;
        bool readOnly;
        std::function<std::string(const std::string& project)> message;
    };
    constexpr std::size_t kFullDisk = 8192;  // the images are about 12 KB
    constexpr std::size_t kRoomyDisk = std::size_t{1} << 20;
    const Case cases[] = {
        {"a texture on a full disk", "Grass.png", kFullDisk, false,
         [](const std::string& p) {
             return "Could not copy Grass.png into " + p + "/Assets/Textures: No space left on device";
         }},
        {"a model whose texture fills the disk", "Rock.obj", kFullDisk, false,
         [](const std::string& p) {
             return "Could not import Rock.obj with its texture. Could not copy rock.png into " + p +
                    "/Assets/Textures: No space left on device";
         }},
        {"a texture into a read-only project", "Grass.png", kRoomyDisk, true,
         [](const std::string& p) {
             return "Could not copy Grass.png into " + p + "/Assets/Textures: Read-only file system";
         }},
        {"a model into a read-only project", "Rock.obj", kRoomyDisk, true,
         [](const std::string& p) { return "Could not import Rock.obj: " + p + ": Read-only file system"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportFolders f;
        WriteSources(f);
        const std::optional<OwnDiskImport> r = ImportOnOwnDisk(f, c.file, c.diskBytes, c.readOnly);
        if (!r) GTEST_SKIP() << "this machine lets no test mount a disk of its own";
        EXPECT_EQ(r->message, c.message(f.project));
        EXPECT_EQ(r->left, std::vector<std::string>{});
    }
}

} // namespace
