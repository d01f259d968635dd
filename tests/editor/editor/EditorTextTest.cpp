// The editor's text rules: window title, status line, game names,
// "editor.ini" lines, the scene extension, the Outliner filter and the
// start-up hook values.
#include "editor/EditorText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qel::TestCamera;

// Each case gives a path and a dirty flag with the whole title. An empty path reads "Untitled", a
// path with folders keeps only its last part, and the "*" goes right after the name, before " - "
// and the version.
TEST(EditorTitle, NamesTheFileMarksChangesAndEndsWithTheVersion)
{
    struct Case
    {
        const char* path;
        bool dirty;
        const char* title;
    };
    const Case cases[] = {
        {"", false, "Untitled - Qel Editor 0.8.1"},
        {"", true, "Untitled* - Qel Editor 0.8.1"},
        {"/home/u/QelProjects/MyGame/Levels/Arena.qel", true, "Arena.qel* - Qel Editor 0.8.1"},
        {"Arena.qel", false, "Arena.qel - Qel Editor 0.8.1"},
    };
    for (const Case& c : cases) EXPECT_EQ(qel::EditorWindowTitle(c.path, c.dirty), c.title) << c.path;
}

TEST(EditorStatus, CountsObjectsAndFlagsErrorsAndUnsavedChanges)
{
    // 59.6 frames per second shows as "60 FPS", so the figure is rounded, not cut. The gap where
    // "(unsaved)" would go still keeps its spaces.
    EXPECT_EQ(qel::EditorStatusText(0, 0, 0, false, 59.6f), "0 objects      60 FPS");
    EXPECT_EQ(qel::EditorStatusText(3, 3, 12, true, 30.0f),
              "SCRIPT ERRORS - see Console   12 objects   (unsaved)   30 FPS");
    // No figure while the loop rests, never the last one before it.
    EXPECT_EQ(qel::EditorStatusText(0, 0, 5, false, 0.0f), "5 objects      resting");
}

// "SCRIPT ERRORS" appears only when errors equals scriptErrors. An import error alone, or 4 errors
// of which 1 came from scripts, gives the plain "ERRORS" prefix.
TEST(EditorStatus, NamesScriptErrorsOnlyWhenScriptsCausedThemAll)
{
    struct Case
    {
        int errors;
        int scriptErrors;
        const char* text;
    };
    const Case cases[] = {
        {1, 0, "ERRORS - see Console   2 objects      60 FPS"},         // an import failed
        {4, 1, "ERRORS - see Console   2 objects      60 FPS"},         // both kinds
        {2, 2, "SCRIPT ERRORS - see Console   2 objects      60 FPS"},  // scripts only
    };
    for (const Case& c : cases)
        EXPECT_EQ(qel::EditorStatusText(c.errors, c.scriptErrors, 2, false, 60.0f), c.text) << c.errors;
}

TEST(EditorStatus, NeverLongerThanItsLimit)
{
    // The largest count, an FLT_MAX frame rate and every flag together give the widest text. It
    // must still fit kStatusTextMax, and if it is cut, the error prefix must stay at its start
    // (rfind at 0 checks "starts with").
    const std::string text = qel::EditorStatusText(1, 1, static_cast<std::size_t>(-1), true, FLT_MAX);
    EXPECT_LE(text.size(), qel::kStatusTextMax);
    EXPECT_EQ(text.rfind("SCRIPT ERRORS", 0), 0u);
}

TEST(EditorGameName, ForbiddenCharactersRemovedAndEmptyOrDotsBecomeMyGame)
{
    struct Case
    {
        const char* typed;
        const char* name;
    };
    const Case cases[] = {
        {"Space Hop", "Space Hop"},       {"a\\b/c:d*e?f\"g<h>i|j", "abcdefghij"},
        {"\\/:*?\"<>|", "MyGame"},        {"", "MyGame"},
        {"..", "MyGame"},                 {"./.", "MyGame"},
        {"v1.2", "v1.2"},                 {".hidden", ".hidden"},
    };
    for (const Case& c : cases) EXPECT_EQ(qel::CleanGameName(c.typed), c.name) << c.typed;
}

TEST(EditorIni, EveryLastSceneLineInOrderOthersIgnored)
{
    // Only lines that start with the exact, case-sensitive key "lastScene=" count, each in file
    // order. "LASTSCENE=", "width=" and "lastScen" without "=" are skipped, and an empty value is
    // kept as an empty entry.
    std::istringstream in("lastScene=/a/One.qel\nLASTSCENE=/b.qel\nwidth=3\nlastScene=\nlastScene=/c/Two.qel\n"
                          "lastScen\n");
    EXPECT_EQ(qel::ReadLastScenes(in), (std::vector<std::string>{"/a/One.qel", "", "/c/Two.qel"}));
    std::istringstream empty("");
    EXPECT_TRUE(qel::ReadLastScenes(empty).empty());
}

TEST(EditorIni, WritesOneLine)
{
    EXPECT_EQ(qel::EditorIniText("/p/Levels/Main.qel"), "lastScene=/p/Levels/Main.qel\n");
    // What EditorIniText writes, ReadLastScenes reads back as the same single path.
    std::istringstream back(qel::EditorIniText("/p/x.qel"));
    EXPECT_EQ(qel::ReadLastScenes(back), std::vector<std::string>{"/p/x.qel"});
}

