// QelEngine's editor run as a program under Xvfb: the panels on screen at
// their layout places, the Welcome window by the setting, and a project
// that a second start leaves alone.
#include "AppHarness.h"
#include "ImageFiles.h"
#include "TestSupport.h"
#include "content/ImportProgress.h"
#include "core/DockLayout.h"
#include "core/Process.h"
#include "editor/PlaceCatalogue.h"
#include "world/SceneFile.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;
using qel::test::Image;
using qel::test::ProgramRun;
using qel::test::RunResult;

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
// The menu bar and the status bar are one frame tall: the 16 px font plus
// the theme's frame padding above and below.
constexpr float kBarHeight = 30.0f;
// The Welcome window's "Start creating" button colour.
constexpr double kPrimary[3] = {0.07 * 255, 0.42 * 255, 0.47 * 255};

Image RunEditor(ProgramRun& run, int frames = 5)
{
    const RunResult r = run.Arg("--editor")
                            .Arg("--size")
                            .Arg("1600x900")
                            .Arg("--frames")
                            .Arg(std::to_string(frames))
                            .Arg("--screenshot")
                            .Arg("shot.png")
                            .Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return qel::test::LoadPng(run.Cwd() / "shot.png");
}

double Distance(const std::vector<double>& a, const std::vector<double>& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Pixels of the image within `tolerance` of a colour, in a rectangle.
int CountNear(const Image& shot, const double (&colour)[3], int x0, int y0, int w, int h, double tolerance)
{
    int count = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const std::uint8_t* p = shot.At(x, y);
            if (std::abs(p[0] - colour[0]) <= tolerance && std::abs(p[1] - colour[1]) <= tolerance &&
                std::abs(p[2] - colour[2]) <= tolerance)
                ++count;
        }
    return count;
}

TEST(EditorProgram, PanelsAndBarsAtTheirPlaces)
{
    ProgramRun run;
    qel::test::WriteFile(run.Cwd() / "qel_settings.ini", "show_welcome=0\n");
    const Image shot = RunEditor(run);
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    const qel::compat::DockLayout l = qel::compat::ComputeDockLayout(
        {ImVec2(0.0f, kBarHeight), ImVec2(static_cast<float>(kWidth), kHeight - 2.0f * kBarHeight)});
    // Each panel's right padding shows a window's background; the splitter
    // gaps between them show what lies behind the panels.
    const qel::compat::DockRect panels[] = {l.rightTop};
    const std::vector<double> inside =
        shot.Mean(static_cast<int>(l.rightTop.pos.x) + 4, static_cast<int>(l.rightTop.pos.y + l.rightTop.size.y) - 40, 12, 20);
    for (const qel::compat::DockRect& r : panels) {
        const std::vector<double> probe =
            shot.Mean(static_cast<int>(r.pos.x + r.size.x) - 16, static_cast<int>(r.pos.y + r.size.y) - 40, 12, 20);
        EXPECT_LT(Distance(probe, inside), 3.0) << r.pos.x << "," << r.pos.y;
    }
    const int gapX = static_cast<int>(l.left.pos.x + l.left.size.x);
    const std::vector<double> gap = shot.Mean(gapX, 200, 2, 300);
    EXPECT_GT(Distance(gap, inside), 3.0);
    // Menu bar on top, status bar at the bottom: neither is the panel background.
    EXPECT_GT(Distance(shot.Mean(600, 2, 200, 20), inside), 3.0);
    EXPECT_GT(Distance(shot.Mean(900, kHeight - 20, 100, 10), inside), 3.0);
    EXPECT_EQ(CountNear(shot, kPrimary, 400, 500, 800, 350, 6.0), 0);
}

TEST(EditorProgram, WelcomeWindowByDefault)
{
    ProgramRun run;
    const Image shot = RunEditor(run);
    ASSERT_FALSE(shot.Empty());
    // The full-width "Start creating" button of the centred Welcome window.
    EXPECT_GT(CountNear(shot, kPrimary, 400, 500, 800, 350, 6.0), 5000);
}

// Every regular file under a folder with its bytes and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = {qel::test::ReadFile(e.path()), e.last_write_time()};
    return files;
}

TEST(EditorProgram, ScaffoldsANewProjectAndLeavesItAloneNextTime)
{
    ProgramRun first;
    RunEditor(first, 2);
    const fs::path project = first.Cwd() / "project";
    for (const char* rel : {"Levels/Main.qel", "Scripts", "Prefabs", "SCRIPTING.md"})
        EXPECT_TRUE(fs::exists(project / rel)) << rel;
    qel::test::WriteFile(project / "SCRIPTING.md", "my notes\n");
    const auto before = Snapshot(project);

    ProgramRun second;
    second.Env("QEL_PROJECT", project.string());
    RunEditor(second, 2);
    EXPECT_EQ(Snapshot(project), before);
    EXPECT_FALSE(fs::exists(second.Home() / "Documents" / "QelProjects" / "editor.ini"));
}

