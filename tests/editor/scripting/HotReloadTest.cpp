// Hot reload of changed script files, driven by explicit file times and
// frame times instead of sleeping; what it does to timers and tweens made
// before it.
#include "ScriptHostFixture.h"

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// A counter whose Update prints its version and count; version "error" fails.
std::string Counter(const std::string& version)
{
    return "local R = {}\n"
           "function R:Update(dt)\n"
           "  self.n = (self.n or 0) + 1\n"
           "  if '" + version + "' == 'error' then error('broken update') end\n"
           "  print('" + version + "', self.n)\n"
           "end\n"
           "return R\n";
}

class HotReloadTest : public ScriptHostTest
{
protected:
    // Rewrites a script and moves its time on, as saving it in an editor does.
    void Save(const std::string& path, const std::string& text)
    {
        const fs::path file = project / path;
        const auto before = fs::last_write_time(file);
        WriteFile(file, text);
        fs::last_write_time(file, before + std::chrono::seconds(++m_Saves));
    }

    // One frame, returning the lines it logged.
    Lines Frame(float dt)
    {
        ClearLines();
        host.Update(dt);
        return Console();
    }

private:
    int m_Saves = 0;
};

TEST_F(HotReloadTest, ASavedScriptIsReloadedWithinHalfASecondAndKeepsItsState)
{
    const std::string path = Script("Counter.lua", Counter("v1"));
    Add("A", path);
    Start();
    EXPECT_EQ(Frame(0.1f), (Lines{"v1  1"}));
    Save(path, Counter("v2"));
    EXPECT_EQ(Frame(0.3f), (Lines{"v1  2"}));  // 0.4 s since the last check
    EXPECT_EQ(Frame(0.2f), (Lines{"Reloaded Scripts/Counter.lua", "v2  3"}));
    EXPECT_EQ(Frame(0.6f), (Lines{"v2  4"}));  // unchanged: nothing reloaded
}

TEST_F(HotReloadTest, TimersMadeBeforeAReloadKeepTheirFunctionsAndTweensGoOn)
{
    // As the guide says: a timer calls the function it was given (the old
    // code's); one that calls a method reaches the new method.
    const auto timed = [](const std::string& version) {
        return "local T = {}\n"
               "function T:Start()\n"
               "  Qel.Every(0.5, function() print('closure " + version + "') end)\n"
               "  Qel.Every(0.5, function() self:Tick() end)\n"
               "  self.entity:MoveTo(10, 0, 0, 2)\n"
               "end\n"
               "function T:Tick() print('method " + version + "') end\n"
               "return T\n";
    };
    const std::string path = Script("Timed.lua", timed("v1"));
    const std::uint32_t id = Add("A", path);
    Start();
    EXPECT_EQ(Frame(0.5f), (Lines{"closure v1", "method v1"}));
    Save(path, timed("v2"));
    EXPECT_EQ(Frame(0.5f), (Lines{"Reloaded Scripts/Timed.lua", "closure v1", "method v2"}));
    Frame(0.5f);
    Frame(0.5f);
    EXPECT_EQ(world.FindEntity(id)->position, glm::vec3(10.0f, 0.0f, 0.0f));
}

TEST_F(HotReloadTest, AFailingReloadIsReportedOnceAndKeepsTheOldCode)
{
    const std::string path = Script("Counter.lua", Counter("v1"));
    Add("A", path);
    Start();
    Save(path, "return {");
    const Lines lines = Frame(0.6f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Scripts/Counter.lua: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "v1  1");
    EXPECT_EQ(Frame(0.6f), (Lines{"v1  2"}));
    EXPECT_TRUE(host.paused.empty());
}

TEST_F(HotReloadTest, AFixedScriptRunsAgainAfterItsErrorPausedIt)
{
    const std::string path = Script("Counter.lua", Counter("error"));
    Add("A", path);
    Add("B", path);
    Start();
    EXPECT_EQ(Frame(0.1f).size(), 2u);  // both paused
    EXPECT_EQ(host.paused.size(), 2u);
    EXPECT_TRUE(Frame(0.1f).empty());
    Save(path, Counter("fixed"));
    EXPECT_EQ(Frame(0.6f), (Lines{"Reloaded Scripts/Counter.lua", "fixed  2", "fixed  2"}));
    EXPECT_TRUE(host.paused.empty());
}

TEST_F(HotReloadTest, OnlyFilesThatLoadedAreWatched)
{
    const std::string broken = Script("Late.lua", "return {");
    Add("A", broken);
    const std::string counter = Script("Counter.lua", Counter("v1"));
    Add("B", counter);
    Start();
    Save(broken, Counter("late"));
    fs::remove(project / counter);  // a deleted file keeps its loaded code
    EXPECT_EQ(Frame(0.6f), (Lines{"v1  1"}));
    EXPECT_EQ(host.ScriptTimes().count(broken), 0u);
}

} // namespace
} // namespace qel::test
