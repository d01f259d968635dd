// Timers and tweens on a clock the test controls: the frame each fires in,
// repeats, cancels, ended timers leaving nothing queued, timers made in
// timers, tweens and their easings (every value between the ends however
// far apart, the last the end itself), the game clock standing still while the game is over, the end of a script's
// timers when it fails, runs out of time, is destroyed, left behind by a
// level change or stopped; and the guide's door and countdown recipes.
#include "ScriptHostFixture.h"

#include "../content/GuideBlocks.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

// Length of one default frame in seconds, so frame n ends with the game clock at n × 0.1: a 0.5 s
// timer fires in frame 5 and a 1 s tween ends in frame 10.
constexpr float kStep = 0.1f;

// Helpers that add scripted objects to the fixture's world and step the host by whole frames.
// Console lines build up until ClearLines, so each later expectation repeats the earlier lines.
class ScriptTimersTest : public ScriptHostTest
{
protected:
    // Scripts count their frames in self.frame (Update runs before the timers).
    static std::string Counting(const std::string& start, const std::string& update = "")
    {
        return "local T = {}\n"
               "function T:Start() self.frame = 0\n" +
               start +
               "\nend\n"
               "function T:Update(dt) self.frame = self.frame + 1\n" +
               update + "\nend\nreturn T\n";
    }

    // Writes the script as name.lua through Script and adds an object of that name using it,
    // returning the new object's id.
    std::uint32_t Object(const std::string& name, const std::string& script)
    {
        return Add(name, Script(name + ".lua", script));
    }

    // Calls host.Update once for each frame, each time with the same dt.
    void Frames(int count, float dt = kStep)
    {
        for (int i = 0; i < count; ++i) host.Update(dt);
    }

    static Lines Logged() { return Console(kConsoleInfo); }

    // Dereferences the found entity at once, so the object must still exist in the world.
    glm::vec3 PositionOf(std::uint32_t id) { return world.FindEntity(id)->position; }
};

// After(0) is already due when the first frame ends, so it fires in frame 1. After(0.5) waits
// until the clock reaches 5 × 0.1 in frame 5. Ten more frames add no lines, so each After fires
// once.
TEST_F(ScriptTimersTest, AfterFiresInTheFrameItsTimeComes)
{
    Object("Bell", Counting("Qel.After(0.5, function() print('after 0.5 in frame ' .. self.frame) end)\n"
                            "Qel.After(0, function() print('after 0 in frame ' .. self.frame) end)"));
    Start();
    Frames(4);
    EXPECT_EQ(Logged(), Lines({"after 0 in frame 1"}));
    Frames(1);
    EXPECT_EQ(Logged(), Lines({"after 0 in frame 1", "after 0.5 in frame 5"}));
    Frames(10);
    EXPECT_EQ(Logged().size(), 2u);
}

// Every(0.2) fires in frames 2 and 4. In frame 6, Update runs before the timers and cancels it, so
// no tick 6 is printed. The 0.3 s timer is cancelled in frame 2 before it is due in frame 3. Its
// second Cancel adds nothing to the log.
TEST_F(ScriptTimersTest, EveryRepeatsAndCancelEndsIt)
{
    Object("Ticker", Counting("self.every = Qel.Every(0.2, function() print('tick ' .. self.frame) end)\n"
                              "self.cancelled = Qel.After(0.3, function() print('never') end)",
                              "if self.frame == 2 then self.cancelled:Cancel() self.cancelled:Cancel() end\n"
                              "if self.frame == 6 then self.every:Cancel() end"));
    Start();
    Frames(12);
    EXPECT_EQ(Logged(), Lines({"tick 2", "tick 4"}));
}

