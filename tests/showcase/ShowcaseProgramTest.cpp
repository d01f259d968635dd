// QelShowcase as a user runs it: its scenes on screen, no audio device
// needed, the libraries it links, where it reads its assets, and the
// embedded table derived from QelEngine's assets.
#include "ShowcaseApp.h"

#include "AppHarness.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "core/Assets.h"
#include "services/Audio.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::test::CountLines;
using qel::test::Image;
using qel::test::LoadPng;
using qel::test::ProgramRun;
using qel::test::RunResult;

// A shader that paints every pixel magenta, written over renderer2d.frag to show which asset
// folder the program reads.
constexpr const char* kMagentaFragment = "#version 410 core\nout vec4 o_Color;\nvoid main() { o_Color = vec4(1.0, 0.0, 1.0, 1.0); }\n";

RunResult RunScene(ProgramRun& run, int scene, int frames)
{
    // Runs the scene for a fixed number of frames and saves the last one as shot.png in the run's
    // working folder.
    return run.Arg("--scene").Arg(std::to_string(scene)).Arg("--frames").Arg(std::to_string(frames))
        .Arg("--screenshot").Arg("shot.png").Run();
}

// Runs `scene` (named `name`) and returns its last frame's screenshot.
Image SceneShot(ProgramRun& run, int scene, int frames, const std::string& name)
{
    const RunResult r = RunScene(run, scene, frames);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Each scene logs its "Playing" line exactly once when it starts.
    EXPECT_EQ(CountLines(r.out, "[Qel] Playing: " + name), 1) << r.out;
    return LoadPng(run.Cwd() / "shot.png");
}

bool Near(const std::vector<double>& rgb, double r, double g, double b, double tolerance)
{
    // Compares a mean RGB against a target, each channel within the tolerance.
    return std::abs(rgb[0] - r) <= tolerance && std::abs(rgb[1] - g) <= tolerance && std::abs(rgb[2] - b) <= tolerance;
}

