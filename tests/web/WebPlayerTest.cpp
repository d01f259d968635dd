// The web player page in headless Chromium (SwiftShader WebGL2), driven over
// the DevTools protocol: a page exported from a fixture project runs its
// game on a canvas that follows the window with its files intact, games keep
// their own settings and function keys, endless Lua loops and loops of slow
// library calls stop within their budget while the page keeps answering,
// Lua's answers are the native game's, the page without a game says so, a
// page with damaged game data says that, two tabs of one game saving at
// once lose nothing, the driver keeps its deadline, and the guide's
// platform ride carries the player as in the native game.
#include "content/ProjectScaffold.h"
#include "content/WebExport.h"
#include "world/DefaultWorld.h"
#include "world/SceneFile.h"
#include "world/World.h"

#include "PlatformRideGame.h"
#include "TestSupport.h"
#include "WebPage.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::test::PageLoad;
using qel::test::TempDir;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct SlowCalls;

class WebPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qel::test::WebPlayerAvailable()) GTEST_SKIP() << "the web player page is not built in this build";
    }

    fs::path Screenshot() const { return m_Dir / "page.png"; }

    // The level exported from `project` as m_Dir/<file>; fails the test when it cannot be.
    fs::path Export(const std::string& sceneJson, const fs::path& project, const std::string& gameName,
                    const std::string& file)
    {
        qel::WebExportRequest request;
        request.sceneJson = sceneJson;
        request.projectFolder = project;
        request.outputPath = (m_Dir / file).string();
        request.gameName = gameName;
        request.templateCandidates = {QEL_WEB_PLAYER_PAGE};
        const qel::WebExportReport exported = qel::ExportWebPage(request);
        EXPECT_TRUE(exported.ok) << exported.message;
        return request.outputPath;
    }

    void ExpectPagePrints(const std::string& name, const std::string& script, const std::vector<std::string>& expected);

    // A level of one object running `script` (as Scripts/<object>.lua in
    // m_Dir/project), exported as m_Dir/<file>.
    fs::path ExportScriptedGame(const std::string& object, const std::string& script, const std::string& file)
    {
        const fs::path project = m_Dir / "project";
        const std::string path = "Scripts/" + object + ".lua";
        qel::test::WriteFile(project / path, script);
        qel::World level;
        level.CreateEntity(object)->script = path;
        return Export(qel::SceneToJson(level), project, object, file);
    }

    template <std::size_t N>
    nlohmann::json PlayStoppedLoops(const fs::path& project, qel::World level, const SlowCalls (&loops)[N],
                                    int firstUpdate, double answersWithinMs);

    TempDir m_Dir;
};

// The page's WebGL canvas as the driver's expressions see it.
constexpr const char* kCanvasFigures =
    "(() => { const c = document.getElementById('canvas'); const gl = c.getContext('webgl2');"
    " return JSON.stringify({ width: c.width, height: c.height, bufferWidth: gl.drawingBufferWidth,"
    " bufferHeight: gl.drawingBufferHeight, cssWidth: c.clientWidth, antialias: gl.getContextAttributes().antialias });"
    " })()";

// Whether the page's status line takes a place on the screen.
constexpr const char* kStatusShown = "getComputedStyle(document.getElementById('status')).display !== 'none'";

// Each file under /game/Assets in the page's file system as "size:sum",
// the sum of byte * (index + 1) modulo 2^32.
constexpr const char* kGameFileDigests =
    "(() => { const out = {}; for (const name of FS.readdir('/game/Assets')) {"
    " if (name === '.' || name === '..') continue; const bytes = FS.readFile('/game/Assets/' + name); let sum = 0;"
    " for (let i = 0; i < bytes.length; i++) sum = (sum + bytes[i] * (i + 1)) >>> 0;"
    " out['Assets/' + name] = bytes.length + ':' + sum; } return JSON.stringify(out); })()";

// Run before the page's own scripts: a browser without Uint8Array.fromBase64.
constexpr const char* kWithoutFromBase64 = "delete Uint8Array.fromBase64;";

std::string Digest(const std::string& bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        sum += static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) * static_cast<std::uint32_t>(i + 1);
    return std::to_string(bytes.size()) + ":" + std::to_string(sum);
}

