// Entity management and the terrain and water queries of a World.
#include "world/World.h"

#include "services/WaterPath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace qel {

const Entity* World::FindEntity(std::uint32_t id) const
{
    // A linear scan through IndexOfEntity. The pointer is const, so finding an entity marks
    // nothing in the change log.
    const int index = IndexOfEntity(id);
    return index < 0 ? nullptr : &entities[static_cast<std::size_t>(index)];
}

int World::IndexOfEntity(std::uint32_t id) const
{
    // The first entity with a matching id wins, and the scan costs one comparison per entity.
    for (std::size_t i = 0; i < entities.size(); ++i)
        if (entities[i].id == id) return static_cast<int>(i);
    return -1;
}

std::string World::UniqueName(const std::string& base) const
{
    // Names() first empties and restamps a stale index, so UniqueName and HasEntityNamed still
    // answer after the list was replaced or resized behind it.
    return Names().Unique(base, entities);
}

bool World::HasEntityNamed(const std::string& name) const
{
    return Names().Has(name, entities);
}

// ---- Changes --------------------------------------------------------------

Entity* World::EditEntity(std::uint32_t id)
{
    const int index = IndexOfEntity(id);
    return index < 0 ? nullptr : &EditEntityAt(static_cast<std::size_t>(index));
}

Entity& World::EditEntityAt(std::size_t index)
{
    // The mark comes before the reference is handed out, so any write through it is already
    // logged. index must be below the list size, because it is not checked.
    Entity& entity = List()[index];
    m_Changes.Mark(entity.id);
    return entity;
}

EntityEdits World::EditEntities()
{
    // Any entity may change through the handed-out range, so all are marked instead of one id
    // each.
    m_Changes.MarkAll();
    return {List().data(), List().size()};
}

std::uint32_t World::TakeId()
{
    // nextId wrapped to 0: the largest id was given out, none is left above it.
    if (nextId.m_Next == 0) RenumberEntities();
    // Post-increment hands out the current value; after id 0xFFFFFFFF is handed out the counter
    // wraps to 0, and the next call renumbers.
    return nextId.m_Next++;
}

Entity* World::CreateEntity(const std::string& name)
{
    Entity entity;
    entity.name = UniqueName(name);
    return AddEntity(std::move(entity));
}

Entity* World::AddEntity(Entity entity)
{
    entity.id = TakeId();
    // The check must come before push_back, because the push changes the list's size and possibly
    // its storage, and the stamp would no longer match afterwards.
    const bool inStep = NamesInStep();
    List().push_back(std::move(entity));
    m_Changes.Mark(entities.back().id);
    if (inStep) {
        m_Names.Add(entities.back().name);
        m_NamesStamp.Take(entities);
    } else {
        m_NamesStamp = {};
    }
    return &List().back();
}

void World::RenameEntity(const Entity& entity, std::string name)
{
    // The pointer difference gives the entity's index, which yields a non-const reference; entity
    // must be an element of this list.
    Entity& named = List()[static_cast<std::size_t>(&entity - List().data())];
    if (NamesInStep()) {
        m_Names.Remove(named.name);
        m_Names.Add(name);
    } else {
        // A stale index is not patched; the cleared stamp makes the next Names() start again from
        // the current list.
        m_NamesStamp = {};
    }
    named.name = std::move(name);
    m_Changes.Mark(named.id);
}

void World::RenumberEntities()
{
    std::uint32_t id = 0;
    // Example: three entities get ids 1, 2 and 3, and nextId becomes 4.
    for (Entity& e : List()) e.id = ++id;
    nextId.m_Next = id + 1;
    m_Changes.MarkAll();
}

bool World::ReplaceEntities(std::vector<Entity> list, std::uint32_t next)
{
    bool idsUsedUp = false;
    for (const Entity& e : list) {
        // Example: ids 3 and 7 with next 5 raise next to 8. An id of 0xFFFFFFFF wraps e.id + 1 to
        // 0, so it never raises next; the flag below handles it.
        if (e.id + 1u > next) next = e.id + 1u;
        // No id is left above the largest: new entities would repeat ids.
        idsUsedUp |= e.id == std::numeric_limits<std::uint32_t>::max();
    }
    // A creator must never hand out id 0.
    if (next == 0) next = 1;
    List() = std::move(list);
    // The new vector has its own storage, so the name index is treated as stale.
    m_NamesStamp = {};
    nextId.m_Next = next;
    m_Changes.MarkAll();
    if (idsUsedUp) RenumberEntities();
    return idsUsedUp;
}

void World::ReserveEntities(std::size_t count)
{
    List().reserve(count);
}

void World::RemoveEntity(std::uint32_t id)
{
    RemoveEntities({id});
}

void World::RemoveEntities(const std::vector<std::uint32_t>& sortedIds)
{
    if (sortedIds.empty()) return;
    // binary_search needs sortedIds in ascending order; an id out of order may be missed and its
    // entity kept.
    const auto listed = [&](const Entity& e) { return std::binary_search(sortedIds.begin(), sortedIds.end(), e.id); };
    const bool inStep = NamesInStep();
    // Names are dropped before the erase, while the removed entities still exist.
    if (inStep)
        for (const Entity& e : entities)
            if (listed(e)) m_Names.Remove(e.name);
    List().erase(std::remove_if(List().begin(), List().end(), listed), List().end());
    // The erase changes the size, so the stamp is retaken to match the shrunk list.
    if (inStep) m_NamesStamp.Take(entities);
    else m_NamesStamp = {};
}

