// Scene text and files: golden texts, round trips, error messages, the
// next id, the hand-over of runtime objects and safe saving.
#include "world/DefaultWorld.h"
#include "world/SceneFile.h"
#include "world/LevelJson.h"

#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using qel::Entity;
using qel::MeshComponent;
using qel::WorldSettings;
using qel::World;
using qel::test::FileSizeLimit;
using qel::test::ReadFile;
using qel::test::TempDir;
using qel::test::WriteFile;

namespace fs = std::filesystem;

// QEL_SOURCE_DIR comes from the build, so the golden texts are read from the source tree wherever
// the test runs.
std::string Golden(const std::string& name)
{
    return ReadFile(fs::path(QEL_SOURCE_DIR) / "tests/editor/world/golden" / name);
}

// A shared pointer that stands for a runtime object (never dereferenced).
template <typename T>
std::shared_ptr<T> FakeRuntime()
{
    auto owner = std::make_shared<int>(0);
    // The aliasing constructor shares ownership of a plain int while holding that int's address as
    // a T pointer. Copies therefore compare equal, and the int is freed when the last copy goes,
    // which lets a weak pointer show expiry.
    return std::shared_ptr<T>(owner, reinterpret_cast<T*>(owner.get()));
}

// A default world plus a lake with three water points and a door, which is created last. The door
// fills a mesh, a script with a number and a colour property, a prefab, a fractional rotation and
// a multibyte name, and several settings are moved off their defaults.
World RichWorld()
{
    World w = qel::MakeDefaultWorld();
    Entity* lake = w.CreateEntity("Lake");
    lake->water.emplace();
    lake->water->points = {{0, 0, 0}, {5, 0, 1}, {3, 0, 6}};
    lake->water->waveHeight = 0.3f;
    Entity* door = w.CreateEntity("Door \xe2\x80\x94 north");
    door->mesh.emplace();
    door->mesh->texture = "Assets/Textures/wood.png";
    door->mesh->tiling = 3.0f;
    door->mesh->normalMap = "Assets/Textures/wood_n.png";
    door->script = "Scripts/Door.lua";
    door->scriptProps["openHeight"].number = 2.75;
    door->scriptProps["tint"] = {qel::kPropColor, 0, false, "", {0.3f, 0.6f, 0.9f}};
    door->prefab = "Prefabs/Door.qelprefab";
    door->rotation = {12.5f, -170.25f, 0.001f};
    w.settings.goalText = "Reach the tower";
    w.settings.gameModeScript = "Scripts/GameMode.lua";
    w.settings.bloom = false;
    w.settings.exposure = 1.35f;
    return w;
}

// Both texts must match the checked-in files byte for byte, so any change to the printed form also
// needs the golden files changed.
TEST(SceneToJson, GoldenTexts)
{
    EXPECT_EQ(qel::SceneToJson(World()), Golden("empty_world.qel"));
    EXPECT_EQ(qel::SceneToJson(qel::MakeDefaultWorld()), Golden("default_world.qel"));
}

// The text must parse and reprint identically through PrintLevelJson, even with a byte that is not
// valid UTF-8 and an infinite coordinate. The bad byte comes out as the three bytes of the
// replacement character.
TEST(SceneToJson, SameTextAsTheLibraryPrinter)
{
    World w = RichWorld();
    w.EditEntityAt(0).name = "bad \xff utf8";
    w.EditEntityAt(1).position.x = std::numeric_limits<float>::infinity();
    const std::string text = qel::SceneToJson(w);
    EXPECT_EQ(qel::PrintLevelJson(nlohmann::json::parse(text)), text);
    EXPECT_NE(text.find("bad \xef\xbf\xbd utf8"), std::string::npos);
}

