// A level in memory: its entities (by value, in list order), its settings,
// the id counter and the derived water areas; finding, naming, adding and
// removing entities; the log of entities changed in place; and the terrain
// height and water queries. The list and the counter are read-only outside
// World: every change goes through a call that keeps their rules (ids taken
// through TakeId, edits marked in the change log, names indexed). The names
// are indexed for UniqueName: the index follows World's own calls and starts
// afresh when the list was replaced; a name changed in place goes through
// RenameEntity.
#pragma once

#include "world/Entity.h"
#include "world/NameIndex.h"
#include "world/WorldSettings.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

struct Camera;
struct Environment;
struct WorldRenderOptions;

// A lake or river in world space, derived from a water entity and never
// saved: smoothed points and a widened bounding rectangle so that far
// queries are rejected with four comparisons.
struct WaterArea
{
    int kind = kWaterLake;
    std::vector<glm::vec3> points;
    float level = 0.0f;
    float halfWidth = 0.0f;
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
};

// A ground height query's answer; found is false where no terrain covers the point.
struct HeightQuery
{
    float height = 0.0f;
    bool found = false;
};

// A water level query's answer; found is false where the point is dry.
struct WaterLevelQuery
{
    float level = 0.0f;
    bool found = false;
};

// Where an entity list was and how long, to tell whether an index made
// from it still holds: a list resized or replaced behind the index's back
// no longer matches.
struct EntityListStamp
{
    const Entity* data = nullptr;
    std::size_t count = 0;
    bool taken = false;

    bool Matches(const std::vector<Entity>& list) const
    {
        return taken && data == list.data() && count == list.size();
    }
    void Take(const std::vector<Entity>& list)
    {
        data = list.data();
        count = list.size();
        taken = true;
    }
};

// The entities that may have changed in place since the scene printer last
// looked (ScenePrinter::PrintChanges): a short list of ids, or all of them.
// A copy says all: no printer has seen it.
class EntityChangeLog
{
public:
    EntityChangeLog() = default;
    EntityChangeLog(const EntityChangeLog&) {}
    EntityChangeLog& operator=(const EntityChangeLog&)
    {
        MarkAll();
        return *this;
    }

    void Mark(std::uint32_t id);
    void MarkAll();
    void Clear();
    bool All() const { return m_All; }
    const std::vector<std::uint32_t>& Ids() const { return m_Ids; }

private:
    std::vector<std::uint32_t> m_Ids;
    bool m_All = true;
};

// World's entity list as every other part sees it: read-only, so that no
// entity changes without its mark and no entity comes or goes without its
// id and name. World changes it through its own calls.
class EntityList
{
public:
    using const_iterator = std::vector<Entity>::const_iterator;

    const_iterator begin() const { return m_List.begin(); }
    const_iterator end() const { return m_List.end(); }
    std::size_t size() const { return m_List.size(); }
    bool empty() const { return m_List.empty(); }
    std::size_t capacity() const { return m_List.capacity(); }
    const Entity& operator[](std::size_t index) const { return m_List[index]; }
    const Entity& at(std::size_t index) const { return m_List.at(index); }
    const Entity& front() const { return m_List.front(); }
    const Entity& back() const { return m_List.back(); }
    operator const std::vector<Entity>&() const { return m_List; }

private:
    friend struct World;
    EntityList() = default;
    EntityList(const EntityList&) = default;
    EntityList(EntityList&&) = default;
    EntityList& operator=(const EntityList&) = default;
    EntityList& operator=(EntityList&&) = default;

    std::vector<Entity> m_List;
};

// World's id counter as every other part sees it: read-only; ids are taken
// through World::TakeId.
class IdCounter
{
public:
    operator std::uint32_t() const { return m_Next; }

private:
    friend struct World;
    IdCounter() = default;
    IdCounter(const IdCounter&) = default;
    IdCounter& operator=(const IdCounter&) = default;

    std::uint32_t m_Next = 1;
};

// Every entity of a list, open for change: what World::EditEntities hands out.
class EntityEdits
{
public:
    Entity* begin() const { return m_First; }
    Entity* end() const { return m_First + m_Count; }
    std::size_t size() const { return m_Count; }

private:
    friend struct World;
    EntityEdits(Entity* first, std::size_t count) : m_First(first), m_Count(count) {}

    Entity* m_First;
    std::size_t m_Count;
};

