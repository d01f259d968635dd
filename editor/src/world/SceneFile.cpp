// Scene text and files: the root object, the settings block, the hand-over
// of runtime objects on reload, and the file reading and writing.
#include "world/SceneFile.h"

#include "world/AtomicFile.h"
#include "world/EntityJson.h"
#include "world/LevelJson.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>

namespace qel {

namespace {

Json SettingsToJson(const WorldSettings& s)
{
    return {{"skyColor", Vec3ToJson(s.skyColor)},
            {"horizonColor", Vec3ToJson(s.horizonColor)},
            {"groundColor", Vec3ToJson(s.groundColor)},
            {"ambient", static_cast<double>(s.ambient)},
            {"fogDensity", static_cast<double>(s.fogDensity)},
            {"exposure", static_cast<double>(s.exposure)},
            {"bloom", s.bloom},
            {"bloomStrength", static_cast<double>(s.bloomStrength)},
            {"bloomThreshold", static_cast<double>(s.bloomThreshold)},
            {"vignette", static_cast<double>(s.vignette)},
            {"goalText", s.goalText},
            {"winText", s.winText},
            {"walkSpeed", static_cast<double>(s.walkSpeed)},
            {"jumpHeight", static_cast<double>(s.jumpHeight)},
            {"autoWin", s.autoWin},
            {"gameModeScript", s.gameModeScript},
            {"gameInstanceScript", s.gameInstanceScript}};
}

WorldSettings SettingsFromJson(const Json& j)
{
    WorldSettings s;
    s.skyColor = JsonGetVec3(j, "skyColor", s.skyColor);
    s.horizonColor = JsonGetVec3(j, "horizonColor", s.horizonColor);
    s.groundColor = JsonGetVec3(j, "groundColor", s.groundColor);
    s.ambient = JsonGetFloat(j, "ambient", s.ambient);
    s.fogDensity = JsonGetFloat(j, "fogDensity", s.fogDensity);
    s.exposure = JsonGetFloat(j, "exposure", s.exposure);
    s.bloom = JsonGetBool(j, "bloom", s.bloom);
    s.bloomStrength = JsonGetFloat(j, "bloomStrength", s.bloomStrength);
    s.bloomThreshold = JsonGetFloat(j, "bloomThreshold", s.bloomThreshold);
    s.vignette = JsonGetFloat(j, "vignette", s.vignette);
    s.goalText = JsonGetString(j, "goalText", s.goalText);
    s.winText = JsonGetString(j, "winText", s.winText);
    s.walkSpeed = JsonGetFloat(j, "walkSpeed", s.walkSpeed);
    s.jumpHeight = JsonGetFloat(j, "jumpHeight", s.jumpHeight);
    s.autoWin = JsonGetBool(j, "autoWin", s.autoWin);
    s.gameModeScript = JsonGetString(j, "gameModeScript", s.gameModeScript);
    s.gameInstanceScript = JsonGetString(j, "gameInstanceScript", s.gameInstanceScript);
    return s;
}

// "entities" as a sequence: an array's elements, an object's values in key
// order, nothing for null, and any other value as one record.
std::vector<Entity> ReadEntities(const Json& entities)
{
    std::vector<Entity> out;
    if (entities.is_null()) return out;
    if (!entities.is_array() && !entities.is_object()) {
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
    Json entities = Json::array();
    entities.get_ref<Json::array_t&>().reserve(world.entities.size());
    for (const Entity& e : world.entities) entities.push_back(EntityToJson(e));
    const Json root = {{"format", "qel-scene"},
                       {"version", 1},
                       {"nextId", world.nextId},
                       {"settings", SettingsToJson(world.settings)},
                       {"entities", std::move(entities)}};
    return PrintLevelJson(root);
}

bool SaveSceneFile(const World& world, const std::string& path)
{
    return WriteFileAtomically(path, SceneToJson(world));
}

bool SceneFromJson(World& world, const std::string& text, std::string* error)
{
    constexpr const char* kInvalid = "Not a valid scene file: ";
    Json root;
    std::string message;
    if (!ParseLevelJson(text, root, message)) return Fail(error, kInvalid + message);
    if (!root.is_object() || !root.contains("entities")) return Fail(error, "Not a Qel scene file.");

    std::vector<Entity> entities;
    try {
        entities = ReadEntities(*root.find("entities"));
    } catch (const Json::exception& e) {
        return Fail(error, kInvalid + std::string(e.what()));
    }
    std::uint32_t nextId = JsonGetUInt(root, "nextId", 1);
    for (const Entity& e : entities)
        if (e.id + 1u > nextId) nextId = e.id + 1u;
    // A creator must never hand out id 0.
    if (nextId == 0) nextId = 1;
    // Without "settings" every setting takes its default.
    const Json none;
    const auto settingsMember = root.find("settings");
    WorldSettings settings = SettingsFromJson(settingsMember != root.end() ? *settingsMember : none);

    HandOverRuntime(world.entities, entities);
    world.entities = std::move(entities);
    world.nextId = nextId;
    world.settings = std::move(settings);
    return true;
}

bool LoadSceneFile(World& world, const std::string& path, std::string* error)
{
    // A folder opens without error as a stream; it is as missing as a file that is not there.
    std::error_code ec;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) return Fail(error, "Could not open " + path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return SceneFromJson(world, text, error);
}

} // namespace qel