// Each edit in turn: the kept printer's text equals a whole print, and it
// moves its version exactly when the text changed.
TEST(ScenePrinter, PrintsWhatAWholePrintWouldAfterEveryEdit)
{
    struct Edit
    {
        const char* name;
        std::function<void(World&)> apply;
    };
    // The edits run in order on one World, so each index refers to the list as the earlier edits
    // left it. Negative and positive zero compare equal as floats, and NaN equals nothing, so the
    // kept text must follow what a whole print makes rather than float comparison. "water point"
    // takes nextId - 2 as the lake's id, since the lake and the door were the last two created.
    const Edit edits[] = {
        {"nothing", [](World&) {}},
        {"move", [](World& w) { w.EditEntityAt(2).position.y += 0.5f; }},
        {"rename", [](World& w) { w.RenameEntity(w.entities[0], "Sun \"main\" \xff"); }},
        {"negative zero", [](World& w) { w.EditEntityAt(2).position.y = -0.0f; }},
        {"zero", [](World& w) { w.EditEntityAt(2).position.y = 0.0f; }},
        {"not a number", [](World& w) { w.EditEntityAt(1).scale.x = std::numeric_limits<float>::quiet_NaN(); }},
        {"component added", [](World& w) { w.EditEntityAt(3).light.emplace(); }},
        {"component removed", [](World& w) { w.EditEntityAt(3).light.reset(); }},
        {"script property",
         [](World& w) { w.EditEntityAt(w.entities.size() - 1).scriptProps["openHeight"].number = 3.5; }},
        {"water point", [](World& w) { w.EditEntity(w.nextId - 2)->water->points[1].z = 9.0f; }},
        {"added", [](World& w) { w.CreateEntity("Crate")->mesh.emplace(); }},
        {"first removed", [](World& w) { w.RemoveEntity(w.entities.front().id); }},
        {"middle removed", [](World& w) { w.RemoveEntity(w.entities[3].id); }},
        {"swapped", [](World& w) { std::swap(w.EditEntityAt(1), w.EditEntityAt(4)); }},
        {"inserted in the middle",
         [](World& w) {
             // Copying the last entity into the middle gives two entities with the same id. The
             // list is handed over whole through ReplaceEntities.
             std::vector<Entity> list = w.entities;
             list.insert(list.begin() + 2, list.back());
             w.ReplaceEntities(std::move(list), w.nextId);
         }},
        {"setting", [](World& w) { w.settings.fogDensity = 0.125f; }},
        {"next id", [](World& w) { w.TakeId(); }},
        {"all removed", [](World& w) { w.ReplaceEntities({}, w.nextId); }},
        {"one again", [](World& w) { w.CreateEntity("Last"); }},
    };
    // The first print from a fresh printer must already equal a whole print.
    World w = RichWorld();
    qel::ScenePrinter printer;
    std::string last = printer.Print(w);
    EXPECT_EQ(last, qel::SceneToJson(w));
    for (const Edit& edit : edits) {
        // The version is read before each edit and must move exactly when the new text differs
        // from the previous one, so the "nothing" edit leaves it unchanged.
        const std::uint64_t version = printer.Version();
        edit.apply(w);
        // Print returns a reference to text that the printer keeps, so it is copied into last
        // before the next Print replaces it.
        const std::string& text = printer.Print(w);
        ASSERT_EQ(text, qel::SceneToJson(w)) << edit.name;
        EXPECT_EQ(printer.Version() != version, text != last) << edit.name;
        last = text;
    }
}

// PrintChanges compares only what the World's change log names: each way a
// World changes an entity or its list marks what it must, so the text is
// still the whole print's.
TEST(ScenePrinter, PrintChangesSeesEveryEditTheWorldMarks)
{
    struct Edit
    {
        const char* name;
        std::function<void(World&)> apply;
    };
    // This is the text of a fresh RichWorld. The "read from text" edit loads it into w, replacing
    // the whole world at once.
    const std::string other = qel::SceneToJson(RichWorld());
    // Beyond the first test's edits, these reach entities through EditEntity, AddEntity,
    // RenumberEntities, a load and whole assignment. Each of these must mark the change log for
    // PrintChanges to see it.
    const Edit edits[] = {
        {"nothing", [](World&) {}},
        {"found and moved", [](World& w) { w.EditEntity(w.entities[2].id)->position.y += 0.5f; }},
        {"renamed", [](World& w) { w.RenameEntity(w.entities[0], "Sun \"main\""); }},
        {"edited by position", [](World& w) { w.EditEntityAt(3).light.emplace(); }},
        {"created and filled", [](World& w) { w.CreateEntity("Crate")->mesh.emplace(); }},
        {"added", [](World& w) { w.AddEntity(w.entities[1])->name = "Copy"; }},
        {"first removed", [](World& w) { w.RemoveEntity(w.entities.front().id); }},
        {"swapped", [](World& w) { std::swap(w.EditEntityAt(1), w.EditEntityAt(4)); }},
        {"swapped and one found",
         [](World& w) {
             std::swap(w.EditEntityAt(0), w.EditEntityAt(2));
             w.EditEntity(w.entities[0].id)->scale.x = 2.0f;
         }},
        {"inserted in the middle",
         [](World& w) {
             std::vector<Entity> list = w.entities;
             list.insert(list.begin() + 2, list.back());
             w.ReplaceEntities(std::move(list), w.nextId);
         }},
        {"setting", [](World& w) { w.settings.fogDensity = 0.125f; }},
        {"next id", [](World& w) { w.TakeId(); }},
        {"renumbered", [](World& w) { w.RenumberEntities(); }},
        {"read from text", [&](World& w) { ASSERT_TRUE(qel::SceneFromJson(w, other, nullptr)); }},
        {"assigned a copy",
         [](World& w) {
             World copy = w;
             copy.EditEntityAt(1).position.z = -3.0f;
             w = copy;
         }},
        {"all removed", [](World& w) { w.ReplaceEntities({}, w.nextId); }},
        {"one again", [](World& w) { w.CreateEntity("Last"); }},
    };
    World w = RichWorld();
    qel::ScenePrinter printer;
    // A fresh printer has no kept text, so the first PrintChanges gives the whole text.
    EXPECT_EQ(printer.PrintChanges(w), qel::SceneToJson(w));
    // After a print of another World, this one is compared whole.
    World moved = w;
    // moved differs from w only in the first entity's x, a difference that w's own change log
    // cannot name.
    moved.EditEntityAt(0).position.x += 7.0f;
    printer.Print(moved);
    EXPECT_EQ(printer.PrintChanges(w), qel::SceneToJson(w));
    for (const Edit& edit : edits) {
        edit.apply(w);
        ASSERT_EQ(printer.PrintChanges(w), qel::SceneToJson(w)) << edit.name;
        // After each PrintChanges the World's change log is empty, with no whole-world mark and no
        // ids, so each edit's marks are used once.
        EXPECT_FALSE(w.Changes().All()) << edit.name;
        EXPECT_TRUE(w.Changes().Ids().empty()) << edit.name;
    }
}

