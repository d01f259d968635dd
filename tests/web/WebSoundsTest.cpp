// Sound handles in the web player page: the scripting guide's machine,
// whose hum loops at its object until a timer stops it, prints the same
// lines in the page as in the native game's script host.
#include "../editor/content/GuideBlocks.h"
#include "services/Audio.h"
#include "world/World.h"

#include "AudioTestSupport.h"
#include "TestSupport.h"
#include "WebPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Frames enough for the machine's run at any frame rate the page gets.
constexpr int kPageFrames = 90;
constexpr double kRunSeconds = 0.1;

std::string MachineRecipe()
{
    for (const std::string& block : qel::test::FencedBlocks(qel::test::ScriptingGuide(), "lua"))
        if (block.find("loop = true") != std::string::npos) return block;
    return "";
}

qel::World MachineLevel()
{
    qel::World level;
    qel::Entity* machine = level.CreateEntity("Machine");
    machine->script = "Scripts/Machine.lua";
    machine->scriptProps["runSeconds"].number = kRunSeconds;
    return level;
}

TEST(WebSounds, TheGuidesLoopingSoundPlaysAsInTheNativeGame)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    if (!qel::test::UseAudioDriver(qel::test::AudioDriver::Null))
        GTEST_SKIP() << "another audio driver was chosen first";
    const std::string recipe = MachineRecipe();
    ASSERT_NE(recipe, "");
    qel::test::TempDir dir;
    const fs::path project = dir / "project";
    qel::test::WriteFile(project / "Scripts/Machine.lua", recipe);

    qel::Audio::Init();
    ASSERT_TRUE(qel::Audio::IsReady());
    const std::vector<std::string> expected =
        qel::test::NativeLinesFrom(MachineLevel(), project, kPageFrames, "Machine ");
    qel::Audio::Shutdown();
    ASSERT_EQ(expected, (std::vector<std::string>{"Machine on, humming: true", "Machine off, humming: false"}));

    const nlohmann::json report =
        qel::test::PlayLevelInPage(MachineLevel(), project, dir / "Machine.html", kPageFrames);
    EXPECT_FALSE(qel::test::ConsoleHas(report, "can't play")) << report.dump(2);
    EXPECT_EQ(qel::test::PageLinesFrom(report, "Machine "), expected) << report.dump(2);
}

} // namespace
