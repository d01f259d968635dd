// The dodge game's step with injected keys and time steps.
#include "DodgeScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qel::showcase;

// With aspect 1.0 the steering test expects the clamp at 9, so the view's half height is 9, and 9
// * 16/9 gives the half width of 16 used for spawn ranges and the wall.
constexpr float kAspect = 16.0f / 9.0f;  // half width 16
constexpr float kHalfWidth = 16.0f;
constexpr float kDt = 1.0f / 60.0f;

// The aggregates set the flags in order start, left, right; kBoth presses left and right together,
// which sets the steering target to zero.
const DodgeInput kNoKeys{};
const DodgeInput kStart{true, false, false};
const DodgeInput kLeft{false, true, false};
const DodgeInput kRight{false, false, true};
const DodgeInput kBoth{false, true, true};

// A scene in its first Playing frame's state, before that frame.
DodgeScene PlayingScene()
{
    // ResetRound gives a fresh round (three lives, timers reloaded, no meteors), and setting
    // Playing skips the title; Step has not run yet, so nothing has spawned.
    DodgeScene s;
    s.ResetRound();
    s.state = DodgeState::Playing;
    return s;
}

Meteor MeteorAt(glm::vec2 position, float size = 1.0f)
{
    Meteor m;
    m.position = position;
    m.size = size;
    m.velocity = glm::vec2(0.0f, -0.001f);
    return m;
}

// In Title, steering is ignored; Start switches to Playing and runs that frame's update inside the
// same Step call.
TEST(DodgeScene, TitleWaitsForStartAndStartsInTheSameFrame)
{
    DodgeScene s;
    s.Step(kDt, kRight, kAspect);
    EXPECT_EQ(s.state, DodgeState::Title);
    EXPECT_TRUE(s.meteors.empty());
    EXPECT_EQ(s.playerPos.x, 0.0f) << "no steering before the round";
    EXPECT_EQ(s.score, 0.0f);

    s.Step(kDt, kStart, kAspect);
    EXPECT_EQ(s.state, DodgeState::Playing);
    // Score grows 10 per second, so the frame that starts the round already scores 10 * kDt.
    EXPECT_FLOAT_EQ(s.score, 10.0f * kDt);
    ASSERT_EQ(s.meteors.size(), 1u) << "the first meteor falls in the first frame";
    // The spawn timer fired in that frame and was reloaded with 0.65 - 0.012 * elapsed, where
    // elapsed is now kDt: 0.65 - 0.0002.
    EXPECT_FLOAT_EQ(s.meteorTimer, 0.65f - 0.012f * kDt);
}

TEST(DodgeScene, MeteorTakesItsDrawsInOrder)
{
    DodgeScene s = PlayingScene();
    // Copying the generator before Step lets the test replay the meteor's draws; any change in
    // their order or count breaks every comparison below.
    Pcg32 replica = s.rng;
    s.Step(kDt, kNoKeys, kAspect);
    ASSERT_EQ(s.meteors.size(), 1u);
    const Meteor& m = s.meteors[0];
    const float size = replica.Range(0.6f, 1.8f);
    // The fall speed grows 0.08 per second of elapsed time, and after one frame elapsed equals
    // kDt.
    const float vy = -(replica.Range(5.0f, 8.0f) + 0.08f * kDt);
    const float x = replica.Range(-kHalfWidth, kHalfWidth);
    const float vx = replica.Range(-1.5f, 1.5f);
    const float rotation = replica.Range(0.0f, 6.28f);
    const float spin = replica.Range(-3.0f, 3.0f);
    EXPECT_EQ(m.size, size);
    EXPECT_EQ(m.velocity, glm::vec2(vx, vy));
    EXPECT_FLOAT_EQ(m.position.x, x + vx * kDt);
    // Meteors spawn at y = 9 + 2, two units above the top edge, then move one step.
    EXPECT_FLOAT_EQ(m.position.y, 9.0f + 2.0f + vy * kDt);
    EXPECT_FLOAT_EQ(m.rotation, rotation + spin * kDt);
    // The shake's two draws close the frame.
    replica.Next();
    replica.Next();
    // Comparing raw states rather than next values checks the exact number of draws taken in the
    // frame.
    EXPECT_EQ(s.rng.state, replica.state);
}

TEST(DodgeScene, MeteorIntervalShrinksToItsFloor)
{
    const struct
    {
        float elapsed;
        float interval;
    } cases[] = {{10.0f, 0.65f - 0.12f}, {30.0f, 0.65f - 0.36f}, {45.0f, 0.12f}, {100.0f, 0.12f}};
    for (const auto& c : cases) {
        DodgeScene s = PlayingScene();
        // Starting one step short makes elapsed equal c.elapsed after the Step, when the interval
        // is computed.
        s.elapsed = c.elapsed - kDt;
        // A long invulnerability keeps a meteor that reaches the player from changing the round.
        s.invulnerable = 100.0f;
        s.Step(kDt, kNoKeys, kAspect);
        EXPECT_NEAR(s.meteorTimer, c.interval, 1e-5f) << c.elapsed;
        ASSERT_FALSE(s.meteors.empty());
        // A new meteor falls at least 5 + 0.08 * elapsed per second, so its y velocity is at most
        // the negative of that, within a small tolerance.
        EXPECT_LE(s.meteors.back().velocity.y, -(5.0f + 0.08f * c.elapsed) + 1e-4f) << "faster with time";
    }
}

