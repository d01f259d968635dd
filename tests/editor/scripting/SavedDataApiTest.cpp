// Qel.SaveData, Qel.LoadData and Qel.DeleteData from scripts in a running
// script host: values come back in the next run with their kinds, what
// cannot be saved is an argument error that changes nothing, the store is
// written at the end of the frame, a damaged store is said once, and the
// guide's best-time recipe keeps its time between runs.
#include "ScriptHostFixture.h"

#include "../content/GuideBlocks.h"
#include "gameplay/SaveStorage.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The fixture points the play session's saved data at a "saves" folder inside the test project.
class SavedDataApi : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        // The place is set after the base SetUp, on the session that the host's runs use.
        play.session.savedData.SetPlace(FolderSavePlace(Folder().string()));
    }

    fs::path Folder() const { return project / "saves"; }
    fs::path File() const { return Folder() / kSavedDataFileName; }

    // One run of a level whose one object runs `script` (its Start does the
    // work): started, one frame, stopped; the console lines of the run.
    Lines Run(const std::string& script)
    {
        // Each run starts from a fresh world, so earlier runs' objects are gone, while play, and
        // with it the saved-data place, is kept.
        world = World();
        Add("Probe", Script("Probe.lua", script));
        // The returned lines then hold only this run's console output.
        ClearLines();
        Start();
        // One frame follows Start, since the store is written at the end of a frame, not by Start
        // alone.
        host.Update(0.1f);
        host.Stop();
        return Console();
    }
};

TEST_F(SavedDataApi, ValuesComeBackInTheNextRunWithTheirKinds)
{
    // Saving nil removes "gone" and DeleteData removes "deleted". The table mixes key kinds, holds
    // one subtable twice and gives its list a metatable whose __index answers "meta".
    EXPECT_EQ(Run(R"(return { Start = function()
        Qel.SaveData("int", 3)
        Qel.SaveData("float", 3.0)
        Qel.SaveData("big", math.maxinteger)
        Qel.SaveData("inf", -math.huge)
        Qel.SaveData("text", "a\0b\255")
        Qel.SaveData("flag", false)
        Qel.SaveData("gone", 1)
        Qel.SaveData("gone", nil)
        Qel.SaveData("deleted", 1)
        Qel.DeleteData("deleted")
        local shared = {1, 2}
        local list = setmetatable({10, 20.5, "x"}, {__index = function() return "meta" end})
        Qel.SaveData("table", {list = list, [1] = true, [2.5] = "half", a = shared, b = shared,
                               nested = {deeper = {deepest = "yes"}}})
    end })"),
              Lines{});
    // The second run shows integer and float kept apart, math.maxinteger and -inf exact, and a
    // 4-byte text with a NUL and byte 255 intact. The list's missing fourth item reads nil, so the
    // metatable is not kept. t.a ~= t.b, so the shared table comes back as two copies. Changing a
    // loaded table leaves the next LoadData untouched.
    EXPECT_EQ(Run(R"(return { Start = function()
        for _, key in ipairs({"int", "float", "big", "inf", "flag", "gone", "deleted", "missing"}) do
            local v = Qel.LoadData(key)
            print(key, type(v) == "number" and math.type(v) or type(v), v)
        end
        local text = Qel.LoadData("text")
        print("text", #text, text:byte(2), text:byte(4))
        local t = Qel.LoadData("table")
        print("table", t.list[1], math.type(t.list[1]), t.list[2], t.list[3], t.list[4], t[1], t[2.5], t.a[2],
              t.a ~= t.b, t.nested.deeper.deepest)
        t.list[1] = 99
        print("a fresh copy", Qel.LoadData("table").list[1])
    end })"),
              (Lines{"int  integer  3", "float  float  3.0", "big  integer  9223372036854775807", "inf  float  -inf",
                     "flag  boolean  false", "gone  nil  nil", "deleted  nil  nil", "missing  nil  nil",
                     "text  4  0  255", "table  10  integer  20.5  x  nil  true  half  2  true  yes",
                     "a fresh copy  10"}));
}

