// An exported game folder made for a test: the program copy and a flat
// level played with a given Game Mode script, often one of the guide's.
#pragma once

#include "world/SceneFile.h"

#include "../content/GuideBlocks.h"
#include "TestSupport.h"
#include "WalkProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qel::test {

// The program's name in the folder.
inline constexpr const char* kGameExeName = "InputGame";

// A game folder: the program copy and "game.qel", flat ground played with
// `gameMode` as its Game Mode script.
struct GameFolder
{
    explicit GameFolder(const std::string& gameMode)
    {
        EXPECT_TRUE(SaveSceneFile(FlatWalkLevel("Scripts/GameMode.lua"), (dir / "game.qel").string()));
        std::filesystem::create_directories(dir / "Scripts");
        WriteFile(dir / "Scripts" / "GameMode.lua", gameMode);
        std::filesystem::copy_file(QEL_ENGINE_EXE, dir / kGameExeName);
    }
    TempDir dir;
};

}  // namespace qel::test