TEST(DodgeScene, FirstOrbAfterTwoSeconds)
{
    DodgeScene s = PlayingScene();
    s.invulnerable = 1000.0f;
    int frames = 0;
    while (s.orbs.empty() && frames < 1000) {
        // The orb timer starts at 2.0, so the eighth quarter-second step spawns the first orb; the
        // timer is then reloaded somewhere in [1.8, 3.2).
        s.Step(0.25f, kNoKeys, kAspect);
        ++frames;
    }
    EXPECT_EQ(frames, 8);
    ASSERT_EQ(s.orbs.size(), 1u);
    EXPECT_GE(s.orbTimer, 1.8f);
    EXPECT_LT(s.orbTimer, 3.2f);
    EXPECT_LT(s.orbs[0].fallSpeed, -2.99f);
}

TEST(DodgeScene, SteeringEasesAndClampsAtTheWall)
{
    DodgeScene s = PlayingScene();
    s.invulnerable = 1000.0f;
    s.Step(kDt, kRight, kAspect);
    // From rest, the velocity eases toward the target of 13 at rate 12 per second: one frame gives
    // 13 * 12 * kDt = 2.6.
    EXPECT_FLOAT_EQ(s.playerVelX, 13.0f * 12.0f * kDt);
    for (int i = 0; i < 300; ++i) s.Step(kDt, kRight, kAspect);
    EXPECT_NEAR(s.playerVelX, 13.0f, 1e-3f);
    // Five seconds of steering settle the velocity at 13, and the position stops at the half width
    // minus a 0.6 margin: 15.4.
    EXPECT_FLOAT_EQ(s.playerPos.x, kHalfWidth - 0.6f);

    // Both keys: the target is 0 and a long step stops the ball at once.
    s.Step(0.1f, kBoth, kAspect);
    EXPECT_EQ(s.playerVelX, 0.0f);

    // A narrower window moves the clamp with it.
    s.Step(kDt, kLeft, 1.0f);
    // With aspect 1 the half width is 9, so the ball at 15.4 is pulled back to at most 8.4 in one
    // step.
    EXPECT_LE(s.playerPos.x, 9.0f - 0.6f);
}

TEST(DodgeScene, HitCostsOneLifeEvenWithTwoMeteors)
{
    DodgeScene s = PlayingScene();
    // A spawn timer of 10 s keeps new meteors out of these frames, so the meteor count depends
    // only on the two placed here.
    s.meteorTimer = 10.0f;
    // Both meteors overlap the player, but the first hit starts 1.5 s of invulnerability, so the
    // second costs nothing.
    s.meteors = {MeteorAt(s.playerPos), MeteorAt(s.playerPos + glm::vec2(0.2f, 0.0f))};
    s.Step(kDt, kNoKeys, kAspect);
    EXPECT_EQ(s.lives, 2);
    EXPECT_FLOAT_EQ(s.invulnerable, 1.5f);
    // The hit sets the shake to 0.5, and the same frame's decay has already taken kDt off.
    EXPECT_FLOAT_EQ(s.shake, 0.5f - kDt);
    EXPECT_EQ(s.meteors.size(), 1u) << "the hitting meteor is sent below the floor and removed";
    // One hit spawns one burst of 40 particles.
    EXPECT_EQ(s.particles.size(), 40u);

    // Invulnerable: the second meteor passes through.
    s.Step(kDt, kNoKeys, kAspect);
    EXPECT_EQ(s.lives, 2);
}

TEST(DodgeScene, LastHitEndsTheRoundAndNothingMoreIsCaught)
{
    DodgeScene s = PlayingScene();
    s.meteorTimer = 10.0f;
    s.lives = 1;
    s.score = 120.0f;
    s.best = 80.0f;
    // Two overlapping meteors and an orb at the player test what happens once the last life goes.
    s.meteors = {MeteorAt(s.playerPos), MeteorAt(s.playerPos)};
    Orb orb;
    orb.position = s.playerPos;
    s.orbs = {orb};
    s.Step(kDt, kNoKeys, kAspect);
    EXPECT_EQ(s.state, DodgeState::GameOver);
    EXPECT_EQ(s.lives, 0);
    // Best takes the final score, including this frame's 10 * kDt, because it beats the old best
    // of 80.
    EXPECT_FLOAT_EQ(s.best, 120.0f + 10.0f * kDt);
    EXPECT_EQ(s.orbs.size(), 1u) << "no orb is collected in the game-over frame";
    // The hit's 40 particles plus 80 more for the end of the round.
    EXPECT_EQ(s.particles.size(), 40u + 80u);
    EXPECT_STREQ(LivesText(s.lives), "-");

    // Game over: nothing spawns, the best stays, Space starts afresh.
    const float best = s.best;
    // A full second in GameOver spawns nothing; the meteor left from the hit frame is still there.
    s.Step(1.0f, kNoKeys, kAspect);
    EXPECT_EQ(s.meteors.size(), 1u);
    s.Step(kDt, kStart, kAspect);
    EXPECT_EQ(s.state, DodgeState::Playing);
    // Start resets the round to three lives but keeps best.
    EXPECT_EQ(s.lives, 3);
    EXPECT_EQ(s.best, best);
}

