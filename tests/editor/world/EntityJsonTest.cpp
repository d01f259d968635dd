// The entity record: value readers, fallbacks, clamps and conditional keys.
#include "world/EntityJson.h"
#include "world/JsonWriters.h"
#include "world/LevelJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using qel::Entity;
using qel::Json;

Entity Read(const std::string& text)
{
    // Json::parse throws on malformed text, so every table record must be valid JSON.
    return qel::EntityFromJson(Json::parse(text));
}

struct ReadCase
{
    const char* record;
    std::function<void(const Entity&)> check;
};

TEST(EntityFromJson, FallbackAndClampTable)
{
    const ReadCase cases[] = {
        {R"({})",
         [](const Entity& e) {
             EXPECT_EQ(e.name, "Entity");
             EXPECT_EQ(e.id, 0u);
             EXPECT_EQ(e.position, glm::vec3(0));
             EXPECT_EQ(e.scale, glm::vec3(1));
             EXPECT_TRUE(e.visible);
             EXPECT_FALSE(e.playerStart || e.mesh || e.light || e.terrain || e.grass || e.behaviour || e.water);
             EXPECT_TRUE(e.script.empty() && e.prefab.empty());
         }},
        {R"({"mesh": null})",
         [](const Entity& e) {
             ASSERT_TRUE(e.mesh);
             // A "mesh" key, even one set to null, creates the component with all of its defaults.
             EXPECT_EQ(e.mesh->shape, 0);
             EXPECT_EQ(e.mesh->color, glm::vec3(0.8f));
             EXPECT_EQ(e.mesh->roughness, 0.7f);
             EXPECT_TRUE(e.mesh->solid && e.mesh->castShadows);
         }},
        {R"({"mesh": {"shape": 9}})", [](const Entity& e) { EXPECT_EQ(e.mesh->shape, 5); }},
        {R"({"mesh": {"shape": -2}})", [](const Entity& e) { EXPECT_EQ(e.mesh->shape, 0); }},
        {R"({"mesh": {"shape": 2.9}})", [](const Entity& e) { EXPECT_EQ(e.mesh->shape, 2); }},
        {R"({"mesh": {"shape": true}})", [](const Entity& e) { EXPECT_EQ(e.mesh->shape, 1); }},
        {R"({"mesh": {"shape": "4"}})", [](const Entity& e) { EXPECT_EQ(e.mesh->shape, 0); }},
        {R"({"mesh": {"shape": 1e300, "rockVariant": -1e300}})",
         [](const Entity& e) {
             // 1e300 saturates to the top shape, 5, while rockVariant saturates to the int
             // minimum: out-of-range numbers clamp and do not wrap.
             EXPECT_EQ(e.mesh->shape, 5);
             EXPECT_EQ(e.mesh->rockVariant, std::numeric_limits<int>::min());
         }},
        {R"({"terrain": {"resolution": 4}})", [](const Entity& e) { EXPECT_EQ(e.terrain->resolution, 8); }},
        {R"({"terrain": {"resolution": 1000, "seed": 4294967296}})",
         [](const Entity& e) {
             // Resolution is kept within 8 to 512. A seed of 2^32 saturates to INT_MAX.
             EXPECT_EQ(e.terrain->resolution, 512);
             EXPECT_EQ(e.terrain->seed, std::numeric_limits<int>::max());
         }},
        {R"({"light": {"type": 7}})", [](const Entity& e) { EXPECT_EQ(e.light->type, 1); }},
        {R"({"water": {"kind": -1}})", [](const Entity& e) { EXPECT_EQ(e.water->kind, 0); }},
        {R"({"water": {"kind": 5, "points": 3}})",
         [](const Entity& e) {
             // Kind is clamped to 0 to 2, and a "points" value that is not an array leaves the
             // list empty.
             EXPECT_EQ(e.water->kind, 2);
             EXPECT_TRUE(e.water->points.empty());
         }},
        {R"({"visible": 0, "playerStart": 1})",
         [](const Entity& e) {
             // Numbers given for boolean keys are ignored, so both flags keep their defaults.
             EXPECT_TRUE(e.visible);
             EXPECT_FALSE(e.playerStart);
         }},
        {R"({"position": [1, 2]})", [](const Entity& e) { EXPECT_EQ(e.position, glm::vec3(0)); }},
        {R"({"position": [1, 2, 3, 4]})", [](const Entity& e) { EXPECT_EQ(e.position, glm::vec3(0)); }},
        {R"({"position": [1, true, 3]})", [](const Entity& e) { EXPECT_EQ(e.position, glm::vec3(1, 1, 3)); }},
        {R"({"scale": [2, null, 4]})", [](const Entity& e) { EXPECT_EQ(e.scale, glm::vec3(2, 1, 4)); }},
        {R"({"position": {"x": 1}, "name": 5, "id": -3})",
         [](const Entity& e) {
             // Wrong types for position and name give their fallbacks. A negative id gives 0.
             EXPECT_EQ(e.position, glm::vec3(0));
             EXPECT_EQ(e.name, "Entity");
             EXPECT_EQ(e.id, 0u);
         }},
        {R"({"id": 4294967295.7, "rotation": [1e39, -1e39, 5], "scale": [2, 1e39, 1e-50]})",
         [](const Entity& e) {
             // 4294967295.7 is cut to the largest unsigned 32-bit value.
             EXPECT_EQ(e.id, 4294967295u);
             // Beyond the float range: the field's fallback.
             EXPECT_EQ(e.rotation, glm::vec3(0, 0, 5));
             // 1e39 is beyond float range and takes the fallback 1. 1e-50 underflows to 0, which
             // is in range and kept.
             EXPECT_EQ(e.scale, glm::vec3(2, 1, 0));
         }},
        {R"({"terrain": {"size": 1e39, "height": -3e38}})",
         [](const Entity& e) {
             ASSERT_TRUE(e.terrain);
             // Size 1e39 is out of float range and takes the component default. Height -3e38 fits
             // in a float and is kept.
             EXPECT_EQ(e.terrain->size, qel::TerrainComponent{}.size);
             EXPECT_EQ(e.terrain->height, -3e38f);
             // Even with that extreme height, sampling the terrain must not give NaN.
             EXPECT_FALSE(std::isnan(e.terrain->HeightAt(1, 1)));
         }},
        {R"({"script": 5, "scriptProps": {"a": 1}})",
         [](const Entity& e) {
             // A script that is not a string leaves the script empty, and props are dropped when
             // there is no script.
             EXPECT_TRUE(e.script.empty());
             EXPECT_TRUE(e.scriptProps.empty());
         }},
        {R"({"scriptProps": {"a": 1}})", [](const Entity& e) { EXPECT_TRUE(e.scriptProps.empty()); }},
        {R"({"script": "S.lua", "scriptProps": {"n": 1, "b": true, "s": "x", "c": [1, 0, 0.5],
             "skip1": null, "skip2": {}, "skip3": [1, 2]}})",
         [](const Entity& e) {
             EXPECT_EQ(e.script, "S.lua");
             // Four of the seven props survive. Null, an object and a two-element array are
             // skipped, while a three-number array becomes a colour.
             ASSERT_EQ(e.scriptProps.size(), 4u);
             EXPECT_EQ(e.scriptProps.at("n").type, qel::kPropNumber);
             EXPECT_EQ(e.scriptProps.at("n").number, 1.0);
             EXPECT_EQ(e.scriptProps.at("b").type, qel::kPropBoolean);
             EXPECT_TRUE(e.scriptProps.at("b").boolean);
             EXPECT_EQ(e.scriptProps.at("s").text, "x");
             EXPECT_EQ(e.scriptProps.at("c").type, qel::kPropColor);
             EXPECT_EQ(e.scriptProps.at("c").color, glm::vec3(1, 0, 0.5f));
         }},
        {R"({"water": {"points": [[1, 2, 3], [4, 5], "x"]}})",
         [](const Entity& e) {
             // The point count stays 3, with each bad entry replaced by the zero vector, so
             // indices into the list keep their meaning.
             ASSERT_EQ(e.water->points.size(), 3u);
             EXPECT_EQ(e.water->points[0], glm::vec3(1, 2, 3));
             EXPECT_EQ(e.water->points[1], glm::vec3(0));
             EXPECT_EQ(e.water->points[2], glm::vec3(0));
         }},
        {R"({"grass": 5, "behaviour": [], "prefab": "Prefabs/Coin.qelprefab"})",
         [](const Entity& e) {
             // A number for grass and an empty array for behaviour still create those components
             // with their defaults.
             ASSERT_TRUE(e.grass && e.behaviour);
             EXPECT_EQ(e.grass->width, 30.0f);
             EXPECT_EQ(e.behaviour->bobSpeed, 2.0f);
             EXPECT_EQ(e.prefab, "Prefabs/Coin.qelprefab");
         }},
        {R"([{"mesh": {}}])", [](const Entity& e) { EXPECT_FALSE(e.mesh); }},
    };
    // The last record is a top-level array, not an object, so no component is read and nothing
    // throws.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.record);
        c.check(Read(c.record));
    }
}

