// Rays against the solid boxes and the ground, the solid index following
// the entity list, and the touching pairs it reports, headless.
#include "gameplay/Raycast.h"
#include "gameplay/SolidIndex.h"
#include "gameplay/Touches.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qel;

// Local half size of the drawn cube. AddBox divides the wanted half by it to get the scale, so a
// half of 2 gives a scale of 4.
constexpr float kCubeHalf = 0.5f;  // the cube's drawn local half size
// An empty id set for Sync and SyncSome. In FollowTheList below, putting an id in this set keeps
// that entity out of the index.
const std::set<std::uint32_t> kNoneExcluded;

// A cube centred at centre whose world box reaches half (scaled) each way.
Entity& AddBox(World& world, const std::string& name, const glm::vec3& centre, float half = kCubeHalf)
{
    // The scale is half / kCubeHalf on every axis, and the default mesh is one the rays treat as
    // solid. For example, half 50.5 gives scale 101, a box reaching 50.5 each way from its centre.
    Entity* box = world.CreateEntity(name);
    box->position = centre;
    box->scale = glm::vec3(half / kCubeHalf);
    box->mesh.emplace();
    return *box;
}

// Flat ground at y 0, 200 m across, and the test's boxes on it.
World Level()
{
    // The ground has a terrain and no mesh, so it never enters the SolidIndex. It is met only
    // through the terrain positions that CastRay is given, and a ray dropped at x 150 finds no
    // ground.
    World world;
    Entity* ground = world.CreateEntity("Ground");
    ground->terrain.emplace();
    ground->terrain->size = 200.0f;
    ground->terrain->height = 0.0f;
    return world;
}

// List positions, not entity ids, of every entity that has a terrain, in list order; CastRay takes
// them beside the index.
std::vector<std::size_t> Terrains(const World& world)
{
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < world.entities.size(); ++i)
        if (world.entities[i].terrain) positions.push_back(i);
    return positions;
}

// What a ray met, by name: "" for nothing, "ground" for the ground.
struct Met
{
    std::string name;
    float distance = 0.0f;
};

// Build a fresh index on every call, so no case sees another's state. Normalising the direction
// keeps distances in world units: from y 2 along (1,-1,0) the ground is 2√2 away. A hit with id 0
// is reported as the ground; any other id is named through FindEntity.
Met Cast(const World& world, const glm::vec3& origin, const glm::vec3& direction, float maxDistance)
{
    SolidIndex index;
    index.Sync(world, kNoneExcluded);
    const RayHit hit = CastRay(world, index, Terrains(world), origin, glm::normalize(direction), maxDistance);
    if (!hit.hit) return {};
    if (hit.id == 0) return {"ground", hit.distance};
    return {world.FindEntity(hit.id)->name, hit.distance};
}

// An empty met means no hit is expected, and distance is then ignored; build adds the case's
// objects to the level.
struct RayCase
{
    const char* name;
    void (*build)(World& world);
    glm::vec3 origin;
    glm::vec3 direction;
    float maxDistance;
    const char* met;
    float distance;
};

void WallAhead(World& w)
{
    AddBox(w, "Wall", {0, 1, -10});
}
void TwoWallsFarFirst(World& w)
{
    AddBox(w, "Far", {0, 1, -20});
    AddBox(w, "Near", {0, 1, -10});
}
void HiddenBeforeWall(World& w)
{
    // A hidden box stands between the origin and the wall at z -5; the ray must pass it.
    AddBox(w, "Hidden", {0, 1, -5}).visible = false;
    WallAhead(w);
}
void GhostBeforeWall(World& w)
{
    AddBox(w, "Ghost", {0, 1, -5}).mesh->solid = false;
    WallAhead(w);
}
void GemBeforeWall(World& w)
{
    Entity& gem = AddBox(w, "Gem", {0, 1, -5});
    gem.behaviour.emplace();
    gem.behaviour->collectible = true;
    WallAhead(w);
}
void CollectedBeforeWall(World& w)
{
    AddBox(w, "Taken", {0, 1, -5}).collected = true;
    WallAhead(w);
}
void MarkerBeforeWall(World& w)
{
    // An entity placed in the ray's path but given no mesh.
    w.CreateEntity("Marker")->position = {0, 1, -5};  // no mesh
    WallAhead(w);
}
void AroundTheOrigin(World& w)
{
    // A box with half 2 centred on the ray origin {0, 1, 0}, so the ray starts inside it.
    AddBox(w, "Around", {0, 1, 0}, 2.0f);
    WallAhead(w);
}
void BigFloorBox(World& w)
{
    // Centre y -50 with half 50.5 puts the top face at 0.5, so a ray dropped from y 3 meets it
    // after 2.5.
    AddBox(w, "Slab", {0, -50, 0}, 50.5f);  // top at 0.5, too big for the cells
}
void Nothing(World&) {}