TEST_F(SavedDataApi, WhatCannotBeSavedIsAnArgumentErrorThatChangesNothing)
{
    // Every case runs under pcall and prints its name, false and the message. "keep" must still
    // read "old" at the end.
    const Lines printed = Run(R"(return { Start = function(self)
        Qel.SaveData("keep", "old")
        local cycle = {}
        cycle.again = cycle
        local deep = {}
        local t = deep
        for i = 1, 70 do t.next = {} t = t.next end
        local doubling = {string.rep("z", 1000)}
        for i = 1, 40 do doubling = {doubling, doubling} end
        local cases = {
            {"cycle", function() Qel.SaveData("keep", {a = {b = cycle}}) end},
            {"function", function() Qel.SaveData("keep", {list = {1, print}}) end},
            {"object", function() Qel.SaveData("keep", {["my door"] = self.entity}) end},
            {"coroutine", function() Qel.SaveData("keep", coroutine.create(print)) end},
            {"table key", function() Qel.SaveData("keep", {[{}] = 1}) end},
            {"deep", function() Qel.SaveData("keep", deep) end},
            {"2 MiB", function() Qel.SaveData("keep", string.rep("x", 2 * 1024 * 1024)) end},
            {"doubling", function() Qel.SaveData("keep", doubling) end},
            {"past the limit", function()
                Qel.SaveData("a", string.rep("x", 600000))
                Qel.SaveData("b", string.rep("y", 600000))
            end},
            {"number key", function() Qel.SaveData(1, "x") end},
            {"empty key", function() Qel.LoadData("") end},
            {"long key", function() Qel.DeleteData(string.rep("k", 257)) end},
            {"no value", function() Qel.SaveData("keep") end},
        }
        for _, c in ipairs(cases) do
            local ok, message = pcall(c[2])
            print(c[1], ok, message)
        end
        print("kept", Qel.LoadData("keep"), #Qel.LoadData("a"), Qel.LoadData("b"))
    end })");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"cycle", "#2 to 'SaveData' (a table that holds itself cannot be saved (at value.a.b.again))"},
        {"function", "#2 to 'SaveData' (a function cannot be saved (at value.list[2]))"},
        {"object", "#2 to 'SaveData' (a userdata cannot be saved (at value[\"my door\"]))"},
        {"coroutine", "#2 to 'SaveData' (a thread cannot be saved)"},
        {"table key", "#2 to 'SaveData' (a table key that is a table cannot be saved)"},
        {"deep", "#2 to 'SaveData' (tables nested more than 64 deep cannot be saved (at value.next.next."},
        {"2 MiB", "#2 to 'SaveData' (the saved data would be larger than the 1 MiB a game may keep)"},
        {"doubling", "#2 to 'SaveData' (the saved data would be larger than the 1 MiB a game may keep)"},
        {"past the limit", "Qel.SaveData(\"b\"): the saved data would be larger than the 1 MiB a game may keep"},
        {"number key", "#1 to 'SaveData' (a key is a non-empty string of at most 256 bytes)"},
        {"empty key", "#1 to 'LoadData' (a key is a non-empty string of at most 256 bytes)"},
        {"long key", "#1 to 'DeleteData' (a key is a non-empty string of at most 256 bytes)"},
        {"no value", "#2 to 'SaveData' (value expected)"},
    };
    // There is one line per case plus the final "kept" line.
    ASSERT_EQ(printed.size(), expected.size() + 1) << ::testing::PrintToString(printed);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The line must start with the case name and false. The console shows print's columns
        // separated by two spaces.
        EXPECT_EQ(printed[i].rfind(expected[i].first + "  false  ", 0), 0u) << printed[i];
        // The message is matched as a part of the line, because it follows a position prefix. The
        // deep case's path is checked only up to its third step.
        EXPECT_NE(printed[i].find(expected[i].second), std::string::npos) << printed[i];
    }
    // "keep" holds "old", "a" holds its 600000 bytes, and "b" was never stored.
    EXPECT_EQ(printed.back(), "kept  old  600000  nil");
}

TEST_F(SavedDataApi, TheStoreIsWrittenAtTheEndOfTheFrameThatChangedIt)
{
    world = World();
    Add("Probe", Script("Probe.lua", R"(return {
        Start = function() Qel.SaveData("frames", 0) end,
        Update = function() Qel.SaveData("frames", Qel.LoadData("frames") + 1) end,
    })"));
    Start();
    // Start's save alone has not written the store yet.
    EXPECT_FALSE(fs::exists(File()));
    host.Update(0.1f);
    ASSERT_TRUE(fs::exists(File()));
    // After the first frame's Update the store holds "frames" as 1, and after the second as 2.
    EXPECT_NE(ReadFile(File()).find("s6:framesi1;"), std::string::npos) << ReadFile(File());
    host.Update(0.1f);
    EXPECT_NE(ReadFile(File()).find("s6:framesi2;"), std::string::npos) << ReadFile(File());
    // A game that never saves never writes: no store appears.
    host.Stop();
    // A run that only loads must not create the folder.
    fs::remove_all(Folder());
    Run("return { Start = function() Qel.LoadData('x') end }");
    EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(SavedDataApi, ADamagedStoreIsSaidOnceAndTheGamePlaysAsOnItsFirstRun)
{
    fs::create_directories(Folder());
    // The damaged store is a header followed by a table that never ends.
    const std::string damaged = "QelSavedData 1\ns4:best{\n";
    WriteFile(File(), damaged);
    const Lines lines = Run(R"(return { Start = function()
        print(Qel.LoadData("best"), Qel.LoadData("best"))
        Qel.SaveData("best", 1)
    end })");
    // Exactly two lines prove the damage is said once, though LoadData is called twice.
    ASSERT_EQ(lines.size(), 2u);
    const std::string aside = File().string() + ".unreadable-1";
    EXPECT_EQ(lines[0], "Saved data in " + File().string() +
                            " was read as empty: it is damaged, or not saved data at all. It is kept unchanged as " +
                            aside + ".");
    EXPECT_EQ(lines[1], "nil  nil");
    // The damaged file is kept aside byte for byte under the ".unreadable-1" name.
    EXPECT_EQ(ReadFile(aside), damaged);
    // The damage is told as information, not as an error.
    EXPECT_EQ(Console(kConsoleError), Lines{});
    // The run's own SaveData replaced the unreadable store, so the next run reads 1.
    EXPECT_EQ(Run("return { Start = function() print(Qel.LoadData('best')) end }"), Lines{"1"});
}