TEST(EntityFromJson, MalformedTripleThrowsTypeError)
{
    // Each record has a string, array or object where a triple needs a number. Unlike null or a
    // boolean, these throw instead of falling back.
    const char* records[] = {R"({"position": [1, "2", 3]})", R"({"mesh": {"color": [1, [2], 3]}})",
                             R"({"water": {"points": [[1, {}, 3]]}})",
                             R"({"script": "a", "scriptProps": {"c": [1, 2, "x"]}})"};
    for (const char* record : records) {
        try {
            Read(record);
            ADD_FAILURE() << record;
        } catch (const Json::type_error& e) {
            // 302 is the nlohmann json id for a type error in a value conversion.
            EXPECT_EQ(e.id, 302) << record;
            EXPECT_NE(std::string(e.what()).find("type must be number, but is "), std::string::npos);
        }
    }
}

TEST(JsonReaders, KeyedFallbacks)
{
    const Json obj = Json::parse(R"({"f": 2.5, "i": 7, "b": false, "s": "t", "n": null, "v": [1, 2, 3]})");
    EXPECT_EQ(qel::JsonGetFloat(obj, "f", 1), 2.5f);
    EXPECT_EQ(qel::JsonGetFloat(obj, "n", 1), 1.0f);
    // A float read as an int is cut toward zero: 2.5 → 2.
    EXPECT_EQ(qel::JsonGetInt(obj, "f", 0), 2);
    EXPECT_EQ(qel::JsonGetUInt(obj, "i", 0), 7u);
    EXPECT_EQ(qel::JsonGetBool(obj, "b", true), false);
    // A number is not a bool, so the fallback is returned, not a converted value.
    EXPECT_EQ(qel::JsonGetBool(obj, "i", true), true);
    EXPECT_EQ(qel::JsonGetString(obj, "s", "x"), "t");
    EXPECT_EQ(qel::JsonGetString(obj, "i", "x"), "x");
    EXPECT_EQ(qel::JsonGetVec3(obj, "v", glm::vec3(0)), glm::vec3(1, 2, 3));
    // A value that is not an object returns the fallback instead of throwing.
    EXPECT_EQ(qel::JsonGetFloat(Json::array(), "f", 4), 4.0f);
    // Reading never inserts the key.
    EXPECT_FALSE(obj.contains("missing"));
}

