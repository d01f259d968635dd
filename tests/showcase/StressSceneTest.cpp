// The sprite storm: respawn with seed 99, motion at the walls and floor, and
// the draw calls of the batched renderer per sprite count.
#include "StressScene.h"

#include "RenderTestSupport.h"
#include "render/Renderer2D.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qel::showcase;

// The half height is 9 and the half width is 9 * aspect: 9 * 16/9 = 16 here, and 9 for the aspect
// of 1 used below.
constexpr float kAspect = 16.0f / 9.0f;  // half width 16, half height 9

TEST(StressScene, FirstSpriteOfSeed99)
{
    // A default scene respawns 20000 sprites, and every field of the first sprite is pinned, so
    // any change to the order or number of draws per sprite fails here.
    StressScene s;
    s.Respawn();
    ASSERT_EQ(s.sprites.size(), 20000u);
    const StormSprite& p = s.sprites[0];
    EXPECT_FLOAT_EQ(p.color.r, 0.45206865668296814f);
    EXPECT_FLOAT_EQ(p.color.g, 0.691321849822998f);
    EXPECT_FLOAT_EQ(p.color.b, 0.9479313492774963f);
    EXPECT_EQ(p.color.a, 1.0f);
    EXPECT_FLOAT_EQ(p.position.x, 13.960691452026367f);
    EXPECT_FLOAT_EQ(p.position.y, 6.030553817749023f);
    EXPECT_FLOAT_EQ(p.velocity.x, 1.6491737365722656f);
    EXPECT_FLOAT_EQ(p.velocity.y, 3.215620517730713f);
    EXPECT_FLOAT_EQ(p.size, 0.19956868886947632f);
    EXPECT_FLOAT_EQ(p.rotation, 2.967168092727661f);
    EXPECT_FLOAT_EQ(p.spin, 3.5544657707214355f);
    EXPECT_EQ(p.textureIndex, 1);
    EXPECT_FALSE(p.disc);
}

TEST(StressScene, AboutThirtyPercentDiscs)
{
    StressScene s;
    s.Respawn();
    int discs = 0;
    for (const StormSprite& p : s.sprites) discs += p.disc ? 1 : 0;
    // 5962 of 20000, about 29.8%, exact for the fixed seed.
    EXPECT_EQ(discs, 5962);
}

// Respawn restarts the same random sequence, so raising the count keeps the existing sprites
// identical and only appends, and lowering it only cuts the end.
TEST(StressScene, SliderChangesOnlyTheEnd)
{
    StressScene s;
    s.spriteCount = 500;
    s.Respawn();
    const StormSprite first = s.sprites[0];
    const StormSprite last = s.sprites[499];
    s.spriteCount = 800;
    s.Respawn();
    ASSERT_EQ(s.sprites.size(), 800u);
    EXPECT_EQ(s.sprites[0].position, first.position);
    EXPECT_EQ(s.sprites[499].position, last.position);
    s.spriteCount = 300;
    s.Respawn();
    ASSERT_EQ(s.sprites.size(), 300u);
    EXPECT_EQ(s.sprites[0].position, first.position);
}

TEST(StressScene, TypedCountIsClampedToTheSlider)
{
    const struct
    {
        int typed;
        int count;
    } cases[] = {{2000000000, StressScene::kMaxSprites}, {-5, StressScene::kMinSprites}, {0, StressScene::kMinSprites},
                 {StressScene::kMaxSprites + 1, StressScene::kMaxSprites}, {4321, 4321}};
    // Respawn clamps spriteCount into [kMinSprites, kMaxSprites] and writes the clamped value
    // back, so zero and negative counts become the minimum and oversized ones the maximum.
    for (const auto& c : cases) {
        StressScene s;
        s.spriteCount = c.typed;
        s.Respawn();
        EXPECT_EQ(s.spriteCount, c.count) << c.typed;
        EXPECT_EQ(s.sprites.size(), static_cast<std::size_t>(c.count)) << c.typed;
    }
}