// ".qel" counts only as the exact lower-case ending of the whole path. A folder named "l.qel" does
// not count, and ".QEL" or ".qel.bak" get a further ".qel" appended.
TEST(EditorSceneExtension, AppendedUnlessExactlyQel)
{
    struct Case
    {
        const char* path;
        const char* saved;
    };
    const Case cases[] = {
        {"/l/Arena", "/l/Arena.qel"},          {"/l/Arena.qel", "/l/Arena.qel"},
        {"/l/Arena.QEL", "/l/Arena.QEL.qel"},  {"/l/Arena.txt", "/l/Arena.txt.qel"},
        {"/l.qel/Arena", "/l.qel/Arena.qel"},  {"Arena.qel.bak", "Arena.qel.bak.qel"},
    };
    for (const Case& c : cases) EXPECT_EQ(qel::WithSceneExtension(c.path), c.saved) << c.path;
}

TEST(ConsolePanel, TitleCountsErrorsAndKeepsItsIdentity)
{
    // In ImGui the text after "###" is the window's identity, so the shown error count can change
    // without ImGui treating the panel as a new window.
    EXPECT_EQ(qel::ConsoleTitle(0), "Console###Console");
    EXPECT_EQ(qel::ConsoleTitle(3), "Console (3 errors)###Console");
    // The most negative int is the longest number to print, and even then the title must stay
    // within 63 bytes.
    EXPECT_LE(qel::ConsoleTitle(-2147483647 - 1).size(), 63u);
}

TEST(OutlinerFilter, AsciiCaseInsensitiveSubstring)
{
    struct Case
    {
        const char* name;
        const char* filter;
        bool shown;
    };
    // The filter may match anywhere in the name, with ASCII letters folded to either case. An
    // empty filter shows every name, even an empty one, while a non-empty filter never matches an
    // empty name.
    const Case cases[] = {
        {"Rock", "ROCK", true},   {"rock 2", "ROCK", true}, {"Big Rock", "ROCK", true},
        {"Crate", "ROCK", false}, {"", "a", false},         {"", "", true},
        {"Ämber", "ÄM", true},    {"ämber", "ÄM", false},  // bytes above ASCII are compared as they are
    };
    for (const Case& c : cases) EXPECT_EQ(qel::OutlinerShows(c.name, c.filter), c.shown) << c.name << "/" << c.filter;
}

TEST(TestCameraHook, MissingOrUnreadableValuesKeepTheirDefaults)
{
    struct Case
    {
        const char* value;
        TestCamera camera;
    };
    // The "" case shows the defaults: x 0, y 5, z 10, yaw -90, pitch -20. Values fill from the
    // left. nan and inf each fall back to their own default while later fields are still read, but
    // a field that is no number at all ("x,2") leaves the later fields at their defaults too.
    // Pitch is clamped to -89..89.
    const Case cases[] = {
        {"1,2", {1, 2, 10, -90, -20}},
        {"1,2,3,45,-10", {1, 2, 3, 45, -10}},
        {"", {0, 5, 10, -90, -20}},
        {"x,2", {0, 5, 10, -90, -20}},
        {"nan,inf,3,-inf,5", {0, 5, 3, -90, 5}},
        {"0,0,0,0,120", {0, 0, 0, 0, 89}},
        {"0,0,0,0,-1e9", {0, 0, 0, 0, -89}},
    };
    for (const Case& c : cases) {
        const TestCamera got = qel::ParseTestCamera(c.value);
        EXPECT_EQ(got.x, c.camera.x) << c.value;
        EXPECT_EQ(got.y, c.camera.y) << c.value;
        EXPECT_EQ(got.z, c.camera.z) << c.value;
        EXPECT_EQ(got.yaw, c.camera.yaw) << c.value;
        EXPECT_EQ(got.pitch, c.camera.pitch) << c.value;
    }
}

TEST(ImportHook, NonEmptyPartsInOrder)
{
    // Empty parts between, before or after semicolons are dropped, so ";;" alone gives nothing.
    EXPECT_EQ(qel::SplitImportList("/t/a.png;;/m/b.obj;"), (std::vector<std::string>{"/t/a.png", "/m/b.obj"}));
    EXPECT_TRUE(qel::SplitImportList("").empty());
    EXPECT_TRUE(qel::SplitImportList(";;").empty());
}

// The Gems tip shows only when nothing gives the players a goal: no
// collectible, and no Game Mode whose rules may make the goals.
TEST(ExportTips, NameWhatTheLevelLacks)
{
    constexpr const char* kStart = "Tip: add a Player Start so players spawn in the right place.";
    constexpr const char* kGems = "Tip: add Gems to give players a goal.";
    struct Case
    {
        const char* what;
        bool playerStart;
        bool gem;
        const char* gameMode;
        std::vector<std::string> tips;
    };
    const Case cases[] = {
        {"empty level", false, false, "", {kStart, kGems}},
        {"start and gem", true, true, "", {}},
        {"a gem", false, true, "", {kStart}},
        {"a Game Mode makes the goals", true, false, "Scripts/GameMode.lua", {}},
        {"a Game Mode, no start", false, false, "Scripts/GameMode.lua", {kStart}},
    };
    // Each case builds both objects and only the flags change, so a Gem object that is not
    // collectible still leaves the level without a goal.
    for (const Case& c : cases) {
        qel::World world;
        world.CreateEntity("Start")->playerStart = c.playerStart;
        qel::Entity* gem = world.CreateEntity("Gem");
        gem->behaviour.emplace().collectible = c.gem;
        // An empty script path means the level has no Game Mode.
        world.settings.gameModeScript = c.gameMode;
        EXPECT_EQ(qel::ExportGameTips(world), c.tips) << c.what;
    }
}

TEST(ContentFilter, AnEmptyResultSaysWhatFoundNothing)
{
    // The filter text is quoted in the message exactly as given.
    EXPECT_EQ(qel::NoMatchesText("door"), "No matches for 'door'");
}

} // namespace