// Every component is present and several flags differ from their defaults, so the keys that are
// only written for non-default values are exercised.
Entity FullEntity()
{
    Entity e;
    e.id = 42;
    e.name = "Full";
    e.position = {1.5f, -2.25f, 0.1f};
    e.rotation = {0, 33.3f, -0.0f};
    e.scale = {1, 2, 3};
    e.visible = false;
    e.playerStart = true;
    e.mesh.emplace();
    e.mesh->shape = qel::kShapeModel;
    e.mesh->model = "Assets/Models/tree.qelmesh";
    e.mesh->texture = "Assets/Textures/bark.png";
    e.mesh->tiling = 2.5f;
    e.mesh->castShadows = false;
    e.mesh->normalMap = "Assets/Textures/bark_n.png";
    e.mesh->normalStrength = 0.5f;
    e.light.emplace();
    e.terrain.emplace();
    e.grass.emplace();
    e.behaviour.emplace();
    e.behaviour->spin = {0, 90, 0};
    e.water.emplace();
    e.water->kind = qel::kWaterRiver;
    e.water->points = {{0, 0, 0}, {4, 1, 2}};
    e.script = "Scripts/Door.lua";
    // operator[] creates a default prop, and only its number is set here.
    e.scriptProps["speed"].number = 3;
    // The fields are in the order type, number, boolean, text, colour, as the reader's checks
    // above use them.
    e.scriptProps["open"] = {qel::kPropBoolean, 0, true, "", {}};
    e.scriptProps["label"] = {qel::kPropString, 0, false, "Gate \"A\"", {}};
    e.scriptProps["tint"] = {qel::kPropColor, 0, false, "", {0.1f, 0.2f, 0.3f}};
    e.prefab = "Prefabs/Door.qelprefab";
    return e;
}

