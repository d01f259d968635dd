// The probe game (tests/support/ProbeGame.h) in the editor's Play: two
// Plays print the lines the exported game and the web page print, the
// second reading back the first one's counter from Play's store.
#include "editor/EditorScene.h"

#include "EditorFixture.h"
#include "ProbeGame.h"
#include "TestSupport.h"
#include "gameplay/ConsoleLog.h"
#include "world/SceneFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Enough for the probe's 1.3 s of game time when frames are as short as 1 ms.
constexpr int kMaxPlayFrames = 2000;

class EditorProbe : public qel::test::EditorFixture
{
protected:
    // The console's text since it was last cleared, a line each.
    static std::string ConsoleText()
    {
        std::string text;
        for (const qel::ConsoleEntry& e : qel::ConsoleEntries()) text += e.text + "\n";
        return text;
    }

    // The probe's lines of one Play, played until the probe is done.
    std::vector<std::string> PlayOnce(qel::EditorScene& editor)
    {
        qel::ClearConsole();
        editor.playMode.StartPlay();
        for (int frame = 0; frame < kMaxPlayFrames && ConsoleText().find(qel::test::kProbeDone) == std::string::npos;
             ++frame)
            harness.Frames(1);
        editor.playMode.StopPlay();
        return qel::test::ProbeLinesIn(ConsoleText());
    }
};

TEST_F(EditorProbe, TwoPlaysPrintTheProbesLinesAndTheSecondReadsBackTheCounter)
{
    qel::EditorScene& editor = Start("1280x720");
    std::string error;
    ASSERT_TRUE(qel::SceneFromJson(editor.world, qel::test::WriteProbeGame(Project()), &error)) << error;
    for (const int run : {1, 2}) EXPECT_EQ(PlayOnce(editor), qel::test::ProbeGameLines(run)) << ConsoleText();
}

} // namespace