std::string RandomBytes(std::size_t size)
{
    std::mt19937 rng(5);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

TEST_F(WebPlayer, PageWithoutAGameSaysSo)
{
    PageLoad load{"--until-status", "No game"};
    load.evals = {kStatusShown};
    const nlohmann::json report = qel::test::DrivePage(QEL_WEB_PLAYER_PAGE, Screenshot(), load);
    EXPECT_EQ(report.value("status", ""), "No game");
    EXPECT_EQ(report["evals"], nlohmann::json::array({true})) << report.dump(2);
    EXPECT_FALSE(report.value("timedOut", true));
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    // The message box is on screen: its panel is lighter than the page around it.
    const qel::test::Image shot = qel::test::LoadPng(Screenshot());
    ASSERT_EQ(shot.width, kWidth);
    EXPECT_GT(shot.Mean(kWidth / 2 - 100, kHeight / 2 - 20, 200, 40)[2], shot.Mean(0, 0, 100, 100)[2] + 10.0);
}

TEST_F(WebPlayer, ExportedFixtureProjectRunsInThePage)
{
    const fs::path project = m_Dir / "project";
    fs::create_directories(project / "Scripts");
    qel::test::WriteFile(project / "Scripts" / "Hello.lua", "print('hello from the web page')\n");

    const fs::path page = Export(qel::SceneToJson(qel::MakeDefaultWorld()), project, "TestWebGame", "game.html");

    // A frame of the full level takes a second or more in SwiftShader.
    constexpr int kFrames = 1;
    PageLoad load{"--until-frames", std::to_string(kFrames)};
    load.evals = {kCanvasFigures, kStatusShown};
    const nlohmann::json report = qel::test::DrivePage(page, Screenshot(), load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    ASSERT_EQ(report["evals"].size(), 2u) << report.dump(2);
    // Running, the status line keeps its text but leaves the picture to the game.
    EXPECT_EQ(report["evals"].at(1), false) << report.dump(2);
    // The engine multisamples its own targets: the canvas itself does not.
    const nlohmann::json canvas = nlohmann::json::parse(report["evals"].at(0).get<std::string>());
    EXPECT_FALSE(canvas.value("antialias", true)) << canvas.dump();
    EXPECT_EQ(canvas.value("bufferWidth", 0), kWidth);
    EXPECT_NE(report.value("status", "").find("frames drawn"), std::string::npos) << report.dump(2);
    EXPECT_GE(report["stats"].value("frames", 0), kFrames);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    EXPECT_TRUE(qel::test::ConsoleHas(report, "Playing: TestWebGame")) << report.dump(2);

    // The level is drawn: sky above the horizon, grass-covered ground below.
    const qel::test::Image shot = qel::test::LoadPng(Screenshot());
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    const std::vector<double> sky = shot.Mean(0, kHeight / 8, kWidth, kHeight / 8);
    const std::vector<double> ground = shot.Mean(0, kHeight * 7 / 8, kWidth, kHeight / 8);
    EXPECT_GT(sky[2], sky[0] + 30.0) << "the sky should be blue";
    EXPECT_GT(ground[1], ground[2] + 20.0) << "the ground should be green";
    EXPECT_GT(ground[1], ground[0]) << "the ground should be green";
}

TEST_F(WebPlayer, FilesArriveByteForByteWithEitherBase64Decoder)
{
    // Every padding case of base64, and a file of many read chunks that the
    // page reads in several pieces (of 4 Mi characters: 3 MiB).
    const std::map<std::string, std::string> assets = {
        {"Assets/empty.bin", ""}, {"Assets/one.bin", "\xff"}, {"Assets/two.bin", "\xfb\xff"},
        {"Assets/three.bin", "abc"}, {"Assets/big.bin", RandomBytes(7 * 1024 * 1024 + 1)}};
    for (const auto& [name, bytes] : assets) qel::test::WriteFile(m_Dir / "project" / name, bytes);
    // A name inside the block may spell the end marker.
    const fs::path page =
        Export(qel::SceneToJson(qel::World{}), m_Dir / "project", "Files/*QEL_GAME_DATA_END*/", "files.html");

    // The browser's own Uint8Array.fromBase64, and the data: URL that
    // browsers without it read.
    for (const char* beforeLoad : {"", kWithoutFromBase64}) {
        PageLoad load{"--until-frames", "1"};
        load.width = 320;
        load.height = 180;
        load.beforeLoad = beforeLoad;
        load.evals = {kGameFileDigests, "typeof Uint8Array.fromBase64"};
        const nlohmann::json report = qel::test::DrivePage(page, {}, load);
        EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
        EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
        ASSERT_EQ(report["evals"].size(), 2u) << report.dump(2);
        EXPECT_EQ(report["evals"].at(1), *beforeLoad == '\0' ? "function" : "undefined");
        const nlohmann::json digests = nlohmann::json::parse(report["evals"].at(0).get<std::string>());
        for (const auto& [name, bytes] : assets) EXPECT_EQ(digests.value(name, ""), Digest(bytes)) << name << beforeLoad;
    }
}

// A 16-bit mono WAV of a quiet square wave.
std::string SquareWav(std::uint32_t frames, std::uint32_t rate)
{
    std::string wav;
    const auto put = [&wav](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) wav += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    wav += "RIFF";
    put(36 + frames * 2, 4);
    wav += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    wav += "data";
    put(frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i) put((i / 50) % 2 != 0 ? 0x0400u : 0xFC00u, 2);
    return wav;
}

TEST_F(WebPlayer, SoundsWaitForNoDecodingAndLongOnesStream)
{
    const fs::path project = m_Dir / "project";
    // Three minutes of music (far more than the page decodes whole) and a short effect.
    qel::test::WriteFile(project / "Assets" / "music.wav", SquareWav(180 * 22050, 22050));
    qel::test::WriteFile(project / "Assets" / "blip.wav", SquareWav(4410, 44100));
    const fs::path page = ExportScriptedGame("Sounds",
                                             "local Sounds = {}\n"
                                             "function Sounds:Start()\n"
                                             "  Qel.PlayMusic('Assets/music.wav', 0.5, true)\n"
                                             "  Qel.PlaySound('Assets/blip.wav', 0.8, 1)\n"
                                             "end\nreturn Sounds\n",
                                             "sounds.html");

    // Frames enough for the effect's decoding, which runs beside them.
    PageLoad load{"--until-frames", "20"};
    load.width = 320;
    load.height = 180;
    load.evals = {
        // What the browser decoded whole, and the players streaming.
        "JSON.stringify({ decoded: FS.analyzePath('/qel-decoded/game/Assets').exists ?"
        " FS.readdir('/qel-decoded/game/Assets').filter(n => n[0] !== '.') : [],"
        " streams: Module.qelSounds.streams() })"};
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    EXPECT_FALSE(qel::test::ConsoleHas(report, "can't play")) << report.dump(2);
    ASSERT_EQ(report["evals"].size(), 1u) << report.dump(2);
    const nlohmann::json sounds = nlohmann::json::parse(report["evals"].at(0).get<std::string>());
    // The effect was decoded when first played; the music never whole: it
    // streams, looping, at its volume.
    EXPECT_EQ(sounds["decoded"], nlohmann::json::array({"blip.wav"})) << sounds.dump();
    ASSERT_EQ(sounds["streams"].size(), 1u) << sounds.dump();
    const nlohmann::json music = sounds["streams"].at(0);
    EXPECT_EQ(music.value("path", ""), "/game/Assets/music.wav") << sounds.dump();
    EXPECT_TRUE(music.value("loop", false)) << sounds.dump();
    EXPECT_FALSE(music.value("failed", true)) << sounds.dump();
    EXPECT_FLOAT_EQ(music.value("gain", 0.0f), 0.5f) << sounds.dump();
}

TEST_F(WebPlayer, StarterProjectRunsItsScriptsInThePage)
{
    const fs::path project = m_Dir / "project";
    qel::EnsureProjectScaffold(project.string());

    const fs::path page = Export(qel::test::ReadFile(project / "Levels" / "Main.qel"), project, "Starter", "starter.html");

    // The level starts in the first frame.
    const nlohmann::json report = qel::test::DrivePage(page, {}, {"--until-frames", "1"});
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    // The Game Mode script's print reaches the page's console.
    EXPECT_TRUE(qel::test::ConsoleHas(report, "Level started with 5 coins")) << report.dump(2);
}

TEST_F(WebPlayer, CanvasFollowsTheWindowAtItsPixelRatio)
{
    const fs::path page = Export(qel::SceneToJson(qel::MakeDefaultWorld()), m_Dir / "project", "TestWebGame", "game.html");

    // Smaller and at twice the pixel density: a drawing buffer of 640x360
    // shown on 320x180 CSS pixels.
    constexpr int kCssWidth = 320;
    constexpr int kCssHeight = 180;
    constexpr int kScale = 2;
    PageLoad load{"--until-frames", "1"};
    load.width = 480;
    load.height = 270;
    load.resize = std::to_string(kCssWidth) + "x" + std::to_string(kCssHeight) + "@" + std::to_string(kScale);
    load.evals = {kCanvasFigures};
    const nlohmann::json report = qel::test::DrivePage(page, Screenshot(), load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    const nlohmann::json canvas = nlohmann::json::parse(report["evals"].at(0).get<std::string>());
    EXPECT_EQ(canvas.value("width", 0), kCssWidth * kScale) << canvas.dump();
    EXPECT_EQ(canvas.value("height", 0), kCssHeight * kScale) << canvas.dump();
    EXPECT_EQ(canvas.value("bufferWidth", 0), kCssWidth * kScale) << canvas.dump();
    EXPECT_EQ(canvas.value("bufferHeight", 0), kCssHeight * kScale) << canvas.dump();
    EXPECT_EQ(canvas.value("cssWidth", 0), kCssWidth) << canvas.dump();

    // The level fills the new window: sky at the top, ground at the bottom.
    const qel::test::Image shot = qel::test::LoadPng(Screenshot());
    ASSERT_EQ(shot.width, kCssWidth * kScale);
    ASSERT_EQ(shot.height, kCssHeight * kScale);
    const std::vector<double> sky = shot.Mean(0, shot.height / 8, shot.width, shot.height / 8);
    const std::vector<double> ground = shot.Mean(0, shot.height * 7 / 8, shot.width, shot.height / 8);
    EXPECT_GT(sky[2], sky[0] + 30.0) << "the sky should be blue";
    EXPECT_GT(ground[1], ground[2] + 20.0) << "the ground should be green";
}

TEST_F(WebPlayer, SettingsAreStoredUnderTheGamesOwnKey)
{
    // F1 switches the developer tools and saves the settings: they land under
    // a key of this game's own, so another game's page keeps its settings.
    const std::string level = qel::SceneToJson(qel::World{});
    const fs::path page = Export(level, m_Dir / "project", "FirstGame", "first.html");
    PageLoad load{"--until-frames", "1"};
    load.width = 320;
    load.height = 180;
    load.presses = {"F1"};
    load.evals = {"JSON.stringify(Object.assign({}, window.localStorage))"};
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    const nlohmann::json storage = nlohmann::json::parse(report["evals"].at(0).get<std::string>());
    ASSERT_EQ(storage.size(), 1u) << storage.dump();
    EXPECT_EQ(storage.begin().key(), "FirstGame/qel_settings.ini");
    EXPECT_NE(storage.begin().value().get<std::string>().find("dev_tools=1"), std::string::npos) << storage.dump();
}

TEST_F(WebPlayer, GameFunctionKeysStayWithTheGame)
{
    // Left to the browser, F1 opens its help in a new tab (the page is hidden
    // and stops drawing) and F5 reloads the page.
    const fs::path page = Export(qel::SceneToJson(qel::World{}), m_Dir / "project", "KeyGame", "keys.html");
    PageLoad load{"--until-frames", "1"};
    load.width = 320;
    load.height = 180;
    load.presses = {"F1", "F5"};
    load.evals = {"document.visibilityState", "performance.getEntriesByType('navigation')[0].type"};
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    EXPECT_EQ(report.value("evals", nlohmann::json()), nlohmann::json::array({"visible", "navigate"})) << report.dump(2);
}

// ---- Slow library calls ----------------------------------------------------------

// An object whose script, from its Update number `update` on, says it starts,
// makes the data of `setUp`, says it loops and runs `loop` over it: library
// calls a tenth of a second or so long, a few instructions apart. The call's
// budget covers the making too, which a busy machine slows.
struct SlowCalls
{
    const char* name;  // of the object and of its script
    const char* setUp;
    const char* loop;
};

const SlowCalls kSlowCalls[] = {
    {"LoadLoop", "local chunk = '--' .. string.rep('x', 6000000)", "for i = 1, 1e9 do load(chunk) end"},
    {"LengthLoop", "local text = string.rep('a', 40000000)", "while true do utf8.len(text) end"},
    {"LengthLoopInACoroutine", "local text = string.rep('a', 40000000)",
     "coroutine.wrap(function() while true do utf8.len(text) end end)()"},
    // Values pushed, each read through a C function.
    {"UnpackLoop", "local list = setmetatable({}, { __index = math.type })",
     "while true do table.unpack(list, 1, 999000) end"},
    // One step of the iterator passing every continuation byte.
    {"CodesLoop", "local text = 'a' .. string.rep('\\x80', 40000000)",
     "while true do for _ in utf8.codes(text) do end end"},
    {"PlainFindLoop", "local text = string.rep('a', 40000000)", "while true do string.find(text, 'ab', 1, true) end"},
};

// Frames between two objects' loops: one stop per frame.
constexpr int kFramesApart = 3;
// From a loop's start: a call's budget is one second; the page may take one
// library call more, and a busy machine's stalls on top (the quiet machine's
// figures are bench_web_player's). A loop the budget misses holds the page
// for tens of seconds.
constexpr double kStopWithinMs = 1000.0 + 5000.0;
// The page's longest wait also holds the making of a loop's data: tens of
// megabytes of fresh memory, which a busy machine slows many times over.
constexpr double kMakingAndStopWithinMs = kStopWithinMs + 5000.0;

std::string SlowCallsScript(const SlowCalls& slow, int update)
{
    return std::string("local Slow = { updates = 0 }\n"
                       "function Slow:Update()\n"
                       "  self.updates = self.updates + 1\n"
                       "  if self.updates < ") +
           std::to_string(update) + " then return end\n  print('" + slow.name + " starts')\n  " + slow.setUp +
           "\n  print('" + slow.name + " loops')\n  " + slow.loop + "\nend\nreturn Slow\n";
}

// The page's time (ms since the epoch) of the first console line holding
// every one of parts; -1 when there is none.
double ConsoleTime(const nlohmann::json& report, const std::vector<std::string>& parts)
{
    for (const auto& line : report.value("console", nlohmann::json::array())) {
        const std::string text = line.value("text", "");
        bool all = true;
        for (const std::string& part : parts) all = all && text.find(part) != std::string::npos;
        if (all) return line.value("time", -1.0);
    }
    return -1.0;
}

// The page of level with an object beside it for each loop, one loop
// kFramesApart frames after the other from firstUpdate on, played until
// every loop had its turn: the page keeps answering within answersWithinMs.
template <std::size_t N>
nlohmann::json WebPlayer::PlayStoppedLoops(const fs::path& project, qel::World level, const SlowCalls (&loops)[N],
                                           int firstUpdate, double answersWithinMs)
{
    int update = firstUpdate;
    for (const SlowCalls& slow : loops) {
        update += kFramesApart;
        const std::string script = std::string("Scripts/") + slow.name + ".lua";
        qel::test::WriteFile(project / script, SlowCallsScript(slow, update));
        level.CreateEntity(slow.name)->script = script;
    }
    const fs::path page = Export(qel::SceneToJson(level), project, "Loops", "loops.html");
    PageLoad load{"--until-frames", std::to_string(update + kFramesApart)};
    load.width = 320;
    load.height = 180;
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_EQ(report.value("exceptions", nlohmann::json::array()).size(), 0u) << report.dump(2);
    EXPECT_LT(report.value("longestAnswerMs", -1.0), answersWithinMs) << report.dump(2);
    return report;
}

// Each loop's object is named with its script and stopped for its time,
// within withinMs of the loop's start on the page's own clock (a busy
// machine may stop it while its data is made).
template <std::size_t N>
void ExpectEachStopped(const nlohmann::json& report, const SlowCalls (&loops)[N], double withinMs)
{
    for (const SlowCalls& slow : loops) {
        SCOPED_TRACE(slow.name);
        const double started = ConsoleTime(report, {std::string(slow.name) + " starts"});
        const double stopped =
            ConsoleTime(report, {std::string(slow.name) + " (Scripts/" + slow.name + ".lua) in Update: ",
                                 "script stopped: it ran longer than 1.0 seconds"});
        ASSERT_GT(started, 0.0) << report.dump(2);
        ASSERT_GT(stopped, 0.0) << report.dump(2);
        const double looped = ConsoleTime(report, {std::string(slow.name) + " loops"});
        if (looped > 0.0) {
            EXPECT_LT(stopped - looped, withinMs);
        }
    }
}

TEST_F(WebPlayer, LoopsOfSlowLibraryCallsStopWithinTheirBudgetAndThePageKeepsAnswering)
{
    const nlohmann::json report =
        PlayStoppedLoops(m_Dir / "project", qel::World(), kSlowCalls, 0, kMakingAndStopWithinMs);
    ExpectEachStopped(report, kSlowCalls, kStopWithinMs);
}

// ---- Long values -----------------------------------------------------------------

// Work on long values that no instruction count sees: a string converted to
// a number, each piece a load reader returns, strings compared or found
// equal, a C function as a coroutine's body. The values are globals that an
// object of their own builds first, one step an Update, so that each step
// has a budget of its own: A is a 40 MB numeric string that converts to 0
// (reading it whole), P 40 MB of spaces, B1 and B3 equal 40 MB strings that
// are not the same string.
const char* const kLongValueSteps[] = {
    "A = string.rep('0', 5000000)", "A = A .. A", "A = A .. A", "A = A .. A", "A = '0.' .. A .. '1'",
    "P = string.rep(' ', 5000000)", "P = P .. P", "P = P .. P", "P = P .. P",
    "B1 = string.rep('a', 5000000)", "B1 = B1 .. B1", "B1 = B1 .. B1", "B1 = B1 .. B1", "B3 = B1 .. 'a'",
    "B1 = B1 .. 'a'",
};

const SlowCalls kLongValueLoops[] = {
    {"AbsOfANumericString", "", "while true do math.abs(A) end"},
    {"ForLimitANumericString", "", "while true do for i = 1, A do break end end"},
    {"FormatANumericString", "", "while true do string.format('%99d', A) end"},
    {"RepANumericCount", "", "while true do ('x'):rep(A) end"},
    {"ConcatMetamethod", "", "local M = setmetatable({}, { __concat = math.abs }) while true do local _ = A .. M end"},
    {"CFunctionAsCoroutine", "", "while true do coroutine.wrap(math.abs)(A) end"},
    {"LoadReaderForEver", "", "load(function() return P end)"},
    {"LoadCoroutineReader", "", "load(coroutine.wrap(function() while true do coroutine.yield(P) end end))"},
    {"SortLongStrings", "",
     "local T = {} for i = 1, 4000 do T[i] = i % 2 == 0 and B1 or B3 end while true do table.sort(T) end"},
    {"LessThanLongStrings", "", "while true do local _ = B1 < B3 end"},
    {"EqualLongStrings", "", "while true do local _ = B1 == B3 end"},
};

// The script of the object that builds the long values.
std::string LongValuesScript()
{
    std::string script = "local steps = {\n";
    for (const char* step : kLongValueSteps) script += std::string("  function() ") + step + " end,\n";
    return script + "}\nlocal Values = { updates = 0 }\n"
                    "function Values:Update()\n"
                    "  self.updates = self.updates + 1\n"
                    "  if steps[self.updates] then steps[self.updates]() end\n"
                    "end\nreturn Values\n";
}

// The call's budget of one second, the page's own stop, and room for a busy
// machine: what is measured is that the page stops the loop itself and
// keeps answering, not how fast (bench_web_player times that).
constexpr double kLongValueStopWithinMs = 11000.0;

TEST_F(WebPlayer, LoopsOverLongValuesStopWithinTheirBudgetAndThePageKeepsAnswering)
{
    const fs::path project = m_Dir / "project";
    qel::World level;
    qel::test::WriteFile(project / "Scripts" / "Values.lua", LongValuesScript());
    level.CreateEntity("Values")->script = "Scripts/Values.lua";
    const nlohmann::json report = PlayStoppedLoops(project, std::move(level), kLongValueLoops,
                                                   static_cast<int>(std::size(kLongValueSteps)), kLongValueStopWithinMs);
    // Every value was built: none of its steps was stopped (a busy machine
    // may still make one fill a frame's budget).
    EXPECT_FALSE(qel::test::ConsoleHas(report, "Values (Scripts/Values.lua) in Update")) << report.dump(2);
    // The page names the object and its script, and stopped it for its time.
    ExpectEachStopped(report, kLongValueLoops, kLongValueStopWithinMs);
}

// ---- Endless Lua loops ------------------------------------------------------------

// Loops of Lua alone, of every way Lua code turns back or calls again, each
// seen by the page's step count and stopped by its budget.
const SlowCalls kEndlessLuaLoops[] = {
    {"WhileTrue", "", "while true do end"},
    {"NumericFor", "local x = 0", "for i = 1, math.maxinteger do x = x + i end"},
    {"FloatFor", "local x = 0", "for i = 1, math.huge do x = x + i end"},
    {"RepeatUntil", "local n = 0", "repeat n = n + 1 until n < 0"},
    {"GotoBack", "", "::again:: goto again"},
    {"LuaIterator", "", "for _ in function() return 1 end do end"},
    {"TailCalls", "local function f(n) return f(n + 1) end", "f(0)"},
    {"CallsInALoop", "local function f() end", "while true do f() end"},
    {"LoopBelowADeepStack", "local function f(n) if n > 0 then return 1 + f(n - 1) end while true do end end",
     "f(50000)"},
    {"LoopInACoroutine", "", "coroutine.wrap(function() while true do end end)()"},
    {"ResumedForEver", "local co = coroutine.wrap(function() while true do coroutine.yield() end end)",
     "while true do co() end"},
    {"PcallOfALoopInALoop", "", "while true do pcall(function() while true do end end) end"},
};

TEST_F(WebPlayer, EndlessLuaLoopsStopWithinTheirBudgetAndThePageKeepsAnswering)
{
    const nlohmann::json report = PlayStoppedLoops(m_Dir / "project", qel::World(), kEndlessLuaLoops, 0, kStopWithinMs);
    ExpectEachStopped(report, kEndlessLuaLoops, kStopWithinMs);
}

// ---- The native game's answers ---------------------------------------------------

// Lines "<tag> <i>: <ok> <values or error>;" for calls, each made in a
// pcall, the error without its place; a script's own helpers come first.
template <std::size_t N>
std::string AnswerLines(const std::string& tag, const char* const (&calls)[N])
{
    std::string script = "local function hex(s) return (s:gsub('.', function(c) return string.format('%02x', "
                         "c:byte()) end)) end\n"
                         "local function answer(ok, ...) local t = table.pack(...) for i = 1, t.n do "
                         "t[i] = tostring(t[i]) end return tostring(ok) .. ' ' .. table.concat(t, ' '):gsub('^.-:%d+: ', '') "
                         "end\n";
    for (std::size_t i = 0; i < N; ++i)
        script += "print('" + tag + " " + std::to_string(i) + ": ' .. answer(pcall(function() return " + calls[i] +
                  " end)) .. ';')\n";
    return script;
}

// The lines script prints as Lua itself runs it natively.
std::vector<std::string> NativeLines(const std::string& script)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::vector<std::string> lines;
    lua_pushcfunction(L, [](lua_State* state) {
        lua_getfield(state, LUA_REGISTRYINDEX, "lines");
        lua_pushvalue(state, 1);
        lua_rawseti(state, -2, static_cast<lua_Integer>(lua_rawlen(state, -2)) + 1);
        return 0;
    });
    lua_setglobal(L, "print");
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "lines");
    EXPECT_EQ(luaL_dostring(L, script.c_str()), LUA_OK) << lua_tostring(L, -1);
    lua_getfield(L, LUA_REGISTRYINDEX, "lines");
    for (lua_Integer i = 1; i <= static_cast<lua_Integer>(lua_rawlen(L, -1)); ++i) {
        lua_rawgeti(L, -1, i);
        lines.push_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    lua_close(L);
    return lines;
}

// The page of one object running script in its Start prints every line
// of expected.
void WebPlayer::ExpectPagePrints(const std::string& name, const std::string& script,
                                 const std::vector<std::string>& expected)
{
    const fs::path page = ExportScriptedGame(
        name, "local Object = {}\nfunction Object:Start()\n" + script + "end\nreturn Object\n", name + ".html");
    PageLoad load{"--until-frames", "2"};
    load.width = 320;
    load.height = 180;
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    // Reaching the frames at all: a trap in the page's code ends it.
    EXPECT_GE(report["stats"].value("frames", 0), 2) << report.dump(2);
    for (const std::string& line : expected) EXPECT_TRUE(qel::test::ConsoleHas(report, line)) << line << "\n" << report.dump(2);
}

// string.rep with counts beyond a 32-bit size, with and without a separator,
// as the page answers them and as Lua answers them natively.
const char* const kHugeRepCalls[] = {
    "string.rep('x', 2^32 + 3)",         "string.rep('x', 2^32 + 3, '')",        "string.rep('x', 2^40)",
    "string.rep('x', 2^40, '')",         "string.rep('x', math.maxinteger)",     "string.rep('x', math.maxinteger, ',')",
    "#string.rep('x', 3, ',')",
};

TEST_F(WebPlayer, HugeRepeatCountsGiveTheNativeGamesAnswers)
{
    const std::string script = AnswerLines("rep", kHugeRepCalls);
    const std::vector<std::string> expected = NativeLines(script);
    ASSERT_EQ(expected.size(), std::size(kHugeRepCalls));
    EXPECT_EQ(expected[0], "rep 0: false resulting string too large;");
    ExpectPagePrints("HugeRep", script, expected);
}

// Packing with the sizes of C's long and size_t ('l', 'L', 'T' and the
// length of 's', where the page's C has 4 bytes and the native game's 8),
// Lua's own errors about them, and %a of numbers whose text the page's C
// library writes otherwise (subnormal ones).
const char* const kPackAndHexCalls[] = {
    "string.packsize('l')",
    "string.packsize('L')",
    "string.packsize('T')",
    "string.packsize('j')",
    "string.packsize('J')",
    "string.packsize('!b l')",
    "string.packsize('s')",
    "#string.pack('s', 'abc')",
    "hex(string.pack('s', 'abc'))",
    "hex(string.pack('>l', -2))",
    "hex(string.pack('l', 2^40))",
    "hex(string.pack('L', -1))",
    "hex(string.pack('!b Xl b', 1, 2))",
    "string.unpack('l', string.pack('l', 2^40))",
    "string.unpack('<L', string.rep('\\255', 8))",
    "string.unpack('T', string.pack('T', 2^33 + 5))",
    "string.unpack('j J', string.pack('j J', -7, 7))",
    "string.unpack('s', string.pack('s', 'abc') .. 'de')",
    "string.unpack('s', string.pack('J', 2^33 + 3) .. 'abc')",
    "string.unpack('s', string.pack('J', 3))",
    "string.unpack('l', 'abc')",
    "string.pack('l4', 1)",
    "string.pack('i4', 2^40)",
    "string.format('%a', 4.9e-324)",
    "string.format('%A', -4.9e-324)",
    "string.format('%a', 2.225073858507201e-308)",
    "string.format('%a', 2.2250738585072014e-308)",
    "string.format('%.3a %.0a %#.0a', 1e-310, 1e-320, 0.5)",
    "string.format('%+025.2a|%-20a|', 1e-315, 1e-320)",
    "string.format('%a %a %a', 0.0, -0.0, 1 / 3)",
    "string.format('%q', 4.9e-324)",
};

TEST_F(WebPlayer, PackedSizesAndHexNumbersGiveTheNativeGamesAnswers)
{
    const std::string script = AnswerLines("pack", kPackAndHexCalls);
    const std::vector<std::string> expected = NativeLines(script);
    ASSERT_EQ(expected.size(), std::size(kPackAndHexCalls));
    EXPECT_EQ(expected[7], "pack 7: true 11;");
    ExpectPagePrints("PackAndHex", script, expected);
}

// ---- Damaged pages ---------------------------------------------------------------

// A way a page's game data can be damaged, made from a whole exported page.
struct Damage
{
    const char* name;
    std::string (*apply)(std::string page);
    const char* file;  // the one file the message names; empty when the block as a whole is unreadable
    const char* beforeLoad = "";
};

constexpr std::string_view kDataBegin = "/*QEL_GAME_DATA_BEGIN*/";
constexpr std::string_view kDataEnd = "/*QEL_GAME_DATA_END*/";
constexpr std::string_view kHelloMember = "\"Scripts/Hello.lua\":\"";

// Where the base64 value of Scripts/Hello.lua starts in the page.
std::size_t HelloValue(const std::string& page)
{
    return page.find(kHelloMember) + kHelloMember.size();
}

std::string InvalidBase64Character(std::string page)
{
    return page.replace(HelloValue(page) + 4, 1, "!");
}

constexpr std::string_view kScriptOpen = "<script>";
constexpr std::string_view kScriptClose = "</script>";

// Where the text of the engine's script, the element before the page's last
// script, starts and ends.
std::pair<std::size_t, std::size_t> EngineScript(const std::string& page)
{
    const std::size_t end = page.rfind(kScriptClose, page.rfind(kScriptOpen));
    return {page.rfind(kScriptOpen, end) + kScriptOpen.size(), end};
}

// The middle of the engine's embedded WebAssembly: the base64 data URL
// whose bytes start with the module's magic number "\0asm".
std::size_t EngineCodeMiddle(const std::string& page)
{
    constexpr std::string_view kWasm = "data:application/octet-stream;base64,AGFzbQ";
    const std::size_t begin = page.find(kWasm, EngineScript(page).first) + kWasm.size();
    return begin + (page.find('"', begin) - begin) / 2;
}

const Damage kDamages[] = {
    {"CutInsideTheData",  // an interrupted download
     [](std::string page) {
         const std::size_t begin = page.find(kDataBegin);
         return page.substr(0, begin + (page.find(kDataEnd) - begin) / 2);
     },
     ""},
    {"DamagedBlockHead",
     [](std::string page) { return page.replace(page.find(kDataBegin) + kDataBegin.size(), 8, "{\"name\"="); }, ""},
    {"DataElementNotClosed",  // the element runs on over the loader after it
     [](std::string page) { return page.replace(page.find(kDataEnd) + kDataEnd.size(), 9, "</scrip >"); }, ""},
    {"DataElementLostItsId",
     [](std::string page) { return page.replace(page.find("id=\"qel-game-data\""), 4, "id=\"x"); }, ""},
    {"InvalidBase64Character", InvalidBase64Character, "Scripts/Hello.lua"},
    {"FileValueCutShort", [](std::string page) { return page.erase(page.find('"', HelloValue(page)) - 1, 1); },
     "Scripts/Hello.lua"},
    {"InvalidBase64CharacterInABrowserWithoutFromBase64", InvalidBase64Character, "Scripts/Hello.lua",
     kWithoutFromBase64},
    // The engine's script is most of the page: most interrupted downloads end in it.
    {"CutAtTheEnginesStart", [](std::string page) { return page.substr(0, EngineScript(page).first + 100); }, ""},
    {"CutInTheEnginesMiddle",
     [](std::string page) {
         const auto [begin, end] = EngineScript(page);
         return page.substr(0, begin + (end - begin) / 2);
     },
     ""},
    {"CutInTheEnginesEndTag", [](std::string page) { return page.substr(0, EngineScript(page).second + 5); }, ""},
    {"CutInsideTheStatusScript", [](std::string page) { return page.substr(0, page.find("var qelPage") + 40); }, ""},
    {"CutInsideTheLastScript", [](std::string page) { return page.substr(0, page.rfind(kScriptClose) - 20); }, ""},
    // Not base64: the engine's code cannot even be decoded.
    {"EngineCodeNotBase64", [](std::string page) { return page.replace(EngineCodeMiddle(page), 1, "!"); }, ""},
    // Still base64: one byte of the engine's code differs.
    {"EngineCodeByteChanged",
     [](std::string page) {
         const std::size_t at = EngineCodeMiddle(page);
         return page.replace(at, 1, page[at] == 'A' ? "B" : "A");
     },
     ""},
};

// The case's name in test logs, in place of its bytes.
void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.name;
}

class DamagedPage : public WebPlayer, public ::testing::WithParamInterface<Damage>
{
};

TEST_P(DamagedPage, SaysItsGameDataIsDamaged)
{
    const fs::path project = m_Dir / "project";
    qel::test::WriteFile(project / "Scripts" / "Hello.lua", "print('hello from the web page')\n");
    const fs::path exported = Export(qel::SceneToJson(qel::World{}), project, "Damaged", "whole.html");
    const fs::path page = m_Dir / "damaged.html";
    qel::test::WriteFile(page, GetParam().apply(qel::test::ReadFile(exported)));

    PageLoad load{"--until-status", "Damaged"};
    load.width = 640;
    load.height = 360;
    load.beforeLoad = GetParam().beforeLoad;
    load.evals = {"JSON.stringify({ title: document.getElementById('message-title').textContent,"
                  " text: document.getElementById('message-text').textContent,"
                  " shown: getComputedStyle(document.getElementById('message')).display !== 'none',"
                  " frames: window.qelStats ? window.qelStats.frames : 0 })"};
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_EQ(report.value("status", ""), "Damaged") << report.dump(2);
    ASSERT_EQ(report["evals"].size(), 1u) << report.dump(2);
    const nlohmann::json message = nlohmann::json::parse(report["evals"].at(0).get<std::string>());
    std::string text = "This page's game data is damaged. Export or download it again.";
    if (*GetParam().file != '\0') text += std::string("\n\nDamaged file: ") + GetParam().file;
    EXPECT_EQ(message.value("text", ""), text);
    EXPECT_EQ(message.value("title", ""), "The game could not be loaded");
    EXPECT_TRUE(message.value("shown", false));
    EXPECT_EQ(message.value("frames", -1), 0) << "the game should not start";
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedPage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// ---- Saved data ----------------------------------------------------------------------

TEST_F(WebPlayer, SavedDataLastsBetweenLoadsInOneBrowserAndStaysWithItsGame)
{
    // Each load counts itself, keeps a table and bytes of every kind, then prints what it read.
    const std::string script = R"(return { Start = function()
        local runs = (Qel.LoadData("runs") or 0) + 1
        Qel.SaveData("runs", runs)
        Qel.SaveData("progress", {level = runs, time = runs / 2, bytes = "a\0b\255"})
        local progress = Qel.LoadData("progress")
        print("run " .. runs .. " " .. math.type(progress.level) .. " " .. progress.time .. " " ..
              #progress.bytes .. " " .. progress.bytes:byte(4))
    end })";
    const fs::path counter = ExportScriptedGame("Counter", script, "counter.html");
    const fs::path other = ExportScriptedGame("Other", script, "other.html");
    const fs::path damaged = ExportScriptedGame("Damaged", script, "damaged.html");
    PageLoad load{"--until-frames", "1"};
    load.width = 320;
    load.height = 180;
    load.profile = (m_Dir / "profile").string();
    load.evals = {"JSON.stringify(Object.keys(window.localStorage).sort())",
                  "localStorage.getItem('Damaged/saved-data.qelsave.unreadable-1')"};
    struct Load
    {
        fs::path page;
        const char* printed;
        std::string beforeLoad;
    };
    const Load loads[] = {
        {counter, "run 1 integer 0.5 4 255", ""},
        {counter, "run 2 integer 1.0 4 255", ""},
        {other, "run 1 integer 0.5 4 255", ""},
        // Storage the game did not write is set aside and reads as empty, said once.
        {damaged, "run 1 integer 0.5 4 255",
         "if (!localStorage.getItem('Damaged/saved-data.qelsave'))"
         " localStorage.setItem('Damaged/saved-data.qelsave', 'QelSavedData 1\\ns4:runs{\\u2603');"},
    };
    nlohmann::json report;
    for (const Load& page : loads) {
        SCOPED_TRACE(page.printed);
        load.beforeLoad = page.beforeLoad;
        report = qel::test::DrivePage(page.page, {}, load);
        EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
        EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
        EXPECT_TRUE(qel::test::ConsoleHas(report, std::string("[Qel] [script] ") + page.printed)) << report.dump(2);
    }
    EXPECT_TRUE(qel::test::ConsoleHas(report, "Saved data in Damaged/saved-data.qelsave was read as empty: it holds "
                                              "text this game did not write. It is kept unchanged as "
                                              "Damaged/saved-data.qelsave.unreadable-1."))
        << report.dump(2);
    ASSERT_EQ(report["evals"].size(), 2u) << report.dump(2);
    // Each key in an entry of its own.
    EXPECT_EQ(report["evals"].at(0),
              "[\"Counter/saved-data.qelsave/progress\",\"Counter/saved-data.qelsave/runs\","
              "\"Damaged/saved-data.qelsave.unreadable-1\",\"Damaged/saved-data.qelsave/progress\","
              "\"Damaged/saved-data.qelsave/runs\",\"Other/saved-data.qelsave/progress\","
              "\"Other/saved-data.qelsave/runs\"]");
    EXPECT_EQ(report["evals"].at(1), "QelSavedData 1\ns4:runs{\u2603") << "kept whole";
}

// Each key has an entry of its own, named by its bytes; one that cannot be
// read is set aside alone, said once, and only its key reads as never saved.
TEST_F(WebPlayer, AKeysOwnEntryThatCannotBeReadIsSetAsideAlone)
{
    const std::string script = R"(return { Start = function()
        print('read ' .. tostring(Qel.LoadData('runs')) .. ' ' .. tostring(Qel.LoadData('kept')))
        Qel.SaveData('runs', 1)
        Qel.SaveData('best time/é', 2)
    end })";
    const fs::path page = ExportScriptedGame("Keyed", script, "keyed.html");
    PageLoad load{"--until-frames", "2"};
    load.width = 320;
    load.height = 180;
    load.beforeLoad = "localStorage.setItem('Keyed/saved-data.qelsave/runs', 'i1');"
                      " localStorage.setItem('Keyed/saved-data.qelsave/kept', 'i5;');";
    load.evals = {"JSON.stringify(Object.keys(localStorage).sort().map((k) => [k, localStorage.getItem(k)]))"};
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    EXPECT_TRUE(qel::test::ConsoleHas(report, "[Qel] [script] read nil 5")) << report.dump(2);
    EXPECT_TRUE(qel::test::ConsoleHas(report, "Saved data in Keyed/saved-data.qelsave/runs was read as empty: it is "
                                              "damaged, or not saved data at all. It is kept unchanged as "
                                              "Keyed/saved-data.qelsave/runs.unreadable-1."))
        << report.dump(2);
    ASSERT_EQ(report["evals"].size(), 1u) << report.dump(2);
    EXPECT_EQ(
        report["evals"].at(0),
        "[[\"Keyed/saved-data.qelsave/best%20time%2F%C3%A9\",\"i2;\"],[\"Keyed/saved-data.qelsave/kept\",\"i5;\"],"
        "[\"Keyed/saved-data.qelsave/runs\",\"i1;\"],[\"Keyed/saved-data.qelsave/runs.unreadable-1\",\"i1\"]]")
        << report.dump(2);
}

