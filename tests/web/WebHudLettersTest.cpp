// Letters beyond Latin-1 on the HUD: a level whose script shows one line of
// Polish, Greek and Cyrillic letters, played as an exported game and as the
// web page, draws them, not the "?" of letters the font lacks: its picture
// differs from that of the same level showing the line with a "?" for each
// letter beyond U+00FF, as a font of Latin-1 alone draws it.
#include "content/GameExport.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include "TestSupport.h"
#include "WebPage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace fs = std::filesystem;

using qel::test::CountPixels;
using qel::test::CountPixelsApart;
using qel::test::Image;

constexpr const char* kLetters = "Zażółć gęślą jaźń Ελληνικά Кириллица";
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kGameFrames = 8;
constexpr int kPageFrames = 3;

// A level with no goal line whose one object shows `line` on the HUD.
std::string WriteHudLineGame(const fs::path& project, const std::string& line)
{
    qel::test::WriteFile(project / "Scripts/Line.lua",
                         "local Line = {}\nfunction Line:Start()\n    Qel.SetHUD('line', '" + line +
                             "')\nend\nreturn Line\n");
    qel::World level;
    level.settings.goalText.clear();
    level.CreateEntity("Line")->script = "Scripts/Line.lua";
    return qel::SceneToJson(level);
}

// Both pictures hold text, and at least a third as many pixels as the line
// with "?" has are text in only one of the two (drawn as "?" they would all
// agree). The HUD line is white text in the top quarter.
void ExpectLettersDrawn(const Image& letters, const Image& marks)
{
    ASSERT_EQ(letters.width, kWidth);
    ASSERT_EQ(marks.width, kWidth);
    ASSERT_EQ(letters.height, kHeight);
    ASSERT_EQ(marks.height, kHeight);
    const auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    const int marksText = CountPixels(marks, 0, 0, kWidth, kHeight / 4, white);
    EXPECT_GT(marksText, 100) << "the line of \"?\" is drawn";
    EXPECT_GT(CountPixels(letters, 0, 0, kWidth, kHeight / 4, white), 100) << "the line of letters is drawn";
    EXPECT_GT(CountPixelsApart(letters, marks, 0, 0, kWidth, kHeight / 4, white), marksText / 3)
        << "the letters look like \"?\"";
}

class WebHudLetters : public ::testing::Test
{
protected:
    // The level showing `line`, from a project of its own.
    std::string Game(const std::string& name, const std::string& line)
    {
        return WriteHudLineGame(dir / name / "project", line);
    }

    qel::test::TempDir dir;
};

TEST_F(WebHudLetters, ExportedGameDrawsTheLettersNotQuestionMarks)
{
    Image shots[2];
    const std::string lines[2] = {kLetters, qel::test::QuestionMarksBeyondLatin1(kLetters)};
    for (int i = 0; i < 2; ++i) {
        const std::string name = "Game" + std::to_string(i);
        const std::string scene = Game(name, lines[i]);
        testing::internal::CaptureStdout();
        const qel::GameExportResult exported = qel::ExportGameFolder(
            scene, (dir / name / "project").string(), (dir / name / "Letters").string(), "Letters", QEL_ENGINE_EXE);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(exported.ok) << exported.message;
        qel::test::ProgramRun game((dir / name / "Letters" / "Letters").string());
        game.Arg("--size").Arg(std::to_string(kWidth) + "x" + std::to_string(kHeight));
        game.Arg("--frames").Arg(std::to_string(kGameFrames)).Arg("--screenshot").Arg("hud.png");
        const qel::test::RunResult played = game.Run();
        ASSERT_EQ(played.exitCode, 0) << played.err;
        shots[i] = qel::test::LoadPng(game.Cwd() / "hud.png");
    }
    ExpectLettersDrawn(shots[0], shots[1]);
}

TEST_F(WebHudLetters, PageDrawsTheLettersNotQuestionMarks)
{
    if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    Image shots[2];
    const std::string lines[2] = {kLetters, qel::test::QuestionMarksBeyondLatin1(kLetters)};
    for (int i = 0; i < 2; ++i) {
        const std::string name = "Page" + std::to_string(i);
        const fs::path page = dir / name / "letters.html";
        ASSERT_TRUE(qel::test::ExportPage(Game(name, lines[i]), dir / name / "project", page, "Letters"));
        qel::test::PageLoad load{"--until-frames", std::to_string(kPageFrames)};
        load.width = kWidth;
        load.height = kHeight;
        const fs::path shot = dir / name / "hud.png";
        const nlohmann::json report = qel::test::DrivePage(page, shot, load);
        EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
        EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
        shots[i] = qel::test::LoadPng(shot);
    }
    ExpectLettersDrawn(shots[0], shots[1]);
}

} // namespace