// Frame 1 runs the first tick, and its After(0) waits for frame 2. In frame 2 that inner timer,
// due earlier, prints before the second tick. The second tick cancels its own timer but still
// makes one more inner timer, which fires in frame 3. No third tick follows.
TEST_F(ScriptTimersTest, TimerCancelsItselfAndMakesTimersThatWaitForTheNextFrame)
{
    Object("Nest", Counting("local count = 0\n"
                            "local handle\n"
                            "handle = Qel.Every(0.1, function()\n"
                            "  count = count + 1\n"
                            "  print('every ' .. count .. ' in frame ' .. self.frame)\n"
                            "  if count == 2 then handle:Cancel() end\n"
                            "  Qel.After(0, function() print('inner in frame ' .. self.frame) end)\n"
                            "end)"));
    Start();
    Frames(6);
    EXPECT_EQ(Logged(), Lines({"every 1 in frame 1", "inner in frame 2", "every 2 in frame 2", "inner in frame 3"}));
}

// One 0.5 s frame makes all three timers due together. They run by due time (0.2, 0.2, 0.3), and
// the two 0.2 timers run in the order they were made, so a comes before b.
TEST_F(ScriptTimersTest, TimersFireInTheOrderOfTheirTimesThenOfTheirMaking)
{
    Object("Order", Counting("Qel.After(0.3, function() print('c') end)\n"
                             "Qel.After(0.2, function() print('a') end)\n"
                             "Qel.After(0.2, function() print('b') end)"));
    Start();
    Frames(1, 0.5f);
    EXPECT_EQ(Logged(), Lines({"a", "b", "c"}));
}

// After the 1.0 s frame the single call has run, and the next one is due at 1.1. Nine 0.01 s
// frames reach only 1.09, so n stays 1. Two more frames pass 1.1 and n becomes 2.
TEST_F(ScriptTimersTest, EveryFiresOnceAFrameAndDropsWhatALongFrameMissed)
{
    Object("Fast", Counting("self.n = 0 Qel.Every(0.1, function() self.n = self.n + 1 end)",
                            "print('n ' .. self.n)"));
    Start();
    Frames(1, 1.0f);  // ten intervals in one frame: one call, the next one interval on
    Frames(9, 0.01f);
    EXPECT_EQ(Logged().back(), "n 1");
    Frames(2, 0.01f);
    EXPECT_EQ(Logged().back(), "n 2");
}

// While play.won is set, Update still counts frames, but timers and tweens stand still. The 0.3 s
// timer is due after frames 1 and 2 plus one more moving frame, so it fires in frame 2 + 10 + 1 =
// 13.
TEST_F(ScriptTimersTest, GameClockStandsStillWhileTheGameIsOver)
{
    Object("Late", Counting("self.over = 0 Qel.After(0.3, function() print('fired after ' .. self.frame) end)\n"
                            "self.entity:MoveTo(10, 0, 0, 1)"));
    Start();
    Frames(2);
    // Id 1 is the only object, Late, and its x has moved for two frames of the 1 s tween.
    const float x = world.FindEntity(1)->position.x;
    play.won = true;
    Frames(10);
    EXPECT_TRUE(Logged().empty());
    EXPECT_FLOAT_EQ(world.FindEntity(1)->position.x, x);
    play.won = false;
    Frames(1);
    EXPECT_EQ(Logged(), Lines({"fired after 13"}));
    EXPECT_GT(world.FindEntity(1)->position.x, x);
}

// Three frames put Time at 0.3. After the level change LevelTime starts again at 0, so one more
// frame prints 0.1 and 0.4. Scripts/Clock.lua is the file written by Object.
TEST_F(ScriptTimersTest, LevelTimeCountsFromTheLevelsStart)
{
    Object("Clock", Counting("", "print(string.format('%.1f %.1f', Qel.LevelTime(), Qel.Time()))"));
    Start();
    Frames(3);
    World next;
    next.CreateEntity("Clock")->script = "Scripts/Clock.lua";
    host.OnLevelLoaded(&next, "Next");
    ClearLines();
    Frames(1);
    EXPECT_EQ(Logged(), Lines({"0.1 0.4"}));
}

