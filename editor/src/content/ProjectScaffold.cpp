// The project scaffold. The starter texts always come from the copies
// compiled into the program, so every project gets the same texts whatever
// assets folder the editor found.
#include "content/ProjectScaffold.h"

#include "content/StarterLevels.h"
#include "content/StarterPrefabs.h"
#include "core/Assets.h"
#include "world/Prefabs.h"
#include "world/ProjectFiles.h"
#include "world/SceneFile.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qel {

namespace {

// A status error counts as "missing".
bool Exists(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && status.type() != fs::file_type::not_found;
}

// Each starter prefab is built by its function and saved; save results are ignored.
void WriteStarterPrefabs(const fs::path& root)
{
    struct StarterPrefab
    {
        const char* file;
        Entity (*build)();
    };
    const StarterPrefab prefabs[] = {
        {"Prefabs/Coin.qelprefab", MakeCoinPrefab},     {"Prefabs/JumpPad.qelprefab", MakeJumpPadPrefab},
        {"Prefabs/SpikeTrap.qelprefab", MakeSpikeTrapPrefab}, {"Prefabs/Chaser.qelprefab", MakeChaserPrefab},
        {"Prefabs/Door.qelprefab", MakeDoorPrefab},     {"Prefabs/LevelExit.qelprefab", MakeLevelExitPrefab},
    };
    for (const StarterPrefab& p : prefabs) SavePrefabFile(p.build(), (root / p.file).string());
}

} // namespace

void EnsureProjectScaffold(const std::string& projectFolder)
{
    const fs::path root = fs::u8path(projectFolder);
    // Decided before the folders are made below, since that step creates "Levels" and would make
    // every project look existing.
    const bool isNew = !Exists(root / "Levels");

    std::error_code ec;
    // Errors are ignored; writes into a folder that could not be made simply fail.
    for (const char* folder : {"Scripts", "Prefabs", "Levels"}) fs::create_directories(root / folder, ec);

    for (const std::string& asset : ListEmbeddedAssets("starter/Scripts/")) {
        const fs::path name = fs::path(asset).filename();
        // The template for new scripts, used by CreateScriptFile, is not a starter script.
        if (name == "NewScript.lua") continue;
        const fs::path file = root / "Scripts" / name;
        // Only a missing file is written, so a script the user edited or replaced stays as it is.
        if (!Exists(file)) WriteTextFile(file, GetEmbeddedAsset(asset.c_str()));
    }
    if (const char* guide = GetEmbeddedAsset("docs/SCRIPTING.md")) {
        if (!Exists(root / "SCRIPTING.md")) WriteTextFile(root / "SCRIPTING.md", guide);
    }

    // An existing project never gets prefabs or levels again, even when the user deleted them.
    if (!isNew) return;
    WriteStarterPrefabs(root);
    SaveSceneFile(BuildStarterLevel(), (root / "Levels/Main.qel").string());
    SaveSceneFile(BuildSecondStarterLevel(), (root / "Levels/Level2.qel").string());
}

} // namespace qel