// ---- Change log ---------------------------------------------------------

void EntityChangeLog::Mark(std::uint32_t id)
{
    // Past this many the printer compares every entity anyway.
    constexpr std::size_t kMaxIds = 4096;
    // Frames mark the entity they edit again and again: the newest few are
    // looked through before one more is noted.
    constexpr std::size_t kRecentIds = 8;
    if (m_All) return;
    // Example: with ids [5, 9], Mark(9) finds 9 among the recent ones and adds nothing. An id
    // older than the last eight may be stored twice.
    const auto recent = m_Ids.end() - static_cast<std::ptrdiff_t>(std::min(m_Ids.size(), kRecentIds));
    if (std::find(recent, m_Ids.end(), id) != m_Ids.end()) return;
    // Once 4096 distinct ids are held, the next new one switches the log to all.
    if (m_Ids.size() == kMaxIds) {
        MarkAll();
        return;
    }
    m_Ids.push_back(id);
}

void EntityChangeLog::MarkAll()
{
    m_All = true;
    // The id list is cleared, because "all" already covers every id.
    m_Ids.clear();
}

void EntityChangeLog::Clear()
{
    m_All = false;
    m_Ids.clear();
}

// ---- Name index ---------------------------------------------------------

bool World::NamesInStep() const
{
    return m_NamesStamp.Matches(entities);
}

NameIndex& World::Names() const
{
    // Names() is const, but the index and stamp are mutable, so even a const query can reset them.
    if (!NamesInStep()) {
        m_Names.Clear();
        m_NamesStamp.Take(entities);
    }
    return m_Names;
}

namespace {

bool InRect(const WaterArea& area, float x, float z)
{
    return x >= area.minX && x <= area.maxX && z >= area.minZ && z <= area.maxZ;
}

float SmoothStep01(float u)
{
    return u * u * (3.0f - 2.0f * u);
}

// Signed distance to a lake's closed outline: positive inside.
float SignedLakeDistance(const WaterArea& area, float x, float z)
{
    float d = std::numeric_limits<float>::infinity();
    const std::size_t n = area.points.size();
    for (std::size_t i = 0; i < n; ++i)
        d = std::min(d, DistanceToSegmentXZ(x, z, area.points[i], area.points[(i + 1) % n]).distance);
    return PointInPolygonXZ(area.points, x, z) ? d : -d;
}

// Lake bed: 0.4 m below the surface at the shore, deepening inland, with a
// bank that blends back into the ground over 2.5 m outside.
float CarveLake(const WaterArea& area, float x, float z, float f)
{
    constexpr float kBankWidth = 2.5f;
    constexpr float kShoreDepth = 0.4f;
    constexpr float kDepthPerMetre = 0.35f;
    constexpr float kMaxDepth = 3.0f;
    const float s = SignedLakeDistance(area, x, z);
    // Example: s = 2 inside gives depth min(0.4 + 0.7, 3) = 1.1 below the level. s = -1.25 on the
    // bank gives w = 0.5, halfway between f and level - 0.4. Every branch takes the min with f, so
    // the bed never rises above f.
    if (s < -kBankWidth) return f;
    if (s > 0.0f) return std::min(f, area.level - std::min(kShoreDepth + kDepthPerMetre * s, kMaxDepth));
    if (s == 0.0f) return std::min(f, area.level - kShoreDepth);
    const float w = SmoothStep01(-s / kBankWidth);
    return std::min(f, w * f + (1.0f - w) * (area.level - kShoreDepth));
}

// Height of a river path at parameter t of the segment a-b.
float PathHeight(const glm::vec3& a, const glm::vec3& b, float t)
{
    return a.y + t * (b.y - a.y);
}

// Nearest segment of a river path; the earlier segment wins on equal distances.
struct PathHit
{
    float distance = std::numeric_limits<float>::infinity();
    float pathHeight = 0.0f;
};

PathHit NearestOnPath(const WaterArea& area, float x, float z)
{
    PathHit hit;
    // Strict < keeps the earlier segment on a tie. Fewer than two points leave the distance
    // infinite, and CarveRiver then returns f.
    for (std::size_t i = 0; i + 1 < area.points.size(); ++i) {
        const glm::vec3& a = area.points[i];
        const glm::vec3& b = area.points[i + 1];
        const SegmentDistanceXZ s = DistanceToSegmentXZ(x, z, a, b);
        if (s.distance < hit.distance) hit = {s.distance, PathHeight(a, b, s.t)};
    }
    return hit;
}

// River bed: a rounded channel up to 0.95 m below the path, blending back
// into the ground over 0.6 half-widths beyond the banks.
float CarveRiver(const WaterArea& area, float x, float z, float f)
{
    constexpr float kReach = 1.6f;  // in half-widths
    constexpr float kBlend = 0.6f;
    const PathHit hit = NearestOnPath(area, x, z);
    // At exactly 1.6 half-widths, l = 1 and w = 1, so the blend already returns f there and the
    // carve has no step.
    if (hit.distance > kReach * area.halfWidth) return f;
    const float r = hit.distance / area.halfWidth;
    float bottom = hit.pathHeight - 0.15f;
    // Example: halfWidth 2 at distance 1 gives r = 0.5, bottom = path - 0.15 - 0.8 * 0.75 = path -
    // 0.75, and w = 0 because l < 0. At r = 0 the bottom is path - 0.95.
    if (r < 1.0f) bottom -= 0.8f * (1.0f - r * r);
    // Beyond the bank the bottom of path - 0.15 is capped to at least 0.2 below the path.
    const float channel = std::min(hit.pathHeight - 0.2f, bottom);
    const float l = (r - 1.0f) / kBlend;
    const float w = l < 0.0f ? 0.0f : (l > 1.0f ? 1.0f : SmoothStep01(l));
    return std::min(f, channel * (1.0f - w) + w * f);
}

bool IsNaNPoint(float x, float z)
{
    return std::isnan(x) || std::isnan(z);
}

// The highest candidate a query has been offered.
struct Highest
{
    float value = 0.0f;
    bool found = false;

