// Prefab text: no id, a format tag, lenient reading, untouched on failure.
#include "world/PrefabFile.h"

#include <gtest/gtest.h>

namespace {

using qel::Entity;

// An entity with an id, a mesh and a behaviour. The reading tests use it to check that these get
// replaced or kept.
Entity Coin()
{
    Entity e;
    e.id = 42;
    e.name = "Coin";
    e.scale = {0.5f, 0.5f, 0.5f};
    e.mesh.emplace();
    e.mesh->shape = qel::kShapeSphere;
    e.behaviour.emplace();
    e.behaviour->collectible = true;
    return e;
}

TEST(PrefabToJson, DropsIdAndAddsFormat)
{
    const std::string text = qel::PrefabToJson(Coin());
    EXPECT_EQ(text.find("\"id\""), std::string::npos);
    // rfind at position 0 is a prefix check. The text starts with "behaviour", and "format" falls
    // between "behaviour" and "mesh", so the keys come out sorted.
    EXPECT_EQ(text.rfind("{\n  \"behaviour\": {", 0), 0u);
    EXPECT_NE(text.find("\n  },\n  \"format\": \"qel-prefab\",\n  \"mesh\": {"), std::string::npos);
    EXPECT_NE(text.back(), '\n');

    Entity back;
    ASSERT_TRUE(qel::PrefabFromJson(text, back, nullptr));
    EXPECT_EQ(back.id, 0u);
    EXPECT_EQ(back.name, "Coin");
    EXPECT_EQ(qel::PrefabToJson(back), text);
}

TEST(PrefabFromJson, LenientReadsTable)
{
    struct Case
    {
        const char* text;
        std::uint32_t id;
        const char* name;
    };
    // Non-objects and a foreign format tag are still read. An "id" in the text is taken. Since
    // mesh is cleared in every case, out is replaced as a whole.
    const Case cases[] = {{"[]", 0, "Entity"},
                          {"5", 0, "Entity"},
                          {"{}", 0, "Entity"},
                          {R"({"format": "qel-scene", "name": "A"})", 0, "A"},
                          {R"({"name": "B"})", 0, "B"},
                          {R"({"id": 9})", 9, "Entity"}};
    for (const Case& c : cases) {
        Entity out = Coin();
        std::string error = "kept";
        ASSERT_TRUE(qel::PrefabFromJson(c.text, out, &error)) << c.text;
        // A successful read leaves the error string untouched.
        EXPECT_EQ(error, "kept");
        EXPECT_EQ(out.id, c.id) << c.text;
        EXPECT_EQ(out.name, c.name) << c.text;
        EXPECT_FALSE(out.mesh) << c.text;
    }
}

TEST(PrefabFromJson, ReplacesRuntimePart)
{
    Entity out = Coin();
    auto owner = std::make_shared<int>(0);
    // This is the aliasing constructor. The pointer shares owner's count but points at the int,
    // and it is never dereferenced.
    out.terrainMesh = std::shared_ptr<qel::Mesh>(owner, reinterpret_cast<qel::Mesh*>(owner.get()));
    out.terrainSignature = 5;
    ASSERT_TRUE(qel::PrefabFromJson("{}", out, nullptr));
    EXPECT_EQ(out.terrainMesh, nullptr);
    EXPECT_EQ(out.terrainSignature, 0u);
    // A use count of 1 shows that out gave up its share of the mesh.
    EXPECT_EQ(owner.use_count(), 1);
}

TEST(PrefabFromJson, FailuresKeepOut)
{
    // The cases are empty text, a trailing comma, a string inside the position array, and 600
    // nested arrays.
    const std::string cases[] = {"", R"({"name": "x",})", R"({"position": [1, "2", 3]})",
                                 std::string(600, '[') + std::string(600, ']')};
    for (const std::string& text : cases) {
        Entity out = Coin();
        std::string error;
        EXPECT_FALSE(qel::PrefabFromJson(text, out, &error)) << text.substr(0, 40);
        EXPECT_EQ(error.rfind("Not a valid prefab: ", 0), 0u) << error;
        EXPECT_FALSE(qel::PrefabFromJson(text, out, nullptr));
        // On failure, out must still equal the original Coin.
        EXPECT_EQ(qel::PrefabToJson(out), qel::PrefabToJson(Coin()));
        EXPECT_EQ(out.id, 42u);
    }
}

} // namespace