// Worked numbers: the wall's near face is at z -9.5, so from z 0 the hit is 9.5 away. A limit of 9
// misses, and a limit of exactly 9.5 still hits. In BoxBeforeTheGroundWins the ray starts at z -7
// and covers 2.5 along z to the face. Each unit along z costs sqrt(1.04) of length, giving
// 2.5·sqrt(1.04), well short of the ground at 5·sqrt(1.04).
const RayCase kRayCases[] = {
    {"HitsTheBoxAhead", WallAhead, {0, 1, 0}, {0, 0, -1}, 100, "Wall", 10 - kCubeHalf},
    {"NearestOfSeveralWhateverTheListOrder", TwoWallsFarFirst, {0, 1, 0}, {0, 0, -1}, 100, "Near", 10 - kCubeHalf},
    {"BoxBeyondTheDistanceIsMissed", WallAhead, {0, 1, 0}, {0, 0, -1}, 9, "", 0},
    {"BoxJustWithinTheDistance", WallAhead, {0, 1, 0}, {0, 0, -1}, 10 - kCubeHalf, "Wall", 10 - kCubeHalf},
    {"LookingAwayMissesEverything", WallAhead, {0, 1, 0}, {0, 0, 1}, 100, "", 0},
    {"StraightDownHitsTheGround", Nothing, {3, 5, 4}, {0, -1, 0}, 100, "ground", 5},
    {"SlantedDownHitsTheGround", Nothing, {0, 2, 0}, {1, -1, 0}, 100, "ground", 2 * std::sqrt(2.0f)},
    {"GroundBeyondTheDistanceIsMissed", Nothing, {0, 5, 0}, {0, -1, 0}, 4.9f, "", 0},
    {"BoxBeforeTheGroundWins", WallAhead, {0, 1, -7}, {0, -0.2f, -1}, 100, "Wall", (3 - kCubeHalf) * std::sqrt(1.04f)},
    {"UpFromUnderTheGroundMeetsNothing", Nothing, {0, -1, 0}, {0, 1, 0}, 100, "", 0},
    {"OffTheTerrainThereIsNoGround", Nothing, {150, 5, 0}, {0, -1, 0}, 100, "", 0},
    {"HiddenObjectsAreSkipped", HiddenBeforeWall, {0, 1, 0}, {0, 0, -1}, 100, "Wall", 10 - kCubeHalf},
    {"NonSolidObjectsAreSkipped", GhostBeforeWall, {0, 1, 0}, {0, 0, -1}, 100, "Wall", 10 - kCubeHalf},
    {"CollectiblesAreSkipped", GemBeforeWall, {0, 1, 0}, {0, 0, -1}, 100, "Wall", 10 - kCubeHalf},
    {"CollectedObjectsAreSkipped", CollectedBeforeWall, {0, 1, 0}, {0, 0, -1}, 100, "Wall", 10 - kCubeHalf},
    {"ObjectsWithoutAMeshAreSkipped", MarkerBeforeWall, {0, 1, 0}, {0, 0, -1}, 100, "Wall", 10 - kCubeHalf},
    {"ABoxHoldingTheOriginIsSkipped", AroundTheOrigin, {0, 1, 0}, {0, 0, -1}, 100, "Wall", 10 - kCubeHalf},
    {"ABigBoxOutsideTheCellsIsHit", BigFloorBox, {5, 3, 5}, {0, -1, 0}, 100, "Slab", 2.5f},
};

class Rays : public ::testing::TestWithParam<RayCase>
{
};

TEST_P(Rays, MeetWhatThePlayerCollidesWith)
{
    const RayCase& c = GetParam();
    // Every case starts from the flat ground, then adds its own boxes.
    World world = Level();
    c.build(world);
    const Met met = Cast(world, c.origin, c.direction, c.maxDistance);
    EXPECT_EQ(met.name, c.met);
    // The distance is checked only when something was met, because misses carry no distance.
    if (!met.name.empty()) {
        EXPECT_NEAR(met.distance, c.distance, 1e-3f);
    }
}

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, Rays, ::testing::ValuesIn(kRayCases),
                         [](const ::testing::TestParamInfo<RayCase>& info) { return std::string(info.param.name); });