    void Offer(float candidate)
    {
        // The first candidate is always taken, even if negative; after that, only a strictly
        // higher one replaces it.
        if (!found || candidate > value) *this = {candidate, true};
    }
};

// The entity's ground at (x, z), when it is a visible terrain covering it.
void OfferTerrainHeight(const World& world, const Entity& e, float x, float z, Highest& best)
{
    if (!e.terrain || !e.visible) return;
    const float half = 0.5f * e.terrain->size;
    const float dx = x - e.position.x;
    const float dz = z - e.position.z;
    // The square test and HeightAt use offsets from the entity's position only, so no rotation or
    // scale is applied.
    if (std::fabs(dx) > half || std::fabs(dz) > half) return;
    best.Offer(world.CarveWaterBeds(x, z, e.position.y + e.terrain->HeightAt(dx, dz)));
}

} // namespace

HeightQuery World::TerrainHeightAt(float x, float z) const
{
    Highest best;
    // A NaN coordinate returns found false without looking at any entity.
    if (IsNaNPoint(x, z)) return {};
    for (const Entity& e : entities) OfferTerrainHeight(*this, e, x, z, best);
    return {best.value, best.found};
}

HeightQuery World::TerrainHeightAt(float x, float z, const std::vector<std::size_t>& positions) const
{
    Highest best;
    if (IsNaNPoint(x, z)) return {};
    for (const std::size_t i : positions) OfferTerrainHeight(*this, entities[i], x, z, best);
    return {best.value, best.found};
}

float World::CarveWaterBeds(float x, float z, float height) const
{
    float f = height;
    for (const WaterArea& area : waterAreas) {
        if (!InRect(area, x, z)) continue;
        // Any kind other than lake is carved as a river. Each area carves the running f, so
        // overlapping areas compound and keep the lowest result.
        const float carved = area.kind == kWaterLake ? CarveLake(area, x, z, f) : CarveRiver(area, x, z, f);
        // A NaN carve leaves the height as the areas before it left it.
        if (!std::isnan(carved)) f = carved;
    }
    return f;
}

WaterLevelQuery World::WaterLevelAt(float x, float z) const
{
    Highest best;
    if (IsNaNPoint(x, z)) return {};
    for (const WaterArea& area : waterAreas) {
        if (!InRect(area, x, z)) continue;
        if (area.kind == kWaterLake) {
            // A lake offers its level only inside its outline. A river offers the interpolated
            // path height of every segment closer than halfWidth.
            if (PointInPolygonXZ(area.points, x, z)) best.Offer(area.level);
            continue;
        }
        for (std::size_t i = 0; i + 1 < area.points.size(); ++i) {
            const glm::vec3& a = area.points[i];
            const glm::vec3& b = area.points[i + 1];
            const SegmentDistanceXZ s = DistanceToSegmentXZ(x, z, a, b);
            if (s.distance < area.halfWidth) best.Offer(PathHeight(a, b, s.t));
        }
    }
    for (const Entity& e : entities) {
        if (!e.water || e.water->kind != kWaterOcean || !e.visible) continue;
        const float half = 0.5f * e.water->oceanSize;
        // An ocean covers an open square of oceanSize around its position, at the height of
        // position.y. Only oceans check visibility here.
        if (std::fabs(x - e.position.x) < half && std::fabs(z - e.position.z) < half) best.Offer(e.position.y);
    }
    return {best.value, best.found};
}

std::vector<glm::vec3> WaterWorldPoints(const Entity& entity)
{
    std::vector<glm::vec3> points;
    if (!entity.water) return points;
    points.reserve(entity.water->points.size());
    // Only the position is added, with no rotation or scale.
    for (const glm::vec3& p : entity.water->points) points.push_back(p + entity.position);
    return points;
}

} // namespace qel