TEST(EditorProgram, WebExportHookWritesThePageOrSaysThePlayerIsMissing)
{
    ProgramRun run;
    const fs::path page = run.Cwd() / "out" / "game.html";
    fs::create_directories(page.parent_path());
    run.Env("QEL_TEST_WEBEXPORT", page.string());
    const RunResult r = run.Arg("--editor").Arg("--size").Arg("800x450").Arg("--frames").Arg("2").Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The page is built only where emscripten was present at build time.
    const bool havePlayer = fs::exists(fs::path(QEL_ENGINE_EXE).parent_path() / "WebPlayer" / "qel_webplayer.html");
    if (havePlayer) {
        EXPECT_EQ(qel::test::CountLines(r.out, "Web game exported!"), 1) << r.out;
        const std::string html = qel::test::ReadFile(page);
        EXPECT_NE(html.find("<title>TestWebGame</title>"), std::string::npos);
        EXPECT_NE(html.find("/*QEL_GAME_DATA_BEGIN*/{"), std::string::npos);
    } else {
        EXPECT_EQ(qel::test::CountLines(r.out, "Web export needs the web player"), 1) << r.out;
        EXPECT_FALSE(fs::exists(page));
    }
}

TEST(EditorProgram, ALevelNamingTwoFilesThatOnceHungItOpensWithOneLineEach)
{
    ProgramRun first;
    RunEditor(first, 2);
    const fs::path project = first.Cwd() / "project";
    // The first level the editor opens, one box for each file.
    const char* const names[] = {"Radiance.png", "CutGif.png"};
    qel::World level;
    for (const qel::test::HostileImage& hostile : qel::test::HostileImages()) {
        if (std::find(std::begin(names), std::end(names), hostile.name) == std::end(names)) continue;
        qel::test::WriteFile(project / "Assets" / "Textures" / hostile.name, hostile.bytes);
        qel::Entity* box =
            qel::SpawnPlaceItem(level, 0, glm::vec3(static_cast<float>(level.entities.size()) * 2.0f, 0, -5));
        box->mesh->texture = "Assets/Textures/" + hostile.name;
    }
    ASSERT_EQ(level.entities.size(), std::size(names));
    ASSERT_TRUE(qel::SaveSceneFile(level, (project / "Levels" / "Main.qel").string()));

    ProgramRun second;
    second.Env("QEL_PROJECT", project.string());
    // A hang would hold the run until its time limit.
    const RunResult r = second.Arg("--editor").Arg("--size").Arg("1600x900").Arg("--frames").Arg("3").Run();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string said = r.out + r.err;
    for (const qel::test::HostileImage& hostile : qel::test::HostileImages()) {
        if (std::find(std::begin(names), std::end(names), hostile.name) == std::end(names)) continue;
        EXPECT_EQ(qel::test::CountLines(said, "Failed to load texture " +
                                                  (project / "Assets" / "Textures" / hostile.name).string() + ": it " +
                                                  hostile.reason),
                  1)
            << said;
    }
}

TEST(EditorProgram, ImportHookLandsFilesInTheProjectAndPlacesTheModel)
{
    // A one-metre cube, its faces counter-clockwise from outside.
    const std::string cube = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                             "f 1 4 3 2\nf 5 6 7 8\nf 1 5 8 4\nf 2 3 7 6\nf 4 8 7 3\nf 1 2 6 5\n";
    const auto run = [&](bool import, RunResult& r) {
        ProgramRun editor;
        qel::test::WriteFile(editor.Cwd() / "qel_settings.ini", "show_welcome=0\n");
        if (import) {
            const fs::path in = editor.Cwd() / "in";
            qel::test::WriteFile(in / "Box.obj", cube);
            qel::test::WriteFile(in / "notes.txt", "x");
            const unsigned char pixels[3] = {200, 40, 40};
            EXPECT_NE(stbi_write_bmp((in / "Red.bmp").c_str(), 1, 1, 3, pixels), 0);
            editor.Env("QEL_TEST_IMPORT", (in / "Box.obj").string() + ";" + (in / "notes.txt").string() + ";" +
                                              (in / "Red.bmp").string());
        }
        r = editor.Arg("--editor").Arg("--size").Arg("1600x900").Arg("--frames").Arg("3").Arg("--screenshot")
                .Arg("shot.png").Run();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (import) {
            const fs::path project = editor.Cwd() / "project";
            EXPECT_TRUE(fs::is_regular_file(project / "Assets" / "Models" / "Box.qelmesh"));
            EXPECT_TRUE(fs::is_regular_file(project / "Assets" / "Textures" / "Red.bmp"));
        }
        return qel::test::LoadPng(editor.Cwd() / "shot.png");
    };
    RunResult plain, imported;
    const Image before = run(false, plain);
    const Image after = run(true, imported);
    EXPECT_EQ(qel::test::CountLines(imported.out, "Imported model Assets/Models/Box.qelmesh: 12 triangles, "
                                                   "1.00 x 1.00 x 1.00 m"), 1) << imported.out;
    EXPECT_EQ(qel::test::CountLines(imported.out, "Imported texture Assets/Textures/Red.bmp (1x1)"), 1);
    EXPECT_EQ(qel::test::CountLines(imported.out, "Can't import notes.txt - supported: FBX, OBJ, glTF, GLB, PNG, "
                                                  "JPG, TGA, BMP, WAV, MP3, FLAC."),
              2);  // the line and the popup's
    // The cube and its selection handles stand in the middle of the viewport.
    const qel::compat::DockLayout l = qel::compat::ComputeDockLayout(
        {ImVec2(0.0f, kBarHeight), ImVec2(static_cast<float>(kWidth), kHeight - 2.0f * kBarHeight)});
    const int cx = static_cast<int>(l.centre.pos.x + l.centre.size.x * 0.5f);
    const int cy = static_cast<int>(l.centre.pos.y + l.centre.size.y * 0.5f);
    int changed = 0;
    for (int y = cy - 60; y < cy + 60; ++y)
        for (int x = cx - 60; x < cx + 60; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(before.At(x, y)[c] - after.At(x, y)[c]) > 24) {
                    ++changed;
                    break;
                }
    EXPECT_GT(changed, 400);
}

