// The drawn boxes (BoxKind) of a played level's solid entities (the ones the
// player collides with) in a uniform grid of cells, kept in step with the entity list by
// comparing each entity's pose with the one its box was made from, so
// a still object costs a comparison and a moved one a few cell updates. It
// answers rays against the boxes and box-overlap questions, and keeps the
// ids whose box changed (moved, appeared, disappeared) for the touches.
#pragma once

#include "gameplay/SolidBoxes.h"
#include "world/Entity.h"
#include "world/Geometry.h"
#include "world/World.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

namespace qel {

// The first thing a ray meets; id 0 with hit set is the ground.
struct RayHit
{
    bool hit = false;
    std::uint32_t id = 0;
    glm::vec3 point{0.0f};
    float distance = 0.0f;
};

class SolidIndex
{
public:
    // One solid box as the grid keeps it.
    struct Entry
    {
        std::uint32_t id = 0;
        bool scripted = false;
        Bounds box;
    };

    // Brings every entity's box up to date with the list: one pass over
    // it. Entities whose ids are in excluded (queued for destruction) count
    // as not solid.
    void Sync(const World& world, const std::set<std::uint32_t>& excluded);
    // Brings up to date the entities of ids and of excluded, those added
    // at the end of the list since the last look and, when animated is set,
    // those with a behaviour (spin and bob move them). For a list that has only grown
    // at its end since the last Sync; otherwise the caller asks for Sync.
    void SyncSome(const World& world, const std::vector<std::uint32_t>& ids, bool animated,
                  const std::set<std::uint32_t>& excluded);
    // Forgets every box (a new level, the end of a play).
    void Clear();

    // The nearest box the ray from origin along the unit direction enters
    // within maxDistance. A box that holds the origin is not hit.
    RayHit Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance) const;
    // The entries whose boxes overlap box (strictly, on all six faces),
    // each once in no set order, without the entry of skipId; valid until
    // the index next changes.
    void Overlapping(const Bounds& box, std::uint32_t skipId, std::vector<const Entry*>& out) const;
    // The entry of id, or null when it is not solid.
    const Entry* Find(std::uint32_t id) const;
    // The ids whose boxes changed since the last call, ascending.
    std::vector<std::uint32_t> TakeChanged();
    // Forgets them: nobody follows the touches.
    void DropChanged();
    std::size_t Count() const { return m_Entries.size(); }

private:
    // What an entity's box was made from: equal inputs give an equal box.
    struct Slot
    {
        std::uint32_t id = 0;
        bool solid = false;
        BoxPose pose;
    };
    struct CellRange
    {
        glm::ivec3 lo{0};
        glm::ivec3 hi{0};
        bool gridded = false;
    };

    void Realign(const World& world);
    // Slots for the entities from position first on, new to the index.
    void AddSlots(const World& world, std::size_t first);
    void Refresh(Slot& slot, const Entity& e, bool excluded);
    void Insert(const Entry& entry);
    void Remove(std::uint32_t id);
    static CellRange CellsOf(const Bounds& box);

    std::vector<Slot> m_Slots;  // in entity list order
    std::unordered_map<std::uint32_t, std::size_t> m_SlotOf;
    // Positions of the entities with a behaviour.
    std::vector<std::size_t> m_Animated;
    EntityListStamp m_Stamp;
    // Every solid box by id, and the grid's cells holding copies.
    std::unordered_map<std::uint32_t, Entry> m_Entries;
    std::unordered_map<std::uint64_t, std::vector<Entry>> m_Cells;
    // Boxes too big or too far out for the cells: every query looks at them.
    std::vector<Entry> m_Large;
    // The union of the gridded boxes: rays walk the cells only inside it.
    Bounds m_GridBounds{glm::vec3(0.0f), glm::vec3(-1.0f)};
    std::vector<std::uint32_t> m_Changed;
};

} // namespace qel