TEST(SceneFile, SaveLoadSaveIsByteIdentical)
{
    TempDir dir;
    const World w = RichWorld();
    const std::string path = (dir / "level.qel").string();
    // The saved file must hold exactly the SceneToJson text.
    ASSERT_TRUE(qel::SaveSceneFile(w, path));
    EXPECT_EQ(ReadFile(path), qel::SceneToJson(w));

    World back;
    std::string error = "untouched";
    // On success the load must leave the error string alone and reprint the same text.
    ASSERT_TRUE(qel::LoadSceneFile(back, path, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(qel::SceneToJson(back), qel::SceneToJson(w));
    ASSERT_EQ(back.entities.size(), w.entities.size());
    // Transforms must come back with exact float equality, so values such as 0.001 and -170.25
    // survive the decimal text unchanged.
    for (std::size_t i = 0; i < w.entities.size(); ++i) {
        EXPECT_EQ(back.entities[i].position, w.entities[i].position);
        EXPECT_EQ(back.entities[i].rotation, w.entities[i].rotation);
        EXPECT_EQ(back.entities[i].scale, w.entities[i].scale);
    }
    EXPECT_EQ(back.nextId, w.nextId);
    EXPECT_EQ(back.settings.exposure, 1.35f);
    EXPECT_EQ(back.settings.goalText, "Reach the tower");
    EXPECT_FALSE(back.settings.bloom);
    // The door is the last entity because RichWorld creates it last.
    const Entity& door = back.entities.back();
    EXPECT_EQ(door.name, "Door \xe2\x80\x94 north");
    EXPECT_EQ(door.scriptProps.at("openHeight").number, 2.75);
    EXPECT_EQ(door.mesh->tiling, 3.0f);
}

// NaN and both infinities cannot be stored as numbers. After the round trip each field holds its
// fallback: 0 for the coordinate and the emissive value, and 0.55 for ambient.
TEST(SceneFile, NonFiniteValuesSaveAndLoad)
{
    World w;
    Entity* e = w.CreateEntity("Odd");
    e->position = {1, std::numeric_limits<float>::quiet_NaN(), 3};
    e->mesh.emplace();
    e->mesh->emissive = std::numeric_limits<float>::infinity();
    w.settings.ambient = -std::numeric_limits<float>::infinity();
    World back;
    ASSERT_TRUE(qel::SceneFromJson(back, qel::SceneToJson(w), nullptr));
    EXPECT_EQ(back.entities[0].position, glm::vec3(1, 0, 3));
    EXPECT_EQ(back.entities[0].mesh->emissive, 0.0f);
    EXPECT_EQ(back.settings.ambient, 0.55f);
}

// nextId ends up at least one above the largest id and never below 1. Ids 7 and 2 with a stored 3
// give 8, and a stored 100 above id 5 stays. A missing, zero or string nextId with no entities
// gives 1.
TEST(SceneFromJson, NextIdTable)
{
    struct Case
    {
        const char* text;
        std::uint32_t nextId;
    };
    const Case cases[] = {
        {R"({"nextId": 3, "entities": [{"id": 7}, {"id": 2}]})", 8},
        {R"({"nextId": 100, "entities": [{"id": 5}]})", 100},
        {R"({"entities": []})", 1},
        {R"({"nextId": 0, "entities": []})", 1},
        // The largest id is taken: renumbered from 1.
        {R"({"nextId": 5, "entities": [{"id": 4294967295}]})", 2},
        {R"({"nextId": "9", "entities": null})", 1},
    };
    for (const Case& c : cases) {
        World w;
        ASSERT_TRUE(qel::SceneFromJson(w, c.text, nullptr)) << c.text;
        EXPECT_EQ(w.nextId, c.nextId) << c.text;
    }
}

// Both the stored nextId and one entity's id are the uint32_t maximum, yet the load succeeds. It
// warns on stderr and renumbers in list order, so A gets 1 and B gets 2. The next created entity
// then gets 3, not an id already in use.
TEST(SceneFromJson, UsedUpIdsAreRenumberedAndNeverRepeat)
{
    World w;
    // stderr is captured so that the warning text can be checked.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(qel::SceneFromJson(
        w, R"({"nextId": 4294967295, "entities": [{"id": 4294967295, "name": "A"}, {"id": 3, "name": "B"}]})",
        nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("entity ids were used up"), std::string::npos);
    ASSERT_EQ(w.entities.size(), 2u);
    EXPECT_EQ(w.entities[0].id, 1u);
    EXPECT_EQ(w.entities[1].id, 2u);
    EXPECT_EQ(w.entities[0].name, "A");
    EXPECT_EQ(w.CreateEntity("C")->id, 3u);
}

// An object of entities is read as the sequence of its values in key order, so "a" comes before
// "b". A plain number gives one default entity named "Entity", and null gives none. Unknown
// version and format members do not stop a load that has an entities member.
TEST(SceneFromJson, EntitiesAsSequence)
{
    World w;
    ASSERT_TRUE(qel::SceneFromJson(w, R"({"entities": {"b": {"name": "B"}, "a": {"name": "A"}}})", nullptr));
    ASSERT_EQ(w.entities.size(), 2u);
    EXPECT_EQ(w.entities[0].name, "A");
    ASSERT_TRUE(qel::SceneFromJson(w, R"({"entities": 5})", nullptr));
    ASSERT_EQ(w.entities.size(), 1u);
    EXPECT_EQ(w.entities[0].name, "Entity");
    ASSERT_TRUE(qel::SceneFromJson(w, R"({"entities": null, "version": 2, "format": "other"})", nullptr));
    EXPECT_TRUE(w.entities.empty());
}

// A leading UTF-8 byte order mark is skipped. A load resets every setting it does not find, so
// RichWorld's goal and bloom go back to their defaults. A setting of the wrong type, such as the
// string walkSpeed, also takes its default of 5, while a valid neighbour such as vignette is still
// read.
TEST(SceneFromJson, MissingSettingsResetToDefaults)
{
    World w = RichWorld();
    ASSERT_TRUE(qel::SceneFromJson(w, "\xef\xbb\xbf{\"entities\": []}", nullptr));
    EXPECT_EQ(w.settings.goalText, "Collect all the gems!");
    EXPECT_TRUE(w.settings.bloom);
    ASSERT_TRUE(qel::SceneFromJson(w, R"({"entities": [], "settings": {"walkSpeed": "fast", "vignette": 0.5}})", nullptr));
    EXPECT_EQ(w.settings.walkSpeed, 5.0f);
    EXPECT_EQ(w.settings.vignette, 0.5f);
}

// Each bad text must fail with a message that starts as listed and fail the same way with no error
// string. The world's printed text must stay unchanged. A wrong type inside the skyColor array
// fails the load, whereas the wrong-type walkSpeed in the test above only fell back to its
// default.
TEST(SceneFromJson, FailuresLeaveWorldUntouched)
{
    struct Case
    {
        std::string text;
        std::string messageStart;
    };
    // 100000 opening and closing brackets, far past the 512-level limit.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const Case cases[] = {
        {"", "Not a valid scene file: [json.exception.parse_error.101]"},
        {R"({"entities": []} x)", "Not a valid scene file: [json.exception.parse_error.101]"},
        {R"({"entities": []} // note)", "Not a valid scene file: [json.exception.parse_error.101]"},
        {R"({"format": "qel-scene", "version": 1})", "Not a Qel scene file."},
        {"[1, 2]", "Not a Qel scene file."},
        {"42", "Not a Qel scene file."},
        {R"({"entities": [{"name": "ok"}, {"position": [1, "2", 3]}]})",
         "Not a valid scene file: [json.exception.type_error.302] type must be number, but is string"},
        {R"({"entities": [], "settings": {"skyColor": [0.1, [], 0.3]}})",
         "Not a valid scene file: [json.exception.type_error.302] type must be number, but is array"},
        {R"({"entities": [], "x": )" + deep + "}", "Not a valid scene file: nesting deeper than 512 levels"},
    };
    World w = RichWorld();
    const std::string before = qel::SceneToJson(w);
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(qel::SceneFromJson(w, c.text, &error)) << c.text.substr(0, 60);
        // rfind from position 0 can match only at the start, so this checks the message's prefix.
        EXPECT_EQ(error.rfind(c.messageStart, 0), 0u) << error;
        EXPECT_FALSE(qel::SceneFromJson(w, c.text, nullptr));
        EXPECT_EQ(qel::SceneToJson(w), before);
    }
}