// ---- Errors and the end of a script's timers ----------------------------

TEST_F(ScriptTimersTest, FailingCallbackPausesItsScriptAndEndsItsTimers)
{
    // Bad ticks at 0.1 and 0.2. In frame 3 its 0.25 s After fails before the 0.3 tick, which is
    // due later in the same frame. Good keeps ticking in all six frames.
    Object("Bad", Counting("Qel.Every(0.1, function() print('bad tick') end)\n"
                           "Qel.After(0.25, function() error('boom') end)"));
    Object("Good", Counting("Qel.Every(0.1, function() print('good tick') end)"));
    Start();
    Frames(6);
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    // An rfind at position 0 equal to 0 means the error begins with this prefix.
    EXPECT_EQ(errors[0].rfind("Bad (Scripts/Bad.lua) in Qel.After timer: ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("Bad.lua:4: boom"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("this script is paused"), std::string::npos);
    const Lines lines = Logged();
    // Due at 0.3, after the failing timer of 0.25: it ended with its script.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "bad tick"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "good tick"), 6);
}

TEST_F(ScriptTimersTest, RunawayCallbackIsStoppedByTheCallBudget)
{
    // A 0.1 s call budget, which the expected message names. Spin's zero-delay timer loops forever
    // in frame 1 and is stopped once. Good's Every(0) fires once in each of the three frames.
    ShortenCallBudget(0.1);
    Object("Spin", Counting("Qel.After(0, function() while true do end end)"));
    Object("Good", Counting("Qel.Every(0, function() print('good') end)"));
    Start();
    Frames(3);
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Spin (Scripts/Spin.lua) in Qel.After timer: script stopped: it ran longer than 0.1"),
              std::string::npos)
        << errors[0];
    EXPECT_EQ(Logged(), Lines({"good", "good", "good"}));
}

TEST_F(ScriptTimersTest, TimersAndTweensEndWithTheirDestroyedObject)
{
    // Gone ticks in frame 1 only, because frame 2's Update destroys it before the timers run.
    // Pusher is destroyed the same way in frame 2, after one 0.1 s step of its 5-unit, 1 s tween
    // on Other, which has no script. That is why Other ends at y 0.5.
    const std::uint32_t gone = Object("Gone", Counting("Qel.Every(0.1, function() print('tick') end)\n"
                                                       "self.entity:MoveTo(10, 0, 0, 1)",
                                                       "if self.frame == 2 then self.entity:Destroy() end"));
    const std::uint32_t other = Add("Other", "");
    Object("Pusher", Counting("Qel.Find('Other'):MoveTo(0, 5, 0, 1)",
                              "if self.frame == 2 then self.entity:Destroy() end"));
    Start();
    Frames(5);
    EXPECT_EQ(Logged(), Lines({"tick"}));
    EXPECT_EQ(world.FindEntity(gone), nullptr);
    // A tween on another object ends with the script that made it.
    EXPECT_NEAR(PositionOf(other).y, 0.5f, 1e-4f);
}

// The call runs while the chunk loads, outside any function of the class, so it gives one error.
TEST_F(ScriptTimersTest, TopLevelTimersAreRefused)
{
    Object("Top", "Qel.After(1, function() end)\nreturn {}\n");
    Start();
    const Lines errors = Console(kConsoleError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Qel.After must be called from a script's function"), std::string::npos) << errors[0];
}

TEST_F(ScriptTimersTest, EndedTimersLeaveNothingInTheQueue)
{
    // 1,000 timers a frame that end at once, or soon, or half of them kept:
    // the queue never holds more than twice the live timers (and a few),
    // in fact no more than the live ones, an ended timer's slot is free for
    // the next at once (a timer cancelled as made leaves one in use), and a
    // timer kept through it all fires on time.
    struct Churn
    {
        const char* text;
        std::size_t slotsBeyondLive;  // the most ended since the frame began
    };
    // Each text runs 1000 times in every Update, with f an empty function and i the loop index.
    // The second field bounds how many slots may be in use beyond the live timers: 1 when each new
    // timer is cancelled at once, and 1000 when a frame's zero-delay timers can all end within it.
    const Churn kChurns[] = {
        {"Qel.After(3600, f):Cancel()", 1},
        {"Qel.Every(0.05, f):Cancel()", 1},
        {"Qel.After(0, f)", 1000},
        {"local t = Qel.After(3600, f) if i % 2 == 0 then t:Cancel() end", 1},
    };
    // 200 frames of 0.1 s run the clock to 20 s. kFew is the slack allowed in the looser queue
    // bound.
    constexpr int kFrames = 200;
    constexpr std::size_t kFew = 64;
    for (const Churn& churn : kChurns) {
        SCOPED_TRACE(churn.text);
        // Stops the host and replaces the world and console for each case, so no timers or lines
        // carry over from the previous case.
        host.Stop();
        world = World();
        ClearLines();
        Object("Churn",
               Counting("self.ticks = 0 Qel.Every(1, function() self.ticks = self.ticks + 1 end)",
                        std::string("local f = function() end for i = 1, 1000 do ") + churn.text +
                            " end if self.frame == " + std::to_string(kFrames) + " then print(self.ticks) end"));
        Start();
        for (int frame = 0; frame < kFrames; ++frame) {
            host.Update(kStep);
            // Checked after every frame: first the looser queue bound, then the stricter one, then
            // the slot bound for this case.
            ASSERT_LE(host.Timers().QueuedEntries(), 2 * host.Timers().LiveTimers() + kFew) << "frame " << frame;
            ASSERT_LE(host.Timers().QueuedEntries(), host.Timers().LiveTimers()) << "frame " << frame;
            ASSERT_LE(host.Timers().Slots(), host.Timers().LiveTimers() + churn.slotsBeyondLive) << "frame " << frame;
        }
        // The kept Every(1) is due at 1, 2, … 20 s. Frame 200's Update prints before that frame's
        // timers run, so only 19 ticks are counted: 200 / 10 − 1.
        EXPECT_EQ(Logged(), Lines({std::to_string(kFrames / 10 - 1)})) << "the kept timer";
        EXPECT_TRUE(Console(kConsoleError).empty());
    }
}

// ---- Level changes and Stop ---------------------------------------------

TEST_F(ScriptTimersTest, OnlyTheGameInstancesTimersCrossALevelChange)
{
    // Game Instance and Game Mode scripts start timers of their own beside the door's. Only the
    // Game Instance's timer is expected to keep ticking after the level change.
    world.settings.gameInstanceScript =
        Script("Game.lua", "local G = {}\nfunction G:Start() Qel.Every(0.1, function() print('game') end) end\n"
                           "return G\n");
    world.settings.gameModeScript =
        Script("Mode.lua", "local M = {}\nfunction M:Start() Qel.Every(0.1, function() print('mode ' .. "
                           "Qel.CurrentLevel()) end) end\nreturn M\n");
    const std::uint32_t door = Object("Door", Counting("Qel.Every(0.1, function() print('door') end)\n"
                                                        "self.entity:MoveTo(10, 0, 0, 1)"));
    Start();
    Frames(1);
    // Made in the order of the Starts: Game Instance, objects, Game Mode.
    EXPECT_EQ(Logged(), Lines({"game", "door", "mode Test"}));

    World next;
    // The next level has no Game Mode script, so no new mode timer is started there.
    next.settings.gameModeScript = "";
    // The new world hands out ids from the same start, so the Crate gets the door's id. A leftover
    // tween on that id would move it, and its position is checked to stay at 0 below.
    Entity* same = next.CreateEntity("Crate");  // the old door's id in the new level
    ASSERT_EQ(same->id, door);
    host.OnLevelLoaded(&next, "Next");
    ClearLines();
    Frames(3);
    EXPECT_EQ(Logged(), Lines({"game", "game", "game"}));
    EXPECT_EQ(next.FindEntity(door)->position, glm::vec3(0.0f));
}

// After Stop the door's script is removed, so the restart makes no new timers. Five frames then
// show the old timer and tween both ended.
TEST_F(ScriptTimersTest, StopEndsEveryTimerAndTween)
{
    const std::uint32_t door = Object("Door", Counting("Qel.Every(0.1, function() print('door') end)\n"
                                                        "self.entity:MoveTo(10, 0, 0, 1)"));
    Start();
    Frames(2);
    host.Stop();
    const glm::vec3 stopped = PositionOf(door);
    world.EditEntity(door)->script = "";
    Start();
    ClearLines();
    Frames(5);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(PositionOf(door), stopped);
}

// ---- Tweens -------------------------------------------------------------

struct EaseCase
{
    // The easing to test, the progress u from 0 to 1, and the expected eased value.
    Easing easing;
    double u;
    double value;
};

// The points fit In = u², Out = 1 − (1 − u)², and InOut = 2u² below the middle, mirrored above it.
// For example, InOut at 0.25 gives 2 × 0.0625 = 0.125.
const EaseCase kEaseCases[] = {
    {Easing::Linear, 0.0, 0.0},  {Easing::Linear, 0.25, 0.25}, {Easing::Linear, 1.0, 1.0},
    {Easing::In, 0.0, 0.0},      {Easing::In, 0.5, 0.25},      {Easing::In, 1.0, 1.0},
    {Easing::Out, 0.0, 0.0},     {Easing::Out, 0.5, 0.75},     {Easing::Out, 1.0, 1.0},
    {Easing::InOut, 0.0, 0.0},   {Easing::InOut, 0.25, 0.125}, {Easing::InOut, 0.5, 0.5},
    {Easing::InOut, 0.75, 0.875}, {Easing::InOut, 1.0, 1.0},
};

TEST(ScriptEasing, ValuesFollowTheirCurves)
{
    for (const EaseCase& c : kEaseCases)
        EXPECT_NEAR(Ease(c.easing, c.u), c.value, 1e-12) << static_cast<int>(c.easing) << " at " << c.u;
    Easing easing = Easing::Linear;
    // Names are lowercase: "inout" is accepted and sets InOut, while "InOut" is refused.
    EXPECT_TRUE(EasingFromName("inout", easing));
    EXPECT_EQ(easing, Easing::InOut);
    EXPECT_FALSE(EasingFromName("InOut", easing));
}

// Five frames is u = 0.5. 'in' gives 0.25 × 10 = 2.5, 'out' gives 0.75 × 90 = 67.5, and the linear
// scale goes from 1 to 3, so 1 + 2 × 0.5 = 2. Six more frames pass the 1 s end, and every value
// must equal its end exactly.
TEST_F(ScriptTimersTest, TweensMoveTurnAndScaleOverTheirTimeWithTheirEasing)
{
    const std::uint32_t box = Object("Box", Counting("self.entity:MoveTo(10, 0, 0, 1, 'in')\n"
                                                     "self.entity:RotateTo(0, 90, 0, 1, 'out')\n"
                                                     "self.entity:ScaleTo(3, 1)"));
    Start();
    Frames(5);
    const Entity* e = world.FindEntity(box);
    EXPECT_NEAR(e->position.x, 2.5f, 1e-4f);
    EXPECT_EQ(e->basePosition, e->position);
    EXPECT_NEAR(e->rotation.y, 67.5f, 1e-3f);
    EXPECT_NEAR(e->scale.x, 2.0f, 1e-4f);
    EXPECT_NEAR(e->scale.z, 2.0f, 1e-4f);
    Frames(6);
    e = world.FindEntity(box);
    EXPECT_EQ(e->position, glm::vec3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(e->rotation, glm::vec3(0.0f, 90.0f, 0.0f));
    EXPECT_EQ(e->scale, glm::vec3(3.0f));
}

// Frames 1–4 bring x to 4, and frame 5's Update starts a new 1 s tween from 4 to 5. Five frames
// later it is at 4.5, and twenty more leave it at 5.
TEST_F(ScriptTimersTest, NewTweenReplacesTheOldFromWhereItGot)
{
    const std::uint32_t box = Object("Box", Counting("self.entity:MoveTo(10, 0, 0, 1)\n"
                                                     "self.entity:ScaleTo(1, 2, 3, 0)",
                                                     "if self.frame == 5 then self.entity:MoveTo(5, 0, 0, 1) end"));
    Start();
    EXPECT_EQ(world.FindEntity(box)->scale, glm::vec3(1.0f, 2.0f, 3.0f));  // 0 seconds: at once
    // From where the old one had got by the frame before.
    Frames(5);
    EXPECT_NEAR(PositionOf(box).x, 4.0f, 1e-4f);
    Frames(5);
    EXPECT_NEAR(PositionOf(box).x, 4.5f, 1e-4f);
    Frames(20);
    EXPECT_NEAR(PositionOf(box).x, 5.0f, 1e-4f);
}

TEST_F(ScriptTimersTest, TweensStayBetweenTheirEndsAndEndOnTheEndExactly)
{
    // Ends whose difference overflows a float, ends a rounding step apart,
    // and each easing: every frame's value lies between the ends, the last
    // is the end itself.
    struct Case
    {
        const char* call;
        glm::vec3 from;
        glm::vec3 to;
    };
    // The first three cases have ends whose difference, such as 6e38, is beyond the largest float.
    // The rotation's y ends are one rounding step apart. Every duration is under the 1.2 s that
    // the 60 frames of 0.02 s run.
    const Case cases[] = {
        {"self.entity:MoveTo(3e38, -3e38, 0, 0.05)", {-3e38f, 3e38f, 0.0f}, {3e38f, -3e38f, 0.0f}},
        {"self.entity:MoveTo(3e38, -3e38, 1e-30, 1, 'in')", {-3e38f, 3e38f, 0.0f}, {3e38f, -3e38f, 1e-30f}},
        {"self.entity:MoveTo(-3.4e38, 3.4e38, 0.1, 0.7, 'inout')",
         {3.4e38f, -3.4e38f, 0.3f},
         {-3.4e38f, 3.4e38f, 0.1f}},
        {"self.entity:RotateTo(3e38, 1, 1e38, 0.9, 'out')", {-3e38f, 1.0000001f, -3e38f}, {3e38f, 1.0f, 1e38f}},
        {"self.entity:ScaleTo(3e38, 0.3)", {-3e38f, -3e38f, -3e38f}, {3e38f, 3e38f, 3e38f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        host.Stop();
        world = World();
        const std::uint32_t box = Object("Box", Counting(std::string(c.call), ""));
        Entity* e = world.EditEntity(box);
        // All four vectors start at from, so whichever one the call tweens begins there.
        e->position = e->basePosition = e->rotation = e->scale = c.from;
        Start();
        const std::string call = c.call;
        // Picks the vector that the call tweens by the method name in it.
        const auto value = [&] {
            const Entity* e = world.FindEntity(box);
            return call.find("MoveTo") != std::string::npos     ? e->position
                   : call.find("RotateTo") != std::string::npos ? e->rotation
                                                                : e->scale;
        };
        for (int frame = 0; frame < 60; ++frame) {
            host.Update(0.02f);
            const glm::vec3 v = value();
            for (int i = 0; i < 3; ++i) {
                EXPECT_TRUE(std::isfinite(v[i])) << "frame " << frame << " axis " << i;
                EXPECT_GE(v[i], std::min(c.from[i], c.to[i])) << "frame " << frame << " axis " << i;
                EXPECT_LE(v[i], std::max(c.from[i], c.to[i])) << "frame " << frame << " axis " << i;
            }
        }
        EXPECT_EQ(value(), c.to);
        EXPECT_TRUE(Console(kConsoleError).empty());
    }
}

TEST_F(ScriptTimersTest, BadTweenArgumentsAreArgumentErrors)
{
    // kCalls[i] must produce kErrors[i], so the two arrays keep the same length and order. A
    // missing seconds argument is argument #4, and both NaN (0/0) and infinity (1/0) are refused
    // as seconds.
    const char* const kCalls[] = {
        "self.entity:MoveTo(1, 2, 3, 1, 'bounce')",
        "self.entity:MoveTo(1, 2, 3)",
        "self.entity:RotateTo(1, 2, 3, 0/0)",
        "Qel.After(1/0, function() end)",
        "Qel.Every(1)",
    };
    const char* const kErrors[] = {
        "unknown easing 'bounce' (linear, in, out, inout)",
        "bad argument #4 to 'MoveTo'",
        "seconds must be a finite number",
        "seconds must be a finite number",
        "function expected",
    };
    for (std::size_t i = 0; i < std::size(kCalls); ++i) {
        SCOPED_TRACE(kCalls[i]);
        PlayBesideGood(Counting(kCalls[i]), "Scripts/Logger.lua", kErrors[i]);
    }
}

// ---- The guide's recipes ------------------------------------------------

std::string GuideBlockWith(const std::string& marker)
{
    // Returns the first lua block of the scripting guide that contains the marker. If none does,
    // it records a failure and returns an empty class so the test can still run.
    for (const std::string& block : FencedBlocks(ScriptingGuide(), "lua"))
        if (block.find(marker) != std::string::npos) return block;
    ADD_FAILURE() << "no guide block holds " << marker;
    return "return {}\n";
}

TEST_F(ScriptTimersTest, GuideDoorOpensAfterTwoSeconds)
{
    // Nineteen frames (1.9 s) leave the door where it was. The twentieth reaches 2 s, and 15 more
    // (1.5 s in all after that) bring its y to 3.
    const std::uint32_t door = Add("Door", Script("Door.lua", GuideBlockWith("local Door = {}")));
    Start();
    Frames(19);
    EXPECT_EQ(PositionOf(door), glm::vec3(0.0f));
    Frames(1);  // 2 s: the door starts to rise
    Frames(15);
    EXPECT_NEAR(PositionOf(door).y, 3.0f, 1e-4f);
    EXPECT_TRUE(Console(kConsoleError).empty());
}

TEST_F(ScriptTimersTest, GuideCountdownStartsFullInEveryLevel)
{
    const std::string countdown = Script("Countdown.lua", GuideBlockWith("local Countdown = {}"));
    // Once LevelTime passes 20 s, the Game Instance asks for level Two.
    world.settings.gameInstanceScript = Script(
        "Levels.lua", "local G = {}\nfunction G:Update() if Qel.LevelTime() > 20 then Qel.LoadLevel('Two') end end\n"
                      "return G\n");
    Add("Timer", countdown);
    Start();
    // Steps 60 frames a second for at most 21 s, stopping as soon as a level change is pending.
    for (int i = 0; i < 21 * 60 && !host.PendingLevel(); ++i) host.Update(1.0f / 60.0f);
    ASSERT_TRUE(host.TakePendingLevel());
    World second;
    second.CreateEntity("Timer")->script = countdown;
    // The second level gets a fresh Countdown object. One frame after Begin, its HUD line must
    // read the full 60 again.
    host.OnLevelLoaded(&second, "Two");
    play.Begin(second, play.camera);
    host.Update(1.0f / 60.0f);
    ASSERT_EQ(play.hud.size(), 1u);
    EXPECT_EQ(play.hud[0].text, "Time  60");
    EXPECT_TRUE(Console(kConsoleError).empty());
}

} // namespace
} // namespace qel::test
