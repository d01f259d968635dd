// The scripting guide's ray and touch recipes, run as written: the probe,
// the guard's line of sight, the turret and the bullet that hits the player
// or the pin it knocks over, by a bullet or by a touch, and pins that only
// meet standing.
#include "../content/GuideBlocks.h"
#include "ScriptHostFixture.h"
#include "world/Prefabs.h"

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

class GuideRaysRecipes : public ScriptHostTest
{
protected:
    // The guide's Lua block that defines table, written as Scripts/<table>.lua.
    std::string Recipe(const std::string& table)
    {
        for (const std::string& block : FencedBlocks(ScriptingGuide(), "lua"))
            if (block.find("local " + table + " = {}") != std::string::npos) return Script(table + ".lua", block);
        ADD_FAILURE() << "the guide has no " << table;
        return "";
    }
    std::uint32_t AddBox(const std::string& name, const glm::vec3& centre, const std::string& script = "",
                         std::map<std::string, ScriptProperty> props = {})
    {
        const std::uint32_t id = Add(name, script, std::move(props));
        Entity* e = world.EditEntity(id);
        e->position = centre;
        e->mesh.emplace();
        return id;
    }
    Entity& Get(std::uint32_t id) { return *world.EditEntity(id); }
    bool HudShows(const std::string& id) const
    {
        for (const HudLine& line : play.hud)
            if (line.id == id) return true;
        return false;
    }
};

TEST_F(GuideRaysRecipes, ProbeSaysWhatIsBelowIt)
{
    AddBox("Crate", {0, 0, 0});
    world.EditEntity(Add("Probe", Recipe("Probe")))->position = {0, 4, 0};
    world.EditEntity(Add("High", "Scripts/Probe.lua"))->position = {20, 4, 0};
    Start();
    EXPECT_EQ(Console(), (Lines{"Entity(Crate) is below me", "nothing below me"}));
}

TEST_F(GuideRaysRecipes, GuardSeesThePlayerUnlessAWallStandsBetween)
{
    AddBox("Guard", {0, 1, 0}, Recipe("Guard"));
    play.feet = {0.0f, 0.0f, -8.0f};
    Start();
    host.Update(0.1f);
    EXPECT_TRUE(HudShows("guard"));
    const std::uint32_t wall = AddBox("Wall", {0, 1, -4});
    host.Update(0.1f);
    EXPECT_FALSE(HudShows("guard"));
    host.FindEntity(wall)->visible = false;  // as SetVisible does
    host.Update(0.1f);
    EXPECT_TRUE(HudShows("guard"));
    play.feet = {0.0f, 0.0f, -20.0f};  // beyond its sight
    host.Update(0.1f);
    EXPECT_FALSE(HudShows("guard"));
    EXPECT_TRUE(Console(kConsoleError).empty());
}

// A bullet of 30 m/s at 10 frames a second flies 3 m a frame; one of
// 300 m/s flies 30 m, over the thin wall, and still stops at it.
TEST_F(GuideRaysRecipes, BulletHitsThePinOrTheThinWallBeforeIt)
{
    const std::string bullet = Recipe("Bullet");
    const std::string pin = Recipe("Pin");
    const auto fire = [&](double speed, bool wall) {
        world = World();
        ScriptProperty fast;
        fast.number = speed;
        const std::uint32_t shot = AddBox("Bullet", {0, 1, 0}, bullet, {{"speed", fast}});
        play.feet = {10, 0, 0};  // out of the bullet's way
        Get(shot).mesh->solid = false;
        const std::uint32_t target = AddBox("Pin", {0, 1, -10}, pin);
        if (wall) Get(AddBox("Wall", {0, 1, -5})).scale.z = 0.05f;
        Start();
        for (int frame = 0; frame < 6; ++frame) host.Update(0.1f);
        EXPECT_EQ(world.FindEntity(shot), nullptr) << "the bullet is gone";
        const float fallen = Get(target).rotation.x;
        host.Stop();
        return fallen;
    };
    EXPECT_EQ(fire(30.0, false), 90.0f);
    EXPECT_EQ(fire(300.0, true), 0.0f);
    EXPECT_EQ(fire(300.0, false), 90.0f);
}

TEST_F(GuideRaysRecipes, PinFallsWhenAnotherObjectTouchesIt)
{
    const std::uint32_t pin = AddBox("Pin", {3, 1, 0}, Recipe("Pin"));
    AddBox("Boulder", {0, 1, 0},
           Script("Roller.lua", "local R = {}\nfunction R:Update() self.entity:Move(0.5, 0, 0) end\nreturn R\n"));
    Start();
    // The fourth step brings the boulder's face to the pin's: they meet,
    // and touch from the fifth.
    for (int frame = 0; frame < 4; ++frame) host.Update(0.1f);
    EXPECT_EQ(Get(pin).rotation.x, 0.0f);
    host.Update(0.1f);
    EXPECT_EQ(Get(pin).rotation.x, 90.0f);
    EXPECT_EQ(Console(), (Lines{"Pin touched by Boulder"}));
}

// Pins standing on a floor, side by side and one on another, only meet:
// none falls.
TEST_F(GuideRaysRecipes, PinsThatOnlyMeetStayStanding)
{
    const std::string pin = Recipe("Pin");
    Get(AddBox("Floor", {0, -0.5f, 0})).scale = {20, 1, 20};
    const std::uint32_t pins[] = {AddBox("Pin 1", {0, 0.5f, 0}, pin), AddBox("Pin 2", {1, 0.5f, 0}, pin),
                                  AddBox("Pin 3", {0, 1.5f, 0}, pin)};
    Start();
    for (int frame = 0; frame < 5; ++frame) host.Update(0.1f);
    for (const std::uint32_t id : pins) EXPECT_EQ(Get(id).rotation.x, 0.0f) << Get(id).name;
    EXPECT_EQ(Console(), Lines{});
}

// The turret's bullets, spawned from the guide's prefab, hit the player in
// the open and send him to his checkpoint; a wall between them stops them.
TEST_F(GuideRaysRecipes, TurretsBulletHitsThePlayerUnlessAWallStandsBetween)
{
    Entity bullet;
    bullet.name = "Bullet";
    bullet.scale = glm::vec3(0.2f);
    bullet.mesh.emplace().solid = false;
    bullet.script = Recipe("Bullet");
    ASSERT_TRUE(SavePrefabFile(bullet, (project / "Prefabs/Bullet.qelprefab").string()));
    const std::string turret = Recipe("Turret");
    const glm::vec3 checkpoint{20, 0, 20};
    for (const bool wall : {false, true}) {
        SCOPED_TRACE(wall ? "behind a wall" : "in the open");
        world = World();
        play = PlayRuntime();
        AddBox("Turret", {0, 1, 0}, turret);
        if (wall) Get(AddBox("Wall", {3, 1, -4})).scale = {10, 3, 0.2f};
        play.feet = {4, 0, -8};
        play.checkpoint = checkpoint;
        Start();
        int frames = 0;
        for (; frames < 40 && play.message.empty(); ++frames) host.Update(0.1f);
        if (wall) {
            EXPECT_EQ(play.message, "");
            EXPECT_EQ(play.feet, glm::vec3(4, 0, -8));
        } else {
            EXPECT_EQ(play.message, "Hit!");
            EXPECT_NEAR(glm::distance(play.feet, checkpoint), 0.0f, 0.1f);
        }
        EXPECT_EQ(Console(kConsoleError), Lines{});
        host.Stop();
    }
}

} // namespace
} // namespace qel::test
