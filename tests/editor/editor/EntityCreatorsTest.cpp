// Every way an object comes into a level, the editor's included, keeps the
// world's id rule at the end of the id space.
#include "editor/PlaceCatalogue.h"
#include "editor/ViewportPicking.h"
#include "world/Prefabs.h"
#include "world/World.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <unordered_set>

namespace {

using qel::Entity;
using qel::World;

// Every way an object comes into a level keeps the same rule at the end of
// the id space: no id 0, none twice.
TEST(World, EveryCreatorRenumbersAtTheEndOfTheIdSpace)
{
    struct Case
    {
        const char* name;
        std::function<std::uint32_t(World&)> create;
    };
    const Case cases[] = {
        {"create", [](World& w) { return w.CreateEntity("New")->id; }},
        {"duplicate", [](World& w) { return qel::DuplicateEntity(w, w.entities.front().id); }},
        {"prefab copy", [](World& w) {
             Entity copy;
             copy.name = "Copy";
             return qel::InsertEntityCopy(w, copy, "Prefabs/Copy.qelprefab", glm::vec3(0.0f))->id;
         }},
        {"add with an id of its own", [](World& w) {
             Entity added;
             added.name = "Added";
             added.id = 1;
             return w.AddEntity(added)->id;
         }},
        {"place item", [](World& w) { return qel::SpawnPlaceItem(w, qel::kPlaceItems[0].kind, glm::vec3(0.0f))->id; }},
        {"place model", [](World& w) {
             return qel::SpawnModelEntity(w, "Models/Missing.qelmesh", glm::vec3(0.0f))->id;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.CreateEntity("A");
        w.ReplaceEntities(w.entities, 4294967295u);
        EXPECT_EQ(c.create(w), 4294967295u);
        EXPECT_EQ(c.create(w), 3u);
        std::unordered_set<std::uint32_t> ids;
        for (const Entity& e : w.entities) {
            EXPECT_NE(e.id, 0u);
            EXPECT_TRUE(ids.insert(e.id).second) << e.id;
        }
        EXPECT_EQ(w.nextId, 4u);
    }
}

} // namespace
