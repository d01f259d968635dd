// The scripting guide's camera recipes, run as written: shooting where the
// player aims, and the cut-scene that glides the camera down and gives the
// view back (the page runs the cut-scene too, tests/web).
#include "../content/GuideBlocks.h"
#include "ScriptHostFixture.h"

#include <glm/geometric.hpp>

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

constexpr float kFrame = 0.1f;

class GuideCameraRecipes : public ScriptHostTest
{
protected:
    // One frame as a scene plays it.
    void Frame()
    {
        play.Update(world, kFrame, PlayInput());
        host.Update(kFrame);
        play.FollowMovedSolids(world);
    }
    glm::vec3 ViewPosition() const { return play.view.View().position; }
};

void ExpectNear(const glm::vec3& a, const glm::vec3& b)
{
    EXPECT_LT(glm::distance(a, b), 1e-3f) << a.x << " " << a.y << " " << a.z;
}

TEST_F(GuideCameraRecipes, AimShootsWhereThePlayerLooks)
{
    const std::uint32_t target = Add("Target", "");
    world.EditEntity(target)->position = {0.0f, 1.7f, 0.0f};
    world.EditEntity(target)->mesh.emplace();
    Add("Aim", Script("Aim.lua", GuideBlock("local Aim = {}")));
    play.Begin(world, qel::Camera());  // the player stands at (0, 0, 6) looking along -Z
    Start();
    const auto shoot = [this] {
        ClearLines();
        EXPECT_EQ(luaL_dostring(host.L, "Qel.Find('Aim'):GetScript():Shoot()"), LUA_OK);
        return Console();
    };
    EXPECT_EQ(shoot(), Lines{"hit Target"});
    EXPECT_EQ(world.FindEntity(target)->mesh->color, glm::vec3(1.0f, 0.2f, 0.2f));
    play.camera.yaw = 0.0f;  // turned to look along +X
    EXPECT_EQ(shoot(), Lines{"missed"});
}

TEST_F(GuideCameraRecipes, IntroGlidesTheCameraDownAndGivesTheViewBack)
{
    Add("Intro", Script("Intro.lua", GuideBlock("local Intro = {}")));
    play.Begin(world, qel::Camera());
    Start();
    ExpectNear(ViewPosition(), {0.0f, 25.0f, 25.0f});
    EXPECT_TRUE(play.view.Held());
    // In-out easing: halfway at half time.
    for (int frame = 0; frame < 15; ++frame) Frame();
    ExpectNear(ViewPosition(), {0.0f, 14.0f, 16.5f});
    for (int frame = 0; frame < 15; ++frame) Frame();
    ExpectNear(ViewPosition(), {0.0f, 3.0f, 8.0f});
    EXPECT_TRUE(Console().empty());
    for (int frame = 0; frame < 11; ++frame) Frame();
    EXPECT_EQ(Console(), Lines{"your turn"});
    EXPECT_FALSE(play.view.Held());
    ExpectNear(ViewPosition(), play.camera.position);
}

}  // namespace
}  // namespace qel::test