// The enclosing object counts as one level: the object plus 511 arrays makes 512 and loads, and
// one more array fails. Depth is the reason even when the text never closes or a syntax error
// comes earlier. Brackets inside a string are not nesting, so in that case the earlier syntax
// error is the reason.
TEST(SceneFromJson, NestingIsLimitedToFiveHundredTwelveLevelsWhereverTheTextFails)
{
    const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const std::string tooDeep = "Not a valid scene file: nesting deeper than 512 levels";
    struct Case
    {
        std::string text;
        bool loads;
        std::string messageStart;
    };
    const Case cases[] = {
        {R"({"entities": [], "x": )" + nested(511) + "}", true, ""},
        {R"({"entities": [], "x": )" + nested(512) + "}", false, tooDeep},
        {R"({"entities": [], "x": )" + std::string(100000, '['), false, tooDeep},
        // A syntax error before the deep part: the depth is still the reason.
        {R"({"entities": x, "y": )" + nested(600) + "}", false, tooDeep},
        {R"({"entities": [], "x": ")" + std::string(600, '[') + R"("})", true, ""},
        {R"({"entities": x, "y": ")" + std::string(600, '[') + R"("})", false,
         "Not a valid scene file: [json.exception.parse_error.101]"},
    };
    for (const Case& c : cases) {
        World w;
        std::string error;
        EXPECT_EQ(qel::SceneFromJson(w, c.text, &error), c.loads) << c.text.substr(0, 40);
        EXPECT_EQ(error.substr(0, c.messageStart.size()), c.messageStart) << error;
        // An error message is written exactly when the load fails.
        EXPECT_EQ(error.empty(), c.loads) << error;
    }
}