struct World
{
    EntityList entities;
    WorldSettings settings;
    IdCounter nextId;
    std::vector<WaterArea> waterAreas;

    // Entity pointers stay valid only until the next insertion or removal.
    const Entity* FindEntity(std::uint32_t id) const;
    int IndexOfEntity(std::uint32_t id) const;
    // base, or "base N" for the smallest N >= 2 that no entity is named.
    std::string UniqueName(const std::string& base) const;
    bool HasEntityNamed(const std::string& name) const;

    // ---- Changes: each marks what it may change in the change log --------
    // The entity to change, or null: how an edit reaches one entity.
    Entity* EditEntity(std::uint32_t id);
    // The same by position in the list, for walks that change a few.
    Entity& EditEntityAt(std::size_t index);
    // Every entity, for changes made to all of them at once; marks all.
    EntityEdits EditEntities();
    // The id for a new entity: nextId, taken; once the last id has been
    // given out, renumbers first. Every creator takes its id here.
    std::uint32_t TakeId();
    // An entity with the next id and a free form of name.
    Entity* CreateEntity(const std::string& name);
    // Appends entity with the next id in place of its own; its name as given.
    Entity* AddEntity(Entity entity);
    // entity: one of this World's.
    void RenameEntity(const Entity& entity, std::string name);
    void RemoveEntity(std::uint32_t id);
    // Every entity whose id is in sortedIds (ascending), in one pass.
    void RemoveEntities(const std::vector<std::uint32_t>& sortedIds);
    // Ids 1, 2, ... in list order and nextId after them: what keeps ids
    // unique and never 0 once the id space is used up.
    void RenumberEntities();
    // Replaces the list and the counter whole (the scene reader's way in),
    // raising the counter above every id; when an id is the last one there
    // is, numbers the list again (and returns true).
    bool ReplaceEntities(std::vector<Entity> list, std::uint32_t next);
    // Room for count entities, so that pointers stay valid while a level of
    // up to that many is built.
    void ReserveEntities(std::size_t count);

    // The change log: the calls above mark the entities they hand out or
    // change, RenumberEntities, ReplaceEntities and EditEntities all of
    // them; an assigned World is all already. Entities added, removed or
    // reordered need no mark: the printer compares the list's ids.
    void AnyEntityMayHaveChanged() { m_Changes.MarkAll(); }
    const EntityChangeLog& Changes() const { return m_Changes; }
    void ForgetChanges() { m_Changes.Clear(); }

    // Highest visible terrain covering (x, z), with water beds carved.
    HeightQuery TerrainHeightAt(float x, float z) const;
    // The same among the entities at positions (ascending) of the list,
    // which must hold every terrain: for callers that keep where they are.
    HeightQuery TerrainHeightAt(float x, float z, const std::vector<std::size_t>& positions) const;
    // The ground height after every water area has dug into it; never higher.
    float CarveWaterBeds(float x, float z, float height) const;
    // Highest water surface over (x, z): lakes, rivers and visible oceans.
    WaterLevelQuery WaterLevelAt(float x, float z) const;

    // Brings waterAreas and every entity's terrain mesh, water surface,
    // grass field and particle emitter up to date, rebuilding only what changed (WorldRuntime.cpp).
    // quality: 0 low, 1 medium, 2 high. Needs the GL context current.
    void UpdateRuntime(int quality);

    // The lighting of a frame seen from viewer: sky and fog from the
    // settings, the first visible sun and the nearest visible point lights
    // (WorldRender.cpp).
    void FillEnvironment(const glm::vec3& viewer, float time, Environment& environment) const;
    // Draws the level from camera into the bound framebuffer and viewport.
    // Needs the runtime objects up to date, the primitive meshes and the
    // 3D renderer, post-processing and debug lines initialised.
    void Render(const Camera& camera, const WorldRenderOptions& options, float time) const;

private:
    std::vector<Entity>& List() { return entities.m_List; }
    // Whether the name index holds exactly the names of entities.
    bool NamesInStep() const;
    NameIndex& Names() const;

    mutable NameIndex m_Names;
    mutable EntityListStamp m_NamesStamp;
    EntityChangeLog m_Changes;
};

// The water component's points in world space (position added, no
// rotation or scale); empty without a water component.
std::vector<glm::vec3> WaterWorldPoints(const Entity& entity);

} // namespace qel