std::string Lower(std::string s)
{
    // Casting to unsigned char before tolower keeps bytes above 127 within the function's defined
    // input range.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

TEST(ShowcaseProgram, DodgeTitleShowsThePlayerOnTheChecker)
{
    ProgramRun run(QEL_SHOWCASE_EXE);
    const Image shot = SceneShot(run, 1, 10, "Vodire Ruzev");
    // The default window is 1600 by 900, the size the pixel positions below assume.
    ASSERT_EQ(shot.width, 1600);
    ASSERT_EQ(shot.height, 900);
    // The ball sits at (0, -7) of an 18-unit-high view: 50 px per unit, so
    // its centre is at (800, 800) with a radius of 25 px.
    EXPECT_TRUE(Near(shot.Mean(805, 805, 8, 8), 140, 235, 255, 20)) << "ball body";
    // A 3 by 3 patch 8 px up and left of the centre at (800, 800).
    EXPECT_TRUE(Near(shot.Mean(792, 792, 3, 3), 255, 255, 255, 40)) << "highlight up and left";
    // The dark blue checker fills the rest (stars are few and small).
    const std::vector<double> field = shot.Mean(300, 500, 300, 200);
    EXPECT_TRUE(Near(field, 18, 20, 33, 8)) << field[0] << "," << field[1] << "," << field[2];
    EXPECT_GT(field[2], field[0] + 8) << "blue, not grey";
}

TEST(ShowcaseProgram, StormDrawsItsSprites)
{
    ProgramRun run(QEL_SHOWCASE_EXE);
    const Image shot = SceneShot(run, 2, 5, "Divavu Dodiv");
    ASSERT_FALSE(shot.Empty());
    // Sprites fill the band from y -5 to 9 (world), about 100..800 px.
    int colored = 0;
    int total = 0;
    // Samples every 7th pixel in rows 250..599 and columns 400..1599; a pixel counts as coloured
    // if any channel exceeds 90, and more than a third must.
    for (int y = 250; y < 600; y += 7)
        for (int x = 400; x < 1600; x += 7) {
            const std::uint8_t* p = shot.At(x, y);
            total += 1;
            if (std::max({p[0], p[1], p[2]}) > 90) colored += 1;
        }
    EXPECT_GT(colored, total / 3);
}

TEST(ShowcaseProgram, MeadowShowsSkyAboveAndGrassBelow)
{
    ProgramRun run(QEL_SHOWCASE_EXE);
    const RunResult r = RunScene(run, 0, 3);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(CountLines(r.out, "[Qel] Playing: Vudivar Ovodid"), 1);
    EXPECT_EQ(CountLines(r.out, "[Qel] Grass built: "), 1) << r.out;
    // The grass log reports the same 361 chunks that the scene tests check.
    EXPECT_EQ(CountLines(r.out, " blades in 361 chunks ("), 1) << r.out;
    const Image shot = LoadPng(run.Cwd() / "shot.png");
    ASSERT_EQ(shot.width, 1600);
    // Top rows for the sky and the lower right for the grass, well away from the frame's middle.
    const std::vector<double> sky = shot.Mean(0, 80, 400, 60);
    EXPECT_GT(sky[2], sky[0] + 30) << "blue sky above";
    EXPECT_GT(sky[2], 150);
    const std::vector<double> meadow = shot.Mean(1000, 600, 400, 200);
    EXPECT_GT(meadow[1], meadow[0] + 20) << "green meadow below";
    EXPECT_GT(meadow[1], meadow[2] + 20);
}

TEST(ShowcaseProgram, RunsWithoutAnAudioDevice)
{
    ProgramRun run(QEL_SHOWCASE_EXE);
    // ALSOFT_DRIVERS=none leaves OpenAL Soft with no device backend; the showcase must run without
    // printing anything about audio or sound.
    run.Env("ALSOFT_DRIVERS", "none");
    const RunResult r = RunScene(run, 2, 3);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lower(r.out + r.err).find("audio"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(Lower(r.out + r.err).find("sound"), std::string::npos) << r.out << r.err;
}

TEST(ShowcaseProgram, AFailureAfterStartUpStopsTheProgramWithoutTheOpenGlAdvice)
{
    constexpr const char* kStopped = "Qel Engine stopped: a fault made for a test in frame 2";
    ProgramRun run(QEL_SHOWCASE_EXE);
    // Makes frame 2 fail on purpose: exit code 1, one error line, no OpenGL hint, and the same
    // message in the error box.
    run.Env("QEL_TEST_FAULT_FRAME", "2");
    const RunResult r = RunScene(run, 0, 5);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(CountLines(r.err, std::string("[Qel][error] ") + kStopped), 1) << r.err;
    EXPECT_EQ(CountLines(r.err, "OpenGL"), 0) << r.err;
    EXPECT_EQ(qel::test::OnlyErrorBox(run.StubLog()), kStopped);
}

// The shared libraries an executable names in its dynamic section.
std::vector<std::string> NeededLibraries(const std::string& exe)
{
    ProgramRun run("/usr/bin/readelf");
    // readelf -d lists the dynamic section, with each NEEDED entry shown as "Shared library:
    // [name]".
    const RunResult r = run.Arg("-d").Arg(exe).Run(30);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> needed;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const auto open = line.find("Shared library: [");
        if (line.find("(NEEDED)") == std::string::npos || open == std::string::npos) continue;
        // 17 is the length of "Shared library: [", and the name runs up to the next ']'.
        const auto start = open + 17;
        needed.push_back(line.substr(start, line.find(']', start) - start));
    }
    return needed;
}

bool Links(const std::vector<std::string>& needed, const std::string& prefix)
{
    // rfind at position 0 is a starts-with test, so versioned names such as libglfw.so.3 match
    // their prefix.
    return std::any_of(needed.begin(), needed.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
}

TEST(ShowcaseProgram, LinksNeitherAudioNorLuaNorModelImport)
{
    const char* const engineOnly[] = {"libopenal", "libsndfile", "liblua", "libassimp"};
    const std::vector<std::string> showcase = NeededLibraries(QEL_SHOWCASE_EXE);
    const std::vector<std::string> engine = NeededLibraries(QEL_ENGINE_EXE);
    ASSERT_TRUE(Links(showcase, "libglfw"));
    // Checks that these libraries can be seen at all, so the negative checks below cannot pass
    // vacuously.
    ASSERT_TRUE(Links(engine, "libopenal")) << "the check sees what QelEngine links";
    for (const char* lib : engineOnly) EXPECT_FALSE(Links(showcase, lib)) << lib;
}

TEST(ShowcaseProgram, ReadsItsOwnAssetsFolderNeverQelEnginesFolder)
{
    const fs::path derived = QEL_SHOWCASE_ASSETS_DIR;
    const struct
    {
        const char* folder;
        bool used;
    } cases[] = {{"assets", false}, {"showcase_assets", true}};
    for (const auto& c : cases) {
        ProgramRun run(QEL_SHOWCASE_EXE);
        // Each folder gets a copy of the derived assets with the magenta shader over the 2D one;
        // only a folder the program reads turns the view magenta and shows in the log.
        fs::copy(derived, run.Cwd() / c.folder, fs::copy_options::recursive);
        qel::test::WriteFile(run.Cwd() / c.folder / "shaders/renderer2d.frag", kMagentaFragment);
        const RunResult r = RunScene(run, 1, 3);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Image shot = LoadPng(run.Cwd() / "shot.png");
        EXPECT_EQ(Near(shot.Mean(300, 500, 300, 200), 255, 0, 255, 10), c.used) << c.folder;
        EXPECT_EQ(CountLines(r.out, "Asset folder: " + (run.Cwd() / c.folder).string()), c.used ? 1 : 0) << r.out;
    }
}

TEST(ShowcaseProgram, HomeListsTheThreeScenesAndSceneSelects)
{
    qel::test::AppHarness h;
    qel::AppConfig config = qel::showcase::ShowcaseConfig(0, nullptr);
    // Set before Start, so the harness opens a small window; "--scene 2" selects the third scene.
    config.width = 640;
    config.height = 360;
    qel::Application& app = h.Start(config, {"--scene", "2"});
    qel::showcase::AddShowcaseScenes(app);
    ASSERT_EQ(app.scenes.size(), 3u);
    EXPECT_STREQ(app.scenes[0]->GetName(), "Vudivar Ovodid");
    EXPECT_STREQ(app.scenes[1]->GetName(), "Vodire Ruzev");
    EXPECT_STREQ(app.scenes[2]->GetName(), "Divavu Dodiv");
    for (const auto& s : app.scenes) EXPECT_EQ(s->app, &app);
    EXPECT_TRUE(app.config.showHome);
    EXPECT_TRUE(app.config.showMenus);
    // The showcase installs no audio service.
    EXPECT_EQ(qel::g_Audio, nullptr) << "no audio service";
    h.Frames(2);
    EXPECT_EQ(app.currentScene, 2);

    // The green theme.
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    EXPECT_FLOAT_EQ(bg.x, 0.07f);
    EXPECT_FLOAT_EQ(bg.y, 0.10f);
    EXPECT_FLOAT_EQ(bg.z, 0.09f);
    EXPECT_FLOAT_EQ(bg.w, 0.94f);
}

TEST(ShowcaseProgram, WithoutSceneItOpensOnTheHomeMenu)
{
    qel::test::AppHarness h;
    qel::Application& app = h.Start(qel::showcase::ShowcaseConfig(0, nullptr), {"--size", "640x360"});
    qel::showcase::AddShowcaseScenes(app);
    h.Frames(2);
    // Without --scene, currentScene stays -1, which is the home menu.
    EXPECT_EQ(app.currentScene, -1);
}

// ---- The embedded table -------------------------------------------------------

std::string SourceText(const std::string& relative)
{
    // Reads a file from the source tree, relative to its root.
    return qel::test::ReadFile(fs::path(QEL_SOURCE_DIR) / relative);
}

std::string WithoutSoundLines(const std::string& text)
{
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.find("Qel.PlaySound") == std::string::npos) out += line + "\n";
    return out;
}

TEST(ShowcaseAssets, TableHoldsTheTwentyThreeEntriesInOrder)
{
    // The order is shaders first, then the starter scripts, then the scripting doc.
    const char* const paths[] = {
        "shaders/grass.frag", "shaders/grass.vert", "shaders/line.frag", "shaders/line.vert",
        "shaders/lit.frag", "shaders/lit.vert", "shaders/renderer2d.frag", "shaders/renderer2d.vert",
        "shaders/renderer2d_slots.frag", "shaders/sky.frag", "shaders/sky.vert", "shaders/water.frag", "shaders/water.vert",
        "starter/Scripts/Chaser.lua", "starter/Scripts/Door.lua", "starter/Scripts/GameInstance.lua",
        "starter/Scripts/GameMode.lua", "starter/Scripts/Hazard.lua", "starter/Scripts/JumpPad.lua",
        "starter/Scripts/LevelExit.lua", "starter/Scripts/NewScript.lua", "starter/Scripts/Spinner.lua",
        "docs/SCRIPTING.md"};
    ASSERT_EQ(qel::EmbeddedAssetCount(), 23);
    for (int i = 0; i < 23; ++i) EXPECT_STREQ(qel::EmbeddedAssetPath(i), paths[i]) << i;
    // The post and shadow shaders are not embedded, matching the plain renderer's lack of a shadow
    // pass.
    for (const char* absent : {"shaders/post.vert", "shaders/post.frag", "shaders/shadow.vert", "shaders/shadow.frag"})
        EXPECT_EQ(qel::FindEmbeddedAsset(absent), nullptr) << absent;
}

TEST(ShowcaseAssets, OwnShadersAndQelEnginesOthers)
{
    for (const char* own : {"shaders/lit.frag", "shaders/grass.frag"}) {
        // lit.frag and grass.frag come from the showcase's own folder and differ from the engine's
        // copies.
        EXPECT_EQ(qel::GetEmbeddedAsset(own), SourceText(std::string("showcase/assets/") + own)) << own;
        EXPECT_NE(qel::GetEmbeddedAsset(own), SourceText(std::string("assets/") + own)) << own;
    }
    for (const char* shared : {"shaders/lit.vert", "shaders/grass.vert", "shaders/sky.frag", "shaders/renderer2d.vert",
                               "shaders/water.frag", "starter/Scripts/Chaser.lua", "starter/Scripts/NewScript.lua"})
        EXPECT_EQ(qel::GetEmbeddedAsset(shared), SourceText(std::string("assets/") + shared)) << shared;
    // These two scripts are embedded with their sound lines removed.
    for (const char* script : {"starter/Scripts/Hazard.lua", "starter/Scripts/JumpPad.lua"})
        EXPECT_EQ(qel::GetEmbeddedAsset(script), WithoutSoundLines(SourceText(std::string("assets/") + script)))
            << script;
}

// The derivation rule on fixture texts, as the build runs it.
TEST(ShowcaseAssets, DerivationDropsSoundLinesAndSections)
{
    // An engine tree and an own tree in a temporary folder; the script takes the output folder,
    // the engine folder, the own folder, then the paths to derive.
    qel::test::TempDir dir;
    qel::test::WriteFile(dir / "engine/starter/Scripts/Hazard.lua",
                         "local M = {}\nfunction M:OnPlayerEnter()\n    Qel.PlaySound(\"hit\")\n"
                         "    Qel.Damage(1)\nend\nreturn M\n");
    const std::string chaser = "function M:OnPlayerEnter()\n    Qel.PlaySound(\"hit\")\nend\n";
    qel::test::WriteFile(dir / "engine/starter/Scripts/Chaser.lua", chaser);
    qel::test::WriteFile(dir / "engine/docs/SCRIPTING.md",
                         "# Scripting Qel\n\nIntro.\n\n## Recipes\n\n### A sound on a pickup\n\nKept.\n\n"
                         "```lua\n# not a heading\n```\n\n"
                         "## Sound and music\n\nPlay a sound.\n\n### Positional sound\n\nNear.\n\n"
                         "## Materials (PBR)\n\nRoughness.\n");
    qel::test::WriteFile(dir / "engine/shaders/lit.frag", "engine lit");
    qel::test::WriteFile(dir / "own/shaders/lit.frag", "showcase lit");
    ProgramRun run("/usr/bin/python3");
    const RunResult r = run.Arg(std::string(QEL_SOURCE_DIR) + "/scripts/showcase_assets.py")
                            .Arg((dir / "out").string()).Arg((dir / "engine").string()).Arg((dir / "own").string())
                            .Arg("starter/Scripts/Hazard.lua").Arg("starter/Scripts/Chaser.lua")
                            .Arg("docs/SCRIPTING.md").Arg("shaders/lit.frag")
                            .Run(30);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Hazard loses only its PlaySound line.
    EXPECT_EQ(qel::test::ReadFile(dir / "out/starter/Scripts/Hazard.lua"),
              "local M = {}\nfunction M:OnPlayerEnter()\n    Qel.Damage(1)\nend\nreturn M\n");
    EXPECT_EQ(qel::test::ReadFile(dir / "out/starter/Scripts/Chaser.lua"), chaser) << "only the listed scripts change";
    // The doc is cut from "## Sound and music" to its end, including the later Materials section,
    // while a sound recipe under Recipes and the '#' line inside the code fence stay.
    EXPECT_EQ(qel::test::ReadFile(dir / "out/docs/SCRIPTING.md"),
              "# Scripting Qel\n\nIntro.\n\n## Recipes\n\n### A sound on a pickup\n\nKept.\n\n"
              "```lua\n# not a heading\n```\n\n");
    // A file in the own tree replaces the engine's copy of the same path.
    EXPECT_EQ(qel::test::ReadFile(dir / "out/shaders/lit.frag"), "showcase lit");
}

} // namespace