// When "entities" appears twice, the last one is read and a bad record in the first does not
// matter. Within the one that is read, items that are not objects become default entities. Of
// several bad records the first in the list is reported, and a parse error outranks any type
// error. A bad entity is reported ahead of a bad setting, so the message says string, from the
// position, not array, from skyColor.
TEST(SceneFromJson, ARepeatedEntitiesMemberReplacesTheFirstAndTheFirstBadRecordIsTheReason)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> names;  // empty: the load fails
        std::string messageStart;
    };
    const std::string badPosition = R"({"position": [1, "2", 3]})";
    const Case cases[] = {
        {R"({"entities": [{"name": "A"}], "entities": [{"name": "B"}, {"name": "C"}]})", {"B", "C"}, ""},
        {R"({"entities": [{"name": "A"}], "entities": {"k": {"name": "B"}}})", {"B"}, ""},
        {R"({"entities": {"k": {"name": "B"}}, "entities": [{"name": "A"}, 7, [1]]})", {"A", "Entity", "Entity"}, ""},
        {R"({"entities": [)" + badPosition + R"(], "entities": [{"name": "ok"}]})", {"ok"}, ""},
        {R"({"entities": [)" + badPosition + R"(], "entities": 5})", {"Entity"}, ""},
        {R"({"entities": [{"name": "ok"}, )" + badPosition + R"(, {"scale": [[], 1, 1]}]})", {},
         "Not a valid scene file: [json.exception.type_error.302] type must be number, but is string"},
        {R"({"entities": [)" + badPosition + "]} x", {}, "Not a valid scene file: [json.exception.parse_error.101]"},
        {R"({"entities": [)" + badPosition + R"(], "settings": {"skyColor": [[], 0, 0]}})", {},
         "Not a valid scene file: [json.exception.type_error.302] type must be number, but is string"},
    };
    for (const Case& c : cases) {
        World w = RichWorld();
        std::string error;
        // Each World starts as RichWorld, so a successful load must replace all its entities with
        // exactly the listed names.
        ASSERT_EQ(qel::SceneFromJson(w, c.text, &error), !c.names.empty()) << c.text << "\n" << error;
        EXPECT_EQ(error.substr(0, c.messageStart.size()), c.messageStart) << error;
        if (c.names.empty()) continue;
        std::vector<std::string> names;
        for (const Entity& e : w.entities) names.push_back(e.name);
        EXPECT_EQ(names, c.names) << c.text;
    }
}

