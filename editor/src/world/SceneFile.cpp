// Scene text and files: the root object, the settings block, the hand-over
// of runtime objects on reload, and the file reading and writing.
#include "world/SceneFile.h"

#include "core/FileRead.h"
#include "core/Log.h"
#include "world/AtomicFile.h"
#include "world/EntityJson.h"
#include "world/JsonWriters.h"
#include "world/LevelJson.h"

#include <limits>
#include <optional>
#include <unordered_map>

namespace qel {

namespace {

const std::string kSceneFormat = "qel-scene";
constexpr int kSceneVersion = 1;

// The seventeen settings, in ascending key order.
const auto kSettingsFields = [](auto& v, auto& s) {
    v("ambient", s.ambient);
    v("autoWin", s.autoWin);
    v("bloom", s.bloom);
    v("bloomStrength", s.bloomStrength);
    v("bloomThreshold", s.bloomThreshold);
    v("exposure", s.exposure);
    v("fogDensity", s.fogDensity);
    v("gameInstanceScript", s.gameInstanceScript);
    v("gameModeScript", s.gameModeScript);
    v("goalText", s.goalText);
    v("groundColor", s.groundColor);
    v("horizonColor", s.horizonColor);
    v("jumpHeight", s.jumpHeight);
    v("skyColor", s.skyColor);
    v("vignette", s.vignette);
    v("walkSpeed", s.walkSpeed);
    v("winText", s.winText);
};

// "entities" when it is not an array: an object's values in key order,
// nothing for null, and any other value as one record.
std::vector<Entity> ReadEntities(const Json& entities)
{
    std::vector<Entity> out;
    if (entities.is_null()) return out;
    if (!entities.is_object()) {
        out.push_back(EntityFromJson(entities));
        return out;
    }
    out.reserve(entities.size());
    for (const Json& record : entities) out.push_back(EntityFromJson(record));
    return out;
}

// The first new entity with an old entity's id shares that entity's
// runtime objects, so an unchanged level rebuilds nothing.
void HandOverRuntime(std::vector<Entity>& old, std::vector<Entity>& fresh)
{
    std::unordered_map<std::uint32_t, Entity*> byId;
    byId.reserve(old.size());
    for (Entity& e : old) byId.emplace(e.id, &e);
    for (Entity& e : fresh) {
        const auto it = byId.find(e.id);
        if (it == byId.end()) continue;
        const Entity& source = *it->second;
        e.terrainMesh = source.terrainMesh;
        e.grassField = source.grassField;
        e.waterSurface = source.waterSurface;
        e.terrainSignature = source.terrainSignature;
        e.grassSignature = source.grassSignature;
        e.waterSignature = source.waterSignature;
        byId.erase(it);
    }
}

bool Fail(std::string* error, std::string message)
{
    if (error != nullptr) *error = std::move(message);
    return false;
}

} // namespace

std::string SceneToJson(const World& world)
{
    // Printed straight to text: the editor does this every frame.
    constexpr std::size_t kBytesPerEntity = 700;
    constexpr std::size_t kBytesForSettings = 1200;
    JsonTextWriter w;
    w.Reserve(kBytesForSettings + kBytesPerEntity * world.entities.size());
    w.BeginObject();
    w.Key("entities");
    w.BeginArray();
    for (const Entity& e : world.entities) WriteEntityRecord(w, e);
    w.EndArray();
    w.Key("format");
    w.String(kSceneFormat);
    w.Key("nextId");
    w.UInt(world.nextId);
    w.Key("settings");
    WriteFields(w, world.settings, kSettingsFields);
    w.Key("version");
    w.Int(kSceneVersion);
    w.EndObject();
    return w.Take();
}

bool SaveSceneFile(const World& world, const std::string& path)
{
    return WriteFileAtomically(path, SceneToJson(world));
}

bool SceneFromJson(World& world, const std::string& text, std::string* error)
{
    constexpr const char* kInvalid = "Not a valid scene file: ";
    // An "entities" array is read record by record while the text is parsed;
    // the first record that fails is reported once the whole text parsed.
    std::vector<Entity> read;
    std::optional<std::string> recordError;
    const LevelArrayReader reader{"entities",
                                  [&] {
                                      read.clear();
                                      recordError.reset();
                                  },
                                  [&](Json& record) {
                                      if (recordError) return;
                                      try {
                                          read.push_back(EntityFromJson(record));
                                      } catch (const Json::exception& e) {
                                          recordError = e.what();
                                      }
                                  }};
    Json root;
    std::string message;
    if (!ParseLevelJson(text, root, message, &reader)) return Fail(error, kInvalid + message);
    if (!root.is_object() || !root.contains("entities")) return Fail(error, "Not a Qel scene file.");

    std::vector<Entity> entities;
    WorldSettings settings;
    try {
        const Json& list = *root.find("entities");
        if (!list.is_array()) {
            entities = ReadEntities(list);
        } else if (recordError) {
            return Fail(error, kInvalid + *recordError);
        } else {
            entities = std::move(read);
        }
        // Without "settings" every setting takes its default; a colour
        // holding a string fails the read like one in an entity.
        const Json none;
        const auto settingsMember = root.find("settings");
        settings = ReadFields<WorldSettings>(settingsMember != root.end() ? *settingsMember : none, kSettingsFields);
    } catch (const Json::exception& e) {
        return Fail(error, kInvalid + std::string(e.what()));
    }
    std::uint32_t nextId = JsonGetUInt(root, "nextId", 1);
    bool idsUsedUp = false;
    for (const Entity& e : entities) {
        if (e.id + 1u > nextId) nextId = e.id + 1u;
        // No id is left above the largest: new entities would repeat ids.
        idsUsedUp |= e.id == std::numeric_limits<std::uint32_t>::max();
    }
    // A creator must never hand out id 0.
    if (nextId == 0) nextId = 1;

    HandOverRuntime(world.entities, entities);
    world.entities = std::move(entities);
    world.nextId = nextId;
    world.settings = std::move(settings);
    if (idsUsedUp) {
        world.RenumberEntities();
        LogWarn("The scene's entity ids were used up; its entities were numbered again from 1");
    }
    return true;
}

bool LoadSceneFile(World& world, const std::string& path, std::string* error)
{
    // A folder or a pipe is as missing as a file that is not there.
    const FileRead file = ReadFileBytes(path);
    if (!file.opened) return Fail(error, "Could not open " + path);
    if (!file.ok) return Fail(error, file.error);
    return SceneFromJson(world, file.text, error);
}

bool LoadSceneFile(World& world, const std::string& path, std::string& error)
{
    return LoadSceneFile(world, path, &error);
}

} // namespace qel