TEST_F(WebPlayer, SavesMergeIntoWhatAnotherWriterStoredMeanwhile)
{
    // The game saves its key every frame up to its 60th and removes one at
    // its start from the store's own entry (as a page that kept the whole
    // store in it left it); at the page's 20th frame another writer (as
    // another copy of the game would) saves a key of its own.
    const std::string script = R"(return {
        Start = function(self) self.n = 0 Qel.DeleteData('gone') end,
        Update = function(self)
            if self.n == 60 then return end
            self.n = self.n + 1
            Qel.SaveData('a', self.n)
        end })";
    const fs::path page = ExportScriptedGame("Twin", script, "twin.html");
    PageLoad load{"--until-frames", "240"};
    load.width = 320;
    load.height = 180;
    load.beforeLoad = "const key = 'Twin/saved-data.qelsave';"
                      " localStorage.setItem(key, 'QelSavedData 1\\ns6:sharedi1;\\ns4:gonei1;\\nend\\n');"
                      " (function other() {"
                      "  if (!window.qelStats || window.qelStats.frames < 20) return requestAnimationFrame(other);"
                      "  localStorage.setItem(key + '/other', 'i7;');"
                      " })();";
    load.evals = {"JSON.stringify(Object.keys(localStorage).sort().map((k) => [k, localStorage.getItem(k)]))"};
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
    ASSERT_EQ(report["evals"].size(), 1u) << report.dump(2);
    // The store's entry is kept as it was; the removed key's empty entry hides it there.
    EXPECT_EQ(report["evals"].at(0),
              "[[\"Twin/saved-data.qelsave\",\"QelSavedData 1\\ns6:sharedi1;\\ns4:gonei1;\\nend\\n\"],"
              "[\"Twin/saved-data.qelsave/a\",\"i60;\"],[\"Twin/saved-data.qelsave/gone\",\"\"],"
              "[\"Twin/saved-data.qelsave/other\",\"i7;\"]]")
        << report.dump(2);
}