TEST(SceneFromJson, RuntimeObjectsFollowTheirIds)
{
    World w;
    w.CreateEntity("A");
    w.CreateEntity("B");
    // A gets a grass field and a signature and B gets a water surface, all fake runtime objects; A
    // is also marked collected.
    w.EditEntityAt(0).grassField = FakeRuntime<qel::GrassField>();
    w.EditEntityAt(0).grassSignature = 77;
    w.EditEntityAt(1).waterSurface = FakeRuntime<qel::WaterSurface>();
    w.EditEntityAt(0).collected = true;
    // A strong copy of the grass field lets the test compare it after the load. The water surface
    // is watched only through a weak pointer, so the test holds no share of it.
    const auto grass = w.entities[0].grassField;
    const std::weak_ptr<qel::WaterSurface> water = w.entities[1].waterSurface;

    // Entity 2 is gone; entity 1 appears twice: only the first takes over.
    const std::string text = R"({"entities": [{"id": 1, "name": "A"}, {"id": 1, "name": "copy"}, {"id": 3}]})";
    ASSERT_TRUE(qel::SceneFromJson(w, text, nullptr));
    ASSERT_EQ(w.entities.size(), 3u);
    // The first record with id 1 takes over the grass field and the signature but not the
    // collected flag, and the duplicate gets neither. The water surface of the vanished entity 2
    // is released, so the World held its last owner.
    EXPECT_EQ(w.entities[0].grassField, grass);
    EXPECT_EQ(w.entities[0].grassSignature, 77u);
    EXPECT_FALSE(w.entities[0].collected);
    EXPECT_EQ(w.entities[1].grassField, nullptr);
    EXPECT_EQ(w.entities[1].grassSignature, 0u);
    EXPECT_EQ(w.entities[2].waterSurface, nullptr);
    EXPECT_TRUE(water.expired());
}

TEST(LoadSceneFile, AReadErrorIsAMessageAndTheWorldStays)
{
    World w = RichWorld();
    const std::string before = qel::SceneToJson(w);
    std::string error;
    EXPECT_FALSE(qel::LoadSceneFile(w, "/proc/self/mem", &error));  // opens, and every read fails
    // The message names the path and the system's error text for the failed read.
    EXPECT_EQ(error, "Could not read /proc/self/mem: Input/output error");
    EXPECT_EQ(qel::SceneToJson(w), before);
}

// A missing file and a folder both fail to open with the same message. The overload that fills a
// string reference reports exactly what the pointer form does.
TEST(LoadSceneFile, MissingFileOrFolder)
{
    TempDir dir;
    World w = RichWorld();
    const std::string before = qel::SceneToJson(w);
    for (const std::string& path : {(dir / "none.qel").string(), dir.Path().string()}) {
        std::string error;
        EXPECT_FALSE(qel::LoadSceneFile(w, path, &error));
        EXPECT_EQ(error, "Could not open " + path);
        std::string message;
        EXPECT_FALSE(qel::LoadSceneFile(w, path, message));
        EXPECT_EQ(message, error);
    }
    EXPECT_EQ(qel::SceneToJson(w), before);
}

// Names are sorted so that comparisons do not depend on directory order. Hidden files are listed
// too, which exposes any leftover temporary files.
std::vector<std::string> FolderEntries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file starts as 0640 and must still be 0640 after it is replaced, with the new text and no
// other file left in the folder. Masking with perms::all drops the special bits.
TEST(SaveSceneFile, ReplacesKeepingPermissionsAndNoLeftovers)
{
    TempDir dir;
    const std::string path = (dir / "level.qel").string();
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(qel::SaveSceneFile(World(), path));
    EXPECT_EQ(ReadFile(path), Golden("empty_world.qel"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"level.qel"});
}

// Neither a missing folder nor a folder at the target is written; the folder stays a folder and
// nothing else appears.
TEST(SaveSceneFile, RefusesFoldersAndMissingFolders)
{
    TempDir dir;
    EXPECT_FALSE(qel::SaveSceneFile(World(), (dir / "missing/level.qel").string()));
    fs::create_directory(dir / "taken.qel");
    EXPECT_FALSE(qel::SaveSceneFile(World(), (dir / "taken.qel").string()));
    EXPECT_TRUE(fs::is_directory(dir / "taken.qel"));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"taken.qel"});
}

// The save writes through the link: the link stays a link and its target gets the new text.
TEST(SaveSceneFile, ThroughSymbolicLinkRewritesTarget)
{
    TempDir dir;
    WriteFile(dir / "real.qel", "old");
    fs::create_symlink("real.qel", dir / "link.qel");
    ASSERT_TRUE(qel::SaveSceneFile(World(), (dir / "link.qel").string()));
    EXPECT_TRUE(fs::is_symlink(dir / "link.qel"));
    EXPECT_EQ(ReadFile(dir / "real.qel"), Golden("empty_world.qel"));
}