// The X window of a process of ours, once it has one.
std::string WindowOf(pid_t pid)
{
    const qel::ProcessResult found =
        qel::RunProcess({"timeout", "60", "xdotool", "search", "--sync", "--all", "--pid", std::to_string(pid), "--name",
                         "Qel"},
                        true);
    const std::string& out = found.output;
    return out.substr(0, out.find('\n'));
}

TEST(EditorProgram, AHookImportHeldInItsReadingIsCancelledByEscAndLeavesNothing)
{
    // Frames the window must present while the importer works.
    constexpr std::int64_t kFramesWhileImporting = 5;
    // A display of its own: on a shared one, another test's window that
    // takes the focus as it opens would take the Esc.
    const qel::test::PrivateDisplay display;
    ProgramRun editor;
    qel::test::WriteFile(editor.Cwd() / "qel_settings.ini", "show_welcome=0\n");
    const fs::path big = editor.Cwd() / "in" / "Big.obj";
    qel::test::WriteFile(big, "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nf 1 4 3 2\n");
    editor.Env("QEL_TEST_IMPORT", big.string());
    // It waits in its reading until cancelled, however quick the machine.
    editor.Env("QEL_TEST_IMPORT_HOLD", qel::ImportPhaseText(qel::ImportPhase::Reading));
    const fs::path counter = editor.Cwd() / "frames";
    editor.Env("QEL_TEST_FRAME_COUNTER", counter.string());
    // The frame limit waits for the import, so Esc is what ends the run.
    editor.Arg("--editor").Arg("--size").Arg("1600x900").Arg("--frames").Arg("3");
    RunResult r;
    std::atomic<bool> ended{false};
    std::thread run([&] {
        r = editor.Run();
        ended = true;
    });

    const fs::path project = editor.Cwd() / "project";
    const auto staging = [&] {
        std::error_code ec;
        for (fs::directory_iterator it(project, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind(".qel-import-", 0) == 0) return true;
        return false;
    };
    // However slow the start and the frames, each wait ends with its
    // condition or with the run (which has a time limit of its own).
    const auto waitWhile = [&](const std::function<bool()>& waiting) {
        while (waiting() && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    waitWhile([&] { return !staging(); });
    const qel::ProcessResult children =
        qel::RunProcess({"pgrep", "-x", "-P", std::to_string(::getpid()), "QelEngine"}, true);
    const std::string window = WindowOf(static_cast<pid_t>(std::atoi(children.output.c_str())));
    EXPECT_FALSE(window.empty()) << children.output;
    // Keys sent to a window are ignored: it gets the focus, then the key,
    // held long enough that a slow frame sees it down.
    const auto key = [&](const char* name) {
        qel::RunProcess({"xdotool", "windowfocus", "--sync", window, "keydown", name, "sleep", "1", "keyup", name});
    };
    // The window keeps presenting frames while the importer works.
    const std::int64_t first = qel::test::FramesPresented(counter);
    waitWhile([&] { return staging() && qel::test::FramesPresented(counter) < first + kFramesWhileImporting; });
    EXPECT_GE(qel::test::FramesPresented(counter), first + kFramesWhileImporting) << "no frames while importing";
    EXPECT_TRUE(staging()) << "the import ended before Esc";
    key("Escape");
    // Without the window the import runs to its end, which ends the run too.
    run.join();

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(qel::test::CountLines(r.out, "Import of Big.obj cancelled"), 1) << r.out;
    EXPECT_FALSE(staging());
    EXPECT_FALSE(fs::exists(project / "Assets" / "Models"));
}

} // namespace