TEST(EntityToJson, ConditionalKeys)
{
    Entity plain;
    plain.mesh.emplace();
    const Json j = qel::EntityToJson(plain);
    // Keys whose values are the defaults are left out of the mesh record.
    EXPECT_FALSE(j["mesh"].contains("tiling"));
    EXPECT_FALSE(j["mesh"].contains("castShadows"));
    EXPECT_FALSE(j["mesh"].contains("normalStrength"));
    EXPECT_FALSE(j.contains("script") || j.contains("scriptProps") || j.contains("prefab"));

    plain.script = "S.lua";
    // Once a script is set, "scriptProps" is written, even as an empty object.
    EXPECT_EQ(qel::EntityToJson(plain)["scriptProps"], Json::object());
    plain.script.clear();
    plain.scriptProps["lost"].number = 1;
    // Props without a script are not written, so they are lost on save.
    EXPECT_FALSE(qel::EntityToJson(plain).contains("scriptProps"));

    const Json full = qel::EntityToJson(FullEntity());
    EXPECT_EQ(full["mesh"]["castShadows"], false);
    EXPECT_EQ(full["mesh"]["normalStrength"], 0.5);
    // A whole number is still printed with a decimal point, as "3.0".
    EXPECT_EQ(qel::PrintLevelJson(full["scriptProps"]["speed"]), "3.0");
}

TEST(EntityToJson, NumbersAndNonFinite)
{
    Entity e;
    e.position = {0.8f, 5.0f, std::numeric_limits<float>::quiet_NaN()};
    e.scale = {std::numeric_limits<float>::infinity(), 2, -0.0f};
    const Json j = qel::EntityToJson(e);
    // 0.8f widened to double prints as 0.800000011920929. NaN and infinity are written as null,
    // and -0.0 keeps its sign.
    EXPECT_EQ(j["position"].dump(), "[0.800000011920929,5.0,null]");
    EXPECT_EQ(j["scale"].dump(), "[null,2.0,-0.0]");
    // A level that saves must load: null components take the fallback.
    const Entity back = qel::EntityFromJson(Json::parse(j.dump()));
    // Each null component reads back as its field's fallback: position z → 0, scale x → 1.
    EXPECT_EQ(back.position, glm::vec3(0.8f, 5.0f, 0.0f));
    EXPECT_EQ(back.scale.x, 1.0f);
    EXPECT_TRUE(std::signbit(back.scale.z));
}

TEST(EntityToJson, RoundTripIsExact)
{
    const Entity e = FullEntity();
    const Entity back = qel::EntityFromJson(Json::parse(qel::EntityToJson(e).dump()));
    // Comparing the two JSON trees also covers the fields that are not checked one by one below.
    EXPECT_EQ(qel::EntityToJson(back), qel::EntityToJson(e));
    EXPECT_EQ(back.position, e.position);
    EXPECT_EQ(back.rotation, e.rotation);
    EXPECT_EQ(back.mesh->tiling, 2.5f);
    EXPECT_FALSE(back.mesh->castShadows);
    EXPECT_EQ(back.water->points, e.water->points);
    EXPECT_EQ(back.scriptProps.at("tint").color, e.scriptProps.at("tint").color);
    EXPECT_EQ(back.scriptProps.at("label").text, "Gate \"A\"");
}

TEST(JsonTextWriter, MatchesLibraryPrinter)
{
    std::vector<Entity> entities = {Entity(), FullEntity()};
    Entity odd = FullEntity();
    // The name mixes tabs, quotes, a backslash, a control byte and bytes that are not valid UTF-8,
    // to test escaping.
    odd.name = "tab\t\"quote\" \\ caf\xc3\xa9 bad\xff\xfe end \x01";
    // The prop key is a cut-off multi-byte sequence, and its value is near the double limit.
    odd.scriptProps["\xe2\x82"].number = 1e300;
    odd.scriptProps["k\n"].number = -1e-7;
    odd.position = {1e20f, -1e-30f, 123456789.0f};
    odd.rotation = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 1e15f};
    // An empty point list checks how an empty array is written.
    odd.water->points.clear();
    entities.push_back(odd);
    for (const Entity& e : entities) {
        qel::JsonTextWriter w;
        qel::WriteEntityRecord(w, e);
        // The text writer and PrintLevelJson of the JSON tree must give byte-identical text.
        EXPECT_EQ(w.Take(), qel::PrintLevelJson(qel::EntityToJson(e)));
    }
}

} // namespace