// Saves an empty world as an ordinary user: in a child process that gives up
// the superuser's rights when the test has them, since it may write any file.
bool SaveAsOrdinaryUser(const std::string& path)
{
    // Without superuser rights the save runs here directly.
    if (::geteuid() != 0) return qel::SaveSceneFile(World(), path);
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The group is set before the user because, once the user id is given up, the process can
        // no longer change its group. Exit code 2 marks this step failing, apart from 1 for a
        // failed save.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        ::_exit(qel::SaveSceneFile(World(), path) ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    // A child that could not drop its rights fails the test here rather than passing as a refused
    // save.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become an ordinary user";
    // Only a child that exited with 0 counts as saved.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SaveSceneFile, ReadOnlyTargetIsRefusedAsAnInPlaceWriteWouldBe)
{
    TempDir dir;
    // The folder is open to everyone: only the file's own mode protects it.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string readOnly = (dir / "level.qel").string();
    const std::string writable = (dir / "open.qel").string();
    WriteFile(readOnly, "old");
    WriteFile(writable, "old");
    // level.qel is made read-only to all, and open.qel writable by all.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);
    // The read-only file is refused and keeps "old", the writable one is saved, and the folder
    // listing shows that no temporary file is left.
    EXPECT_FALSE(SaveAsOrdinaryUser(readOnly));
    EXPECT_EQ(ReadFile(readOnly), "old");
    EXPECT_TRUE(SaveAsOrdinaryUser(writable));
    EXPECT_EQ(ReadFile(writable), Golden("empty_world.qel"));
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"level.qel", "open.qel"}));
}

TEST(SaveSceneFile, TemporaryFilesOfKilledSavesAreRemovedByTheNextSave)
{
    TempDir dir;
    // The pid of a process that has ended.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // One of a save still running (this process's parent) stays.
    const std::string stale = ".qel-save-" + std::to_string(gone) + "-0.tmp";
    // The parent process runs for the whole test, so a temporary file under its pid belongs to a
    // live process.
    const std::string running = ".qel-save-" + std::to_string(::getppid()) + "-0.tmp";
    // A file with a non-numeric pid part and one with an unrelated name are written too, and both
    // must survive the save.
    for (const std::string& name : {stale, running, std::string(".qel-save-x-0.tmp"), std::string("mine.tmp")})
        WriteFile(dir / name, "partial");

    ASSERT_TRUE(qel::SaveSceneFile(World(), (dir / "level.qel").string()));
    // Only the stale file, whose pid is gone, is removed; the list is sorted to match
    // FolderEntries.
    std::vector<std::string> expected = {".qel-save-x-0.tmp", running, "level.qel", "mine.tmp"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(dir.Path()), expected);
}

TEST(SaveSceneFile, LongestFileNamesCanBeSaved)
{
    TempDir dir;
    const std::string name = std::string(250, 'n') + ".qel";  // 254 bytes: just inside the limit
    ASSERT_TRUE(qel::SaveSceneFile(World(), (dir / name).string()));
    EXPECT_EQ(ReadFile(dir / name), Golden("empty_world.qel"));
    // Only the saved file remains, so no temporary file is left behind for a name of this length.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{name});
}

TEST(SaveSceneFile, DanglingLinksAreFollowedAndLoopsRefused)
{
    TempDir dir;
    fs::create_directory(dir / "sub");
    fs::create_symlink("sub/new.qel", dir / "dangling.qel");
    fs::create_symlink("dangling.qel", dir / "chain.qel");
    fs::create_symlink("nowhere/new.qel", dir / "nofolder.qel");
    fs::create_symlink("b.qel", dir / "a.qel");
    fs::create_symlink("a.qel", dir / "b.qel");

    // A link whose target is missing gets the target written.
    ASSERT_TRUE(qel::SaveSceneFile(World(), (dir / "chain.qel").string()));
    EXPECT_TRUE(fs::is_symlink(dir / "chain.qel"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.qel"));
    EXPECT_EQ(ReadFile(dir / "sub/new.qel"), Golden("empty_world.qel"));
    // Without the target's folder, and for a loop, nothing is written.
    for (const char* link : {"nofolder.qel", "a.qel"}) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(qel::SaveSceneFile(World(), (dir / link).string()));
        EXPECT_TRUE(fs::is_symlink(dir / link));
    }
    EXPECT_EQ(FolderEntries(dir.Path()),
              (std::vector<std::string>{"a.qel", "b.qel", "chain.qel", "dangling.qel", "nofolder.qel", "sub"}));
    EXPECT_EQ(FolderEntries(dir / "sub"), std::vector<std::string>{"new.qel"});
}

// Under the size limit the default world's text cannot be written. The save reports false, the old
// text stays and no temporary file is left.
TEST(SaveSceneFile, FailedWriteKeepsOldFile)
{
    TempDir dir;
    const std::string path = (dir / "level.qel").string();
    WriteFile(path, "previous level");
    bool saved = true;
    {
        const FileSizeLimit limit(100);
        saved = qel::SaveSceneFile(qel::MakeDefaultWorld(), path);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(path), "previous level");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"level.qel"});
}

} // namespace