// A ray through many boxes walks the cells; one from far outside the
// grid, along a diagonal, meets the first box it reaches.
TEST(SolidIndexRays, LongWalksThroughManyCellsFindTheFirstBox)
{
    // A 40 by 40 lattice spaced 3 m apart, holding a box wherever (x + z) % 7 == 0, so x and z run
    // from 0 to 117.
    World world;
    for (int x = 0; x < 40; ++x)
        for (int z = 0; z < 40; ++z)
            if ((x + z) % 7 == 0) AddBox(world, "B" + std::to_string(x) + "_" + std::to_string(z), {x * 3.0f, 0, z * 3.0f});
    SolidIndex index;
    index.Sync(world, kNoneExcluded);
    // Against every box, looked at one by one.
    for (int i = 0; i < 50; ++i) {
        // Origins lie on a circle of radius 80 about (60, 60), 0.37 rad apart, at heights -0.4 to
        // 0.4 cycling with i % 5. Each ray aims at (60, 0, 60); i = 0 starts at (140, -0.4, 60).
        const float a = 0.37f * static_cast<float>(i);
        const glm::vec3 origin(60.0f + 80.0f * std::cos(a), 0.2f * static_cast<float>(i % 5) - 0.4f,
                               60.0f + 80.0f * std::sin(a));
        const glm::vec3 direction = glm::normalize(glm::vec3(60.0f, 0.0f, 60.0f) - origin);
        RayHit expected;
        // Brute force: test the drawn bounds of every entity with RayEntersBox and keep the
        // smallest distance. The index must agree on hit or miss, on the distance and on the id.
        for (const Entity& e : world.entities) {
            float d = 0.0f;
            if (RayEntersBox(origin, direction, 500.0f, Entity::WorldBounds(e, BoxKind::kDrawn), d) &&
                (!expected.hit || d < expected.distance))
                expected = {true, e.id, origin + direction * d, d};
        }
        const RayHit hit = index.Raycast(origin, direction, 500.0f);
        ASSERT_EQ(hit.hit, expected.hit) << i;
        if (hit.hit) {
            EXPECT_NEAR(hit.distance, expected.distance, 1e-4f) << i;
            EXPECT_EQ(hit.id, expected.id) << i;
        }
    }
}

// Moved, hidden, removed and added objects are met where they are now.
TEST(SolidIndexRays, FollowTheListAsObjectsMoveHideAndComeAndGo)
{
    World world = Level();
    const std::uint32_t wall = AddBox(world, "Wall", {0, 1, -10}).id;
    SolidIndex index;
    // Resync before each cast, so every step sees the current list. The lambda is true when the
    // hit id equals id, or when there is no hit and id is 0.
    const auto meets = [&](std::uint32_t id) {
        index.Sync(world, kNoneExcluded);
        const RayHit hit = index.Raycast({0, 1, 0}, {0, 0, -1}, 100.0f);
        return hit.hit ? hit.id == id : id == 0;
    };
    EXPECT_TRUE(meets(wall));
    // The box now spans x 4.5 to 5.5, off the ray at x 0.
    world.EditEntity(wall)->position.x = 5.0f;
    EXPECT_TRUE(meets(0));
    world.EditEntity(wall)->position.x = 0.0f;
    // Scale 0.1 shrinks the half to 0.05, still on the ray.
    world.EditEntity(wall)->scale = glm::vec3(0.1f);
    EXPECT_TRUE(meets(wall));
    world.EditEntity(wall)->visible = false;
    EXPECT_TRUE(meets(0));
    world.EditEntity(wall)->visible = true;
    // The door at z -4 stands nearer than the wall and must win.
    const std::uint32_t door = AddBox(world, "Door", {0, 1, -4}).id;
    EXPECT_TRUE(meets(door));
    world.RemoveEntity(door);
    EXPECT_TRUE(meets(wall));
    // Without a new Sync the index still holds the wall; only Sync with the wall excluded takes it
    // out.
    EXPECT_TRUE(index.Raycast({0, 1, 0}, {0, 0, -1}, 100.0f).hit);
    index.Sync(world, {wall});
    EXPECT_FALSE(index.Raycast({0, 1, 0}, {0, 0, -1}, 100.0f).hit);
}