TEST(DodgeScene, OrbCatchScoresFifty)
{
    DodgeScene s = PlayingScene();
    s.meteorTimer = 10.0f;
    Orb orb;
    // 0.5 units from the player is within catching range.
    orb.position = s.playerPos + glm::vec2(0.5f, 0.0f);
    s.orbs = {orb};
    s.Step(kDt, kNoKeys, kAspect);
    // A catch adds 50 on top of the frame's 10 * kDt and spawns a burst of 25.
    EXPECT_FLOAT_EQ(s.score, 50.0f + 10.0f * kDt);
    EXPECT_TRUE(s.orbs.empty());
    EXPECT_EQ(s.particles.size(), 25u);
}

TEST(DodgeScene, ParticlesSlowAndExpire)
{
    DodgeScene s;
    // A burst of 10 particles at the origin in white with speed 5, stepped without a round.
    s.SpawnBurst(glm::vec2(0.0f), glm::vec4(1.0f), 10, 5.0f);
    ASSERT_EQ(s.particles.size(), 10u);
    const Particle first = s.particles[0];
    s.Step(0.1f, kNoKeys, kAspect);
    // Position moves by the velocity from before the damping, so the move is applied before the
    // velocity is scaled.
    EXPECT_EQ(s.particles[0].position, first.velocity * 0.1f);
    // One 0.1 s step keeps three quarters of the velocity.
    EXPECT_FLOAT_EQ(s.particles[0].velocity.x, first.velocity.x * 0.75f);
    s.Step(0.1f, kNoKeys, kAspect);
    // 1.2 s in all, past the longest particle life of one second.
    for (int i = 0; i < 10; ++i) s.Step(0.1f, kNoKeys, kAspect);
    EXPECT_TRUE(s.particles.empty()) << "lives are at most one second";
}

TEST(DodgeScene, ShakeDecaysToZero)
{
    DodgeScene s;
    s.shake = 0.3f;
    s.Step(0.1f, kNoKeys, kAspect);
    // Shake falls linearly by dt: 0.3 - 0.1.
    EXPECT_FLOAT_EQ(s.shake, 0.2f);
    // The camera offset is bounded by shake squared times 1.2: 0.2 * 0.2 * 1.2 = 0.048 on each
    // axis.
    const float a = 0.2f * 0.2f * 1.2f;
    EXPECT_LE(std::abs(s.camera.position.x), a);
    EXPECT_LE(std::abs(s.camera.position.y), a);
    // A 0.3 s step would take the shake below zero; it stops at 0 and the camera returns to the
    // origin.
    s.Step(0.3f, kNoKeys, kAspect);
    EXPECT_EQ(s.shake, 0.0f);
    EXPECT_EQ(s.camera.position, glm::vec2(0.0f));
}

TEST(DodgeScene, ResetRoundKeepsBestAndStars)
{
    DodgeScene s;
    s.BuildStars();
    ASSERT_EQ(s.stars.size(), 160u);
    s.best = 77.0f;
    s.score = 5.0f;
    s.lives = 1;
    // Three default meteors that ResetRound must clear.
    s.meteors.resize(3);
    s.ResetRound();
    EXPECT_EQ(s.best, 77.0f);
    EXPECT_EQ(s.stars.size(), 160u);
    EXPECT_EQ(s.lives, 3);
    EXPECT_EQ(s.score, 0.0f);
    // The orb timer goes back to 2.0, which is why the first orb falls after two seconds.
    EXPECT_EQ(s.orbTimer, 2.0f);
    EXPECT_TRUE(s.meteors.empty());
    for (const Star& star : s.stars) {
        EXPECT_LE(std::abs(star.position.x), 20.0f);
        EXPECT_LE(std::abs(star.position.y), 10.0f);
    }
}

TEST(DodgeScene, LivesText)
{
    const struct
    {
        int lives;
        const char* text;
    } cases[] = {{4, "O O O"}, {3, "O O O"}, {2, "O O"}, {1, "O"}, {0, "-"}, {-1, "-"}};
    for (const auto& c : cases) EXPECT_STREQ(LivesText(c.lives), c.text) << c.lives;
}

} // namespace