TEST(StressScene, WallsAndFloorSendSpritesBack)
{
    StressScene s;
    s.sprites.resize(3);
    s.sprites[0].position = glm::vec2(-20.0f, 0.0f);  // beyond the left wall
    s.sprites[0].velocity = glm::vec2(-3.0f, 0.0f);
    s.sprites[1].position = glm::vec2(16.0f, 0.0f);  // on the right wall, moving away already
    s.sprites[1].velocity = glm::vec2(-2.0f, 0.0f);
    s.sprites[2].position = glm::vec2(0.0f, -8.99f);  // about to fall through the floor
    s.sprites[2].velocity = glm::vec2(0.0f, -10.0f);
    // A sprite beyond the left wall is put on the wall with its x speed reversed; a sprite on the
    // right wall that is already moving inward keeps its inward speed; a sprite crossing the floor
    // is put on it.
    s.Step(0.1f, kAspect);
    EXPECT_EQ(s.sprites[0].position.x, -16.0f);
    EXPECT_EQ(s.sprites[0].velocity.x, 3.0f);
    EXPECT_LT(s.sprites[1].velocity.x, 0.0f);
    EXPECT_EQ(s.sprites[2].position.y, -9.0f);
    // The expected bounce adds 0.9 to the downward speed of 10, reverses the result, scales it by
    // 0.98 and adds 2: 10.9 * 0.98 + 2 = 12.682.
    EXPECT_FLOAT_EQ(s.sprites[2].velocity.y, (10.0f + 0.9f) * 0.98f + 2.0f);

    // A narrower window moves the walls in.
    s.sprites[1].position = glm::vec2(15.0f, 0.0f);
    s.sprites[1].velocity = glm::vec2(1.0f, 0.0f);
    // With aspect 1 the wall is at 9, so a sprite at 15 moving right is put at 9 with its speed
    // reversed to -1.
    s.Step(0.01f, 1.0f);
    EXPECT_EQ(s.sprites[1].position.x, 9.0f);
    EXPECT_EQ(s.sprites[1].velocity.x, -1.0f);
}

TEST(StressScene, FloorBounceNeverComesToRest)
{
    StressScene s;
    s.sprites.resize(1);
    s.sprites[0].position = glm::vec2(0.0f, -9.0f);
    // Ten seconds at 60 steps per second from rest on the floor; the next second must still rise
    // above -8.9, so the extra speed added at each floor bounce keeps the sprite from settling.
    for (int i = 0; i < 600; ++i) s.Step(1.0f / 60.0f, kAspect);
    float highest = -9.0f;
    for (int i = 0; i < 60; ++i) {
        s.Step(1.0f / 60.0f, kAspect);
        highest = std::max(highest, s.sprites[0].position.y);
    }
    EXPECT_GT(highest, -8.9f);
}

class StressSceneGl : public qel::test::GlTest
{
protected:
    // The renderer is set up after the GL context from the base class exists.
    void SetUp() override
    {
        GlTest::SetUp();
        qel::Renderer2D::Init();
    }
    void TearDown() override
    {
        // The scene is destroyed first, then the renderer, then the context, so the scene's
        // textures go while the renderer and context it drew with still exist.
        scene.reset();
        qel::Renderer2D::Shutdown();
        GlTest::TearDown();
    }
    std::unique_ptr<StressScene> scene = std::make_unique<StressScene>();
};

TEST_F(StressSceneGl, DrawCallsPerSpriteCount)
{
    const struct
    {
        int sprites;
        unsigned drawCalls;
    } cases[] = {{100, 1}, {20000, 1}, {20001, 2}, {200000, 10}};
    for (const auto& c : cases) {
        scene->spriteCount = c.sprites;
        // The same scene re-enters with each new count, and the texture count must stay 3 each
        // time.
        scene->OnEnter();
        ASSERT_EQ(scene->textures.size(), 3u);
        qel::Renderer2D::ResetStats();
        Render(64, [&] { scene->OnRender(); });
        // Every sprite is drawn as exactly one quad.
        EXPECT_EQ(qel::Renderer2D::GetStats().quadCount, static_cast<unsigned>(c.sprites));
        EXPECT_EQ(qel::Renderer2D::GetStats().drawCalls, c.drawCalls) << c.sprites;
    }
}

} // namespace