// A partial look sees the entities it is told of, those added at the end
// of the list and, when asked, those with a behaviour; nothing else.
TEST(SolidIndexRays, PartialLooksSeeTheNamedTheAddedAndTheAnimated)
{
    World world = Level();
    const std::uint32_t wall = AddBox(world, "Wall", {0, 1, -10}).id;
    SolidIndex index;
    index.Sync(world, kNoneExcluded);
    // Raycast's id is 0 when nothing is met, which the last checks rely on.
    const auto meets = [&]() { return index.Raycast({0, 1, 0}, {0, 0, -1}, 100.0f).id; };
    Entity& spinner = AddBox(world, "Spinner", {0, 1, -6});
    spinner.behaviour.emplace();
    const std::uint32_t spinnerId = spinner.id;
    // The spinner was added at the end of the list after the full Sync; an empty SyncSome still
    // picks it up.
    index.SyncSome(world, {}, false, kNoneExcluded);
    EXPECT_EQ(meets(), spinnerId);
    world.EditEntity(spinnerId)->position.x = 5.0f;
    world.EditEntity(wall)->position.x = 5.0f;
    // Both boxes moved, but neither is named nor newly added, so the index keeps the spinner where
    // it was.
    index.SyncSome(world, {}, false, kNoneExcluded);
    EXPECT_EQ(meets(), spinnerId) << "nothing was looked at";
    // True refreshes entities with a behaviour: the spinner leaves the ray while the stale wall
    // stays and is met.
    index.SyncSome(world, {}, true, kNoneExcluded);
    EXPECT_EQ(meets(), wall);
    // Naming the wall refreshes it at x 5, so the ray meets nothing.
    index.SyncSome(world, {wall}, false, kNoneExcluded);
    EXPECT_EQ(meets(), 0u);
    // Excluding the named wall leaves only the spinner in the index.
    index.SyncSome(world, {wall}, false, {wall});
    EXPECT_EQ(index.Count(), 1u);
}

TEST(SolidIndexRays, ABoxWithNonFiniteCornersIsNowhere)
{
    World world = Level();
    // A NaN position and an infinite scale make bounds that are not finite; neither box is counted
    // or hit.
    AddBox(world, "Lost", {0, 1, -10}).position.x = std::nanf("");
    AddBox(world, "Far", {0, 1, -20}).scale.x = INFINITY;
    SolidIndex index;
    index.Sync(world, kNoneExcluded);
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_FALSE(index.Raycast({0, 1, 0}, {0, 0, -1}, 100.0f).hit);
}

// ---- Touches ---------------------------------------------------------------------

// Objects are named by letter; a capital letter has a script.
struct TouchCase
{
    // The first and second lists are the expected descriptions after the first and second Update.
    // "+" begins a pair and "-" ends one, written as the two names.
    const char* name;
    std::vector<std::pair<const char*, glm::vec3>> objects;
    void (*change)(World& world);  // between the first and the second look
    std::vector<std::string> first;
    std::vector<std::string> second;
};

Entity& Named(World& world, const char* name)
{
    // Find the first entity with this name. On a miss, record a failure and return entity 0 so the
    // change can still run, which needs a non-empty world.
    for (Entity& e : world.EditEntities())
        if (e.name == name) return e;
    ADD_FAILURE() << name;
    return world.EditEntityAt(0);
}

void NoChange(World&) {}

