// Scene text and files: the root object, the settings block, the hand-over
// of runtime objects on reload, and the file reading and writing.
#include "world/SceneFile.h"

#include "core/FileRead.h"
#include "core/Log.h"
#include "world/AtomicFile.h"
#include "world/EntityJson.h"
#include "world/JsonWriters.h"
#include "world/LevelJson.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace qel {

namespace {

const std::string kSceneFormat = "qel-scene";
constexpr int kSceneVersion = 1;

// The settings, in ascending key order.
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
void HandOverRuntime(const std::vector<Entity>& old, std::vector<Entity>& fresh)
{
    std::unordered_map<std::uint32_t, const Entity*> byId;
    byId.reserve(old.size());
    for (const Entity& e : old) byId.emplace(e.id, &e);
    for (Entity& e : fresh) {
        const auto it = byId.find(e.id);
        if (it == byId.end()) continue;
        const Entity& source = *it->second;
        e.terrainMesh = source.terrainMesh;
        e.grassField = source.grassField;
        e.waterSurface = source.waterSurface;
        e.particleSystem = source.particleSystem;
        e.particleBatch = source.particleBatch;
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

// The root object and its "entities" array hold each entity's record.
constexpr std::size_t kEntityDepth = 2;
constexpr std::size_t kBytesForSettings = 1200;

// The scene text, written straight to text (into buffer's memory);
// writeEntities fills the "entities" array.
template <typename WriteEntities>
std::string PrintScene(const World& world, std::size_t entityBytes, WriteEntities writeEntities,
                       std::string buffer = {})
{
    JsonTextWriter w;
    w.Reuse(std::move(buffer));
    w.Reserve(kBytesForSettings + entityBytes);
    w.BeginObject();
    w.Key("entities");
    w.BeginArray();
    writeEntities(w);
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

} // namespace

std::string SceneToJson(const World& world)
{
    constexpr std::size_t kBytesPerEntity = 700;
    return PrintScene(world, kBytesPerEntity * world.entities.size(), [&world](JsonTextWriter& w) {
        for (const Entity& e : world.entities) WriteEntityRecord(w, e);
    });
}

bool ScenePrinter::Update(Record& record, const Entity& e)
{
    m_Scratch.clear();
    JsonBytesWriter bytes(m_Scratch);
    WriteEntityRecord(bytes, e);
    if (record.value == m_Scratch) return false;
    JsonTextWriter w(kEntityDepth);
    WriteEntityRecord(w, e);
    record.id = e.id;
    record.value.swap(m_Scratch);
    record.fresh = w.Take();
    return true;
}

void ScenePrinter::Assemble(const World& world)
{
    // Room for each record and the line break and indent before it.
    constexpr std::size_t kBreakBytes = 2 + 2 * kEntityDepth;
    std::size_t entityBytes = 0;
    for (const Record& r : m_Records) entityBytes += (r.fresh.empty() ? r.size : r.fresh.size()) + kBreakBytes;
    std::string next = PrintScene(
        world, entityBytes,
        [this](JsonTextWriter& w) {
            for (Record& r : m_Records) {
                const std::string_view text =
                    r.fresh.empty() ? std::string_view(m_Text).substr(r.at, r.size) : std::string_view(r.fresh);
                w.Printed(text);
                r.size = text.size();
                r.at = w.Size() - r.size;
                r.fresh = std::string();
            }
        },
        std::move(m_Spare));
    m_Spare = std::move(m_Text);
    m_Text = std::move(next);
    ++m_Version;
}

const std::string& ScenePrinter::Print(const World& world)
{
    Refresh(world, nullptr);
    return m_Text;
}

const std::string& ScenePrinter::PrintChanges(World& world)
{
    const EntityChangeLog& log = world.Changes();
    if (log.All() || m_Printed != &world || !m_UniqueIds) {
        Refresh(world, nullptr);
    } else {
        m_Changed = log.Ids();
        std::sort(m_Changed.begin(), m_Changed.end());
        Refresh(world, &m_Changed);
    }
    world.ForgetChanges();
    return m_Text;
}

bool ScenePrinter::SameIds(const World& world, const std::vector<std::uint32_t>& changed)
{
    m_Places.clear();
    if (world.entities.size() != m_Records.size()) return false;
    for (std::size_t i = 0; i < m_Records.size(); ++i) {
        const std::uint32_t id = world.entities[i].id;
        if (id != m_Records[i].id) return false;
        if (!changed.empty() && std::binary_search(changed.begin(), changed.end(), id)) m_Places.push_back(i);
    }
    return true;
}

void ScenePrinter::Refresh(const World& world, const std::vector<std::uint32_t>* changed)
{
    bool differs = m_Version == 0;
    m_Printed = &world;
    bool sameSizes = m_Version != 0;
    if (changed != nullptr && SameIds(world, *changed)) {
        // The list stands as printed: only the listed records can differ.
        for (const std::size_t i : m_Places) {
            Record& r = m_Records[i];
            if (!Update(r, world.entities[i])) continue;
            differs = true;
            sameSizes = sameSizes && r.fresh.size() == r.size;
        }
    } else {
        sameSizes = false;
        differs |= world.entities.size() != m_Records.size();
        // Entities that share an id cannot be told apart by it: all compared.
        m_Ids.clear();
        for (const Entity& e : world.entities) m_Ids.push_back(e.id);
        std::sort(m_Ids.begin(), m_Ids.end());
        m_UniqueIds = std::adjacent_find(m_Ids.begin(), m_Ids.end()) == m_Ids.end();
        m_Next.clear();
        m_Next.reserve(world.entities.size());
        // Records are matched by place while the ids line up, then by id.
        std::unordered_map<std::uint32_t, std::size_t> byId;
        bool matchById = false;
        for (std::size_t i = 0; i < world.entities.size(); ++i) {
            const Entity& e = world.entities[i];
            if (!matchById && (i >= m_Records.size() || m_Records[i].id != e.id)) {
                matchById = true;
                for (std::size_t j = i; j < m_Records.size(); ++j) byId.emplace(m_Records[j].id, j);
            }
            Record* kept = matchById ? nullptr : &m_Records[i];
            if (const auto it = byId.find(e.id); matchById && it != byId.end()) {
                kept = &m_Records[it->second];
                byId.erase(it);
            }
            Record record = kept != nullptr ? std::move(*kept) : Record();
            if (kept == nullptr || changed == nullptr || !m_UniqueIds ||
                std::binary_search(changed->begin(), changed->end(), e.id))
                differs |= Update(record, e);
            m_Next.push_back(std::move(record));
        }
        // A record that moved changes the text even when no value did.
        differs |= matchById;
        m_Records.swap(m_Next);
    }
    m_Scratch.clear();
    JsonBytesWriter rest(m_Scratch);
    rest.UInt(world.nextId);
    WriteFields(rest, world.settings, kSettingsFields);
    if (m_Scratch != m_Rest) {
        m_Rest.swap(m_Scratch);
        differs = true;
        sameSizes = false;
    }
    if (!differs) return;
    if (!sameSizes) {
        Assemble(world);
        return;
    }
    // Every new record fits the place of the old: written over it.
    for (const std::size_t i : m_Places) {
        Record& r = m_Records[i];
        if (r.fresh.empty()) continue;
        m_Text.replace(r.at, r.size, r.fresh);
        r.fresh = std::string();
    }
    ++m_Version;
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
    const NumberFallbackCount fallbacks;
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
    HandOverRuntime(world.entities, entities);
    const bool renumbered = world.ReplaceEntities(std::move(entities), JsonGetUInt(root, "nextId", 1));
    world.settings = std::move(settings);
    if (renumbered) LogWarn("The scene's entity ids were used up; its entities were numbered again from 1");
    if (fallbacks.Count() > 0) LogWarn("{}", fallbacks.Note("The scene"));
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
