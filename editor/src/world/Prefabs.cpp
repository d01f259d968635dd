// Prefab file reading and writing, and the prefab copy rules.
#include "world/Prefabs.h"

#include "core/FileRead.h"
#include "world/PrefabFile.h"
#include "world/ProjectFiles.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qel {

bool SavePrefabFile(const Entity& entity, const std::string& path)
{
    // Only this copy is changed: it is moved to the origin and unlinked, so each placed copy later
    // supplies its own position and prefab link.
    Entity stored = entity;
    stored.position = glm::vec3(0.0f);
    stored.prefab.clear();
    std::error_code ec;
    // A failed folder creation is ignored here. WriteTextFile creates no folders, so it then fails
    // itself and the result still reports the problem.
    fs::create_directories(fs::path(path).parent_path(), ec);
    return WriteTextFile(path, PrefabToJson(stored));
}

std::string NewPrefabPath(const std::string& projectFolder, const std::string& objectName, std::error_code& ec)
{
    std::string base;
    for (const char c : objectName)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') base += c;
    if (base.empty()) base = "Prefab";
    std::string candidate = "Prefabs/" + base + ".qelprefab";
    // Candidates are tested on disk as resolved full paths but returned project-relative. The
    // number is appended without a separator: with "Rock.qelprefab" and "Rock2.qelprefab" present,
    // the loop returns "Prefabs/Rock3.qelprefab".
    for (std::uint64_t k = 2;; ++k) {
        const bool taken = fs::exists(fs::u8path(ResolveProjectPath(projectFolder, candidate)), ec);
        if (ec) return std::string();
        if (!taken) return candidate;
        candidate = "Prefabs/" + base + std::to_string(k) + ".qelprefab";
    }
}

bool LoadPrefabFile(const std::string& path, Entity& out, std::string* error)
{
    const FileRead file = ReadFileBytes(path);
    if (!file.ok) {
        // file.opened separates a file that exists but failed to read, which keeps the reader's
        // own error text, from one that never opened.
        if (error != nullptr) *error = file.opened ? file.error : "Prefab not found: " + path;
        return false;
    }
    return PrefabFromJson(file.text, out, error);
}

void CopyPrefabComponents(const Entity& prefab, Entity& target)
{
    target.scale = prefab.scale;
    target.visible = prefab.visible;
    target.mesh = prefab.mesh;
    target.light = prefab.light;
    target.terrain = prefab.terrain;
    target.grass = prefab.grass;
    target.behaviour = prefab.behaviour;
    target.water = prefab.water;
    target.particles = prefab.particles;
    target.script = prefab.script;
    target.scriptProps = prefab.scriptProps;
    target.terrainSignature = 0;
    target.grassSignature = 0;
    target.waterSignature = 0;
}

Entity* InsertEntityCopy(World& world, Entity& entity, const std::string& prefabPath, const glm::vec3& position)
{
    // The name is made unique before the entity joins the world, so it is checked only against the
    // names already there. The id is copied back after AddEntity so that entity mirrors the stored
    // copy.
    entity.name = world.UniqueName(entity.name);
    entity.position = position;
    entity.prefab = prefabPath;
    Entity* added = world.AddEntity(entity);
    entity.id = added->id;
    return added;
}

} // namespace qel