// Cubes have half 0.5, so A at 0 spans -0.5 to 0.5 and B at 0.5 overlaps it. In the face case B
// moves to x 1.0, spanning 0.5 to 1.5, so the two only share a face. In the ordering case A moves
// to 5.2 and overlaps both B (4.5 to 5.5) and D (5 to 6), while C leaves A. The expected list puts
// every begin before the end.
const TouchCase kTouchCases[] = {
    {"OverlappingScriptedPairBeginsOnce", {{"A", {0, 0, 0}}, {"B", {0.5f, 0, 0}}}, NoChange, {"+A B"}, {}},
    {"PairSharingEightCellsBeginsOnce", {{"A", {4, 4, 4}}, {"B", {4.3f, 3.8f, 4.2f}}}, NoChange, {"+A B"}, {}},
    {"PairWithoutAScriptIsNotFollowed", {{"a", {0, 0, 0}}, {"b", {0.5f, 0, 0}}}, NoChange, {}, {}},
    {"OneScriptedSideIsEnough", {{"a", {0, 0, 0}}, {"B", {0.5f, 0, 0}}}, NoChange, {"+a B"}, {}},
    {"BoxesMeetingAtAFaceDoNotTouch",
     {{"A", {0, 0, 0}}, {"B", {5, 0, 0}}},
     [](World& w) { Named(w, "B").position.x = 2.0f * Entity::WorldBounds(Named(w, "A"), BoxKind::kDrawn).max.x; },
     {},
     {}},
    {"MovingApartEnds",
     {{"A", {0, 0, 0}}, {"B", {0.5f, 0, 0}}},
     [](World& w) { Named(w, "B").position.x = 3.0f; },
     {"+A B"},
     {"-A B"}},
    {"MovingTogetherBegins",
     {{"A", {0, 0, 0}}, {"B", {3, 0, 0}}},
     [](World& w) { Named(w, "B").position.x = 0.9f; },
     {},
     {"+A B"}},
    {"MovingWithinTheOtherChangesNothing",
     {{"A", {0, 0, 0}}, {"B", {0.5f, 0, 0}}},
     [](World& w) { Named(w, "B").position.x = 0.4f; },
     {"+A B"},
     {}},
    {"BeginsBeforeEndsEachInIdOrder",
     {{"C", {0, 0, 0}}, {"A", {0.5f, 0, 0}}, {"B", {5, 0, 0}}, {"D", {5.5f, 0, 0}}},
     [](World& w) {
         // A leaves C and lands over both B and D.
         Named(w, "A").position.x = 5.2f;
         Named(w, "C").position.x = 20.0f;
     },
     {"+C A", "+B D"},
     {"+A B", "+A D", "-C A"}},
    {"HidingEnds",
     {{"A", {0, 0, 0}}, {"B", {0.5f, 0, 0}}},
     [](World& w) { Named(w, "B").visible = false; },
     {"+A B"},
     {"-A B"}},
    {"MadeNonSolidEnds",
     {{"A", {0, 0, 0}}, {"B", {0.5f, 0, 0}}},
     [](World& w) { Named(w, "A").mesh->solid = false; },
     {"+A B"},
     {"-A B"}},
    {"RemovedFromTheLevelEnds",
     {{"A", {0, 0, 0}}, {"B", {0.5f, 0, 0}}, {"C", {0.2f, 0, 0}}},
     [](World& w) { w.RemoveEntity(Named(w, "C").id); },
     {"+A B", "+A C", "+B C"},
     {"-A C", "-B C"}},
    {"AddedToTheLevelBegins",
     {{"A", {0, 0, 0}}},
     [](World& w) {
         // A lowercase name, so the added box has no script; the scripted A is enough.
         AddBox(w, "b", {0.3f, 0, 0});
     },
     {},
     {"+A b"}},
};

class TouchPairs : public ::testing::TestWithParam<TouchCase>
{
};

// Both ids of each change must be found in the world given.
std::vector<std::string> Describe(const World& world, const std::vector<TouchChange>& changes)
{
    std::vector<std::string> lines;
    for (const TouchChange& c : changes)
        lines.push_back((c.begins ? "+" : "-") + world.FindEntity(c.a)->name + " " + world.FindEntity(c.b)->name);
    return lines;
}

// Touches::Update fills a caller's vector; this wrapper returns it for direct comparison.
std::vector<TouchChange> Update(Touches& touches, SolidIndex& index)
{
    std::vector<TouchChange> changes;
    touches.Update(index, changes);
    return changes;
}

TEST_P(TouchPairs, BeginAndEndOncePerChange)
{
    const TouchCase& c = GetParam();
    World world;
    for (const auto& [name, at] : c.objects) {
        Entity& e = AddBox(world, name, at);
        // A capital first letter gets a script. The cast to unsigned char keeps isupper defined
        // for every char value.
        if (std::isupper(static_cast<unsigned char>(name[0]))) e.script = "Scripts/T.lua";
    }
    SolidIndex index;
    Touches touches;
    // A removed object's name is kept for the description.
    World before = world;
    index.Sync(world, kNoneExcluded);
    EXPECT_EQ(Describe(world, Update(touches, index)), c.first);
    c.change(world);
    index.Sync(world, kNoneExcluded);
    // Describe from the copy when the change shrank the list, otherwise from the current world,
    // where added entities exist.
    EXPECT_EQ(Describe(before.entities.size() > world.entities.size() ? before : world, Update(touches, index)),
              c.second);
    // A third look with no change must report nothing, so Touches keeps its pairs between Updates
    // and reports only differences.
    index.Sync(world, kNoneExcluded);
    EXPECT_TRUE(Update(touches, index).empty()) << "a third look changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, TouchPairs, ::testing::ValuesIn(kTouchCases),
                         [](const ::testing::TestParamInfo<TouchCase>& info) { return std::string(info.param.name); });

} // namespace