// The guide's recipe on a finish line: the first run's time is kept, a
// faster one replaces it, a slower one does not.
TEST_F(SavedDataApi, TheGuidesBestTimeIsKeptBetweenRuns)
{
    std::string recipe;
    // The last Lua block of the guide that mentions "bestTime" is the recipe.
    for (const std::string& block : FencedBlocks(ScriptingGuide(), "lua"))
        if (block.find("\"bestTime\"") != std::string::npos) recipe = block;
    ASSERT_FALSE(recipe.empty());
    const std::string script = Script("FinishLine.lua", recipe);
    struct Attempt
    {
        float seconds;          // from the start to the finish line
        std::string hudBefore;  // the best time shown at the start
        std::string message;
    };
    const Attempt runs[] = {
        {2.0f, "", "New best time: 2.0 s!"},
        {1.5f, "Best  2.0 s", "New best time: 1.5 s!"},
        {3.0f, "Best  1.5 s", "3.0 s (best 1.5 s)"},
    };
    for (const Attempt& run : runs) {
        SCOPED_TRACE(run.seconds);
        world = World();
        const std::uint32_t finish = Add("Finish", script);
        play = PlayRuntime();
        // The place goes with the play runtime's session.
        play.session.savedData.SetPlace(FolderSavePlace(Folder().string()));
        Start();
        const auto hud = [&] { return play.hud.empty() ? std::string() : play.hud.front().text; };
        EXPECT_EQ(hud(), run.hudBefore);
        // The run takes steps of 0.5 s up to its time: 2.0 s takes four frames and 1.5 s three.
        // The 0.01 margin keeps rounding of t from adding a frame.
        for (float t = 0.0f; t < run.seconds - 0.01f; t += 0.5f) host.Update(0.5f);
        // The finish is reached in a frame of zero length, so the time is not pushed past the
        // run's seconds.
        play.events = {{kEventPlayerEnter, finish}};
        host.Update(0.0f);
        // Clearing the events keeps later frames from seeing the finish again.
        play.events.clear();
        EXPECT_EQ(play.message, run.message);
        host.Stop();
        EXPECT_EQ(Console(kConsoleError), Lines{});
    }
}

// The clocks are doubles: after 106 frames of 0.1 s, Qel.LevelTime and
// Qel.Time are the frames' sum as a double, and a time saved from them
// reads back in the next run as that number (a float clock read
// 10.600000157952309).
TEST_F(SavedDataApi, ATimeSavedFromTheClocksReadsBackAsItsDouble)
{
    world = World();
    Add("Timer", Script("Timer.lua", R"(return { Update = function()
        Qel.SaveData("level", Qel.LevelTime())
        Qel.SaveData("time", Qel.Time())
    end })"));
    Start();
    double sum = 0.0;
    for (int frame = 0; frame < 106; ++frame) {
        // Each frame's 0.1 is given as a double and summed as a double too, matching the host's
        // clocks.
        host.Update(0.1);
        sum += 0.1;
    }
    host.Stop();
    char expected[64];
    // %.17g prints every digit of the double, so the saved times must read back exactly equal. The
    // plain print of level shows 10.6.
    std::snprintf(expected, sizeof expected, "%.17g %.17g", sum, sum);
    EXPECT_EQ(Run("return { Start = function() local level, time = Qel.LoadData('level'), Qel.LoadData('time') "
                  "print(string.format('%.17g %.17g', level, time), level) end }"),
              Lines{std::string(expected) + "  10.6"});
}

} // namespace
} // namespace qel::test