// Two tabs of one game saving at once, every frame a new key of their own
// and their count again, and each removing a key halfway: a later load
// reads every key of both with its last value, and neither removed key.
TEST_F(WebPlayer, TwoTabsSavingAtOnceLoseNothing)
{
    constexpr int kSaves = 200;
    const std::string saves = "local saves = " + std::to_string(kSaves) + "\n";
    const auto tabScript = [&](const std::string& tab) {
        return saves + "local tab = '" + tab + R"('
            return {
                Start = function(self) self.n = 0 Qel.SaveData(tab .. 'gone', true) end,
                Update = function(self)
                    if self.n == saves then return end
                    self.n = self.n + 1
                    Qel.SaveData(tab .. self.n, self.n)
                    Qel.SaveData(tab .. 'count', self.n)
                    if self.n == saves // 2 then Qel.DeleteData(tab .. 'gone') end
                end })";
    };
    const std::string reader = saves + R"(return { Start = function()
        local line = 'read'
        for _, tab in ipairs({'A', 'B'}) do
            local kept = 0
            for n = 1, saves do if Qel.LoadData(tab .. n) == n then kept = kept + 1 end end
            line = line .. ' ' .. tab .. ': ' .. kept .. ' ' .. tostring(Qel.LoadData(tab .. 'count')) .. ' ' ..
                   tostring(Qel.LoadData(tab .. 'gone'))
        end
        print(line)
    end })";
    const std::string expected = "read A: " + std::to_string(kSaves) + " " + std::to_string(kSaves) +
                                 " nil B: " + std::to_string(kSaves) + " " + std::to_string(kSaves) + " nil";

    const fs::path project = m_Dir / "project";
    const auto exportTab = [&](const std::string& script, const std::string& file) {
        qel::test::WriteFile(project / "Scripts/Saver.lua", script);
        qel::World level;
        level.CreateEntity("Saver")->script = "Scripts/Saver.lua";
        return Export(qel::SceneToJson(level), project, "Tabs", file);
    };
    const fs::path tabA = exportTab(tabScript("A"), "a.html");
    const fs::path tabB = exportTab(tabScript("B"), "b.html");
    const fs::path read = exportTab(reader, "read.html");

    PageLoad load{"--until-frames", std::to_string(kSaves + 10)};
    load.width = 320;
    load.height = 180;
    load.profile = (m_Dir / "profile").string();
    load.alsoPages = {tabB.string()};
    nlohmann::json report = qel::test::DrivePage(tabA, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);

    load.value = "1";
    load.alsoPages.clear();
    report = qel::test::DrivePage(read, {}, load);
    EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
    EXPECT_TRUE(qel::test::ConsoleHas(report, "[Qel] [script] " + expected)) << expected << "\n" << report.dump(2);
}