// A number a level's text cannot hold in its field (a null saved for a
// non-finite value, one beyond the float or the double range) takes the
// field's fallback, the read says so once, and the level it makes prints,
// reads and prints the same. Text that only looks like such a number stays.
TEST(SceneFromJson, NumbersBeyondTheirRangeTakeTheFallbackSaySoOnceAndRoundTrip)
{
    // Each case holds the members to splice into one entity with id 1 and into the settings
    // object, how many numbers must fall back, and a check of the resulting values.
    struct Case
    {
        const char* what;
        std::string entity;    // the record's members
        std::string settings;  // the settings' members
        int fallbacks;
        std::function<void(const World&)> check;
    };
    // 1e39 exceeds the float range but fits a double, and 1e400 exceeds both. 1e-400 underflows to
    // zero, which is in range, so it draws no warning. FLT_MAX itself is kept exactly.
    const auto first = [](const World& w) -> const Entity& { return w.entities.at(0); };
    const Case cases[] = {
        {"null position", R"("position": [null, 2, 3])", "", 1,
         [&](const World& w) { EXPECT_EQ(first(w).position, glm::vec3(0, 2, 3)); }},
        {"beyond the float range", R"("position": [1e39, -1e39, 3])", "", 2,
         [&](const World& w) { EXPECT_EQ(first(w).position, glm::vec3(0, 0, 3)); }},
        {"beyond the double range", R"("position": [1e400, 2, -1e400], "name": "x 1e400 y")", "", 2,
         [&](const World& w) {
             EXPECT_EQ(first(w).position, glm::vec3(0, 2, 0));
             EXPECT_EQ(first(w).name, "x 1e400 y");
         }},
        {"below the range reads as zero", R"("position": [1e-400, 2, 3])", "", 0,
         [&](const World& w) { EXPECT_EQ(first(w).position, glm::vec3(0, 2, 3)); }},
        {"the largest float stays", R"("scale": [3.4028234663852886e+38, 1, 1])", "", 0,
         [&](const World& w) { EXPECT_EQ(first(w).scale.x, FLT_MAX); }},
        {"a component's number", R"("mesh": {"emissive": 1e400, "roughness": null})", "", 2,
         [&](const World& w) {
             // A component's numbers fall back to that component's own defaults.
             EXPECT_EQ(first(w).mesh->emissive, MeshComponent().emissive);
             EXPECT_EQ(first(w).mesh->roughness, MeshComponent().roughness);
         }},
        {"a water point", R"("water": {"points": [[1e400, 0, 1], [2, 0, 2]]})", "", 1,
         [&](const World& w) { EXPECT_EQ(first(w).water->points.at(0), glm::vec3(0, 0, 1)); }},
        {"script numbers keep the script's default",
         R"("script": "Scripts/S.lua", "scriptProps": {"a": 1e400, "b": null, "c": 1e300})", "", 2,
         [&](const World& w) {
             // Script numbers that are out of range are dropped rather than set, so the script's
             // own default applies. 1e300 fits a double and is kept.
             EXPECT_EQ(first(w).scriptProps.count("a"), 0u);
             EXPECT_EQ(first(w).scriptProps.count("b"), 0u);
             EXPECT_EQ(first(w).scriptProps.at("c").number, 1e300);
         }},
        {"settings", R"("name": "n")", R"("ambient": 1e39, "fogDensity": null, "exposure": 1e400)", 3,
         [&](const World& w) {
             // All three bad settings take the WorldSettings defaults, so one read warns with a
             // count of 3.
             EXPECT_EQ(w.settings.ambient, WorldSettings().ambient);
             EXPECT_EQ(w.settings.fogDensity, WorldSettings().fogDensity);
             EXPECT_EQ(w.settings.exposure, WorldSettings().exposure);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Id 1 with nextId 2 keeps the ids valid, so only the numbers can cause a warning.
        const std::string text =
            R"({"entities": [{"id": 1, )" + c.entity + R"(}], "nextId": 2, "settings": {)" + c.settings + "}}";
        World w;
        std::string error;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(qel::SceneFromJson(w, text, &error)) << error;
        const std::string warned = testing::internal::GetCapturedStderr();
        c.check(w);
        // The count is worded in the singular for 1 and in the plural otherwise, for example "2
        // numbers were".
        const std::string said = c.fallbacks == 1 ? "1 number was" : std::to_string(c.fallbacks) + " numbers were";
        // With no fallback, nothing at all may be written to stderr.
        const std::string expected =
            c.fallbacks == 0 ? ""
                             : "[Qel][warn] The scene: " + said + " not finite or out of range and took the default\n";
        EXPECT_EQ(warned, expected);
        const std::string printed = qel::SceneToJson(w);
        // Every fallback is a finite number, so the printed text holds no null.
        EXPECT_EQ(printed.find("null"), std::string::npos);
        World again;
        testing::internal::CaptureStderr();
        // Reading the printed text again must draw no warning and print the same text, so the
        // fallbacks round-trip.
        ASSERT_TRUE(qel::SceneFromJson(again, printed, nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(qel::SceneToJson(again), printed);
    }
}