// ---- The driver ----------------------------------------------------------------------

TEST_F(WebPlayer, DriverKeepsItsDeadlineWhileThePageIsBusy)
{
    // The page's thread never comes back to answer the driver.
    const fs::path page = m_Dir / "busy.html";
    qel::test::WriteFile(page, "<!doctype html><div id=\"status\">Busy soon</div>"
                               "<script>setTimeout(() => { for (;;) {} }, 300);</script>");
    PageLoad load{"--until-frames", "1"};
    load.width = 320;
    load.height = 180;
    load.timeoutSeconds = 5;
    const nlohmann::json report = qel::test::DrivePage(page, {}, load);
    EXPECT_TRUE(report.value("timedOut", false)) << report.dump(2);
}

// The guide's platform recipe in the page: a ferry and a lift carry the
// player who starts on them, and he keeps his place on them.
TEST_F(WebPlayer, GuidePlatformRideCarriesThePlayer)
{
    for (const bool upDown : {false, true}) {
        const std::string name = upDown ? "Lift" : "Ferry";
        const fs::path project = m_Dir / name;
        const fs::path page =
            Export(qel::test::WritePlatformRideGame(project, upDown), project, name, name + ".html");
        PageLoad load{"--until-frames", std::to_string(qel::test::kRideFrames + 5)};
        load.width = 320;
        load.height = 180;
        const nlohmann::json report = qel::test::DrivePage(page, {}, load);
        EXPECT_FALSE(report.value("timedOut", true)) << report.dump(2);
        EXPECT_TRUE(qel::test::PageErrors(report).empty()) << report.dump(2);
        EXPECT_TRUE(qel::test::ConsoleHas(report, qel::test::kRideKept)) << name << "\n" << report.dump(2);
    }
}

} // namespace
