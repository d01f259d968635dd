// The solid boxes' grid: keeping it in step with the entity list, walking a
// ray through its cells, and the overlap look-up of the touches.
#include "gameplay/SolidIndex.h"

#include "gameplay/SolidBoxes.h"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel {

namespace {

// Metres along each side of a cell: about one object, so a cell holds few.
constexpr float kCellSize = 4.0f;
// A box spanning more cells than this lies in the large list instead.
constexpr int kMaxCellsPerBox = 64;
// Boxes reaching beyond this many metres from the origin are large too, so
// cell numbers stay small and a ray's walk stays short.
constexpr float kGridReach = 1.0e6f;

bool IsFinite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Whether the entity's box comes out finite: the corners' min and max
// would pass over a NaN.
bool IsFinitePlacement(const Entity& e, const Bounds& box)
{
    return IsFinite(e.position) && IsFinite(e.rotation) && IsFinite(e.scale) && IsFinite(box.min) && IsFinite(box.max);
}

std::uint64_t CellKey(int x, int y, int z)
{
    constexpr std::uint64_t kMask = (1u << 21) - 1u;
    return ((static_cast<std::uint64_t>(x) & kMask) << 42) | ((static_cast<std::uint64_t>(y) & kMask) << 21) |
           (static_cast<std::uint64_t>(z) & kMask);
}

int CellOf(float v)
{
    return static_cast<int>(std::floor(v / kCellSize));
}

} // namespace

// ---- Keeping in step ---------------------------------------------------------------

void SolidIndex::Sync(const World& world, const std::set<std::uint32_t>& excluded)
{
    if (!m_Stamp.Matches(world.entities)) Realign(world);
    for (std::size_t i = 0; i < m_Slots.size(); ++i) {
        const Entity& e = world.entities[i];
        Refresh(m_Slots[i], e, !excluded.empty() && excluded.count(e.id) != 0);
    }
}

void SolidIndex::SyncSome(const World& world, const std::vector<std::uint32_t>& ids, bool animated,
                          const std::set<std::uint32_t>& excluded)
{
    const std::size_t known = m_Slots.size();
    const auto refresh = [&](std::size_t at) {
        const Entity& e = world.entities[at];
        Refresh(m_Slots[at], e, !excluded.empty() && excluded.count(e.id) != 0);
    };
    if (!m_Stamp.taken || world.entities.size() < known) {
        Sync(world, excluded);
        return;
    }
    AddSlots(world, known);
    for (std::size_t at = known; at < m_Slots.size(); ++at) refresh(at);
    // False when the list changed behind the index's back.
    const auto refreshId = [&](std::uint32_t id) {
        const auto at = m_SlotOf.find(id);
        if (at == m_SlotOf.end()) return true;
        if (world.entities[at->second].id != id) return false;
        refresh(at->second);
        return true;
    };
    const bool inStep = std::all_of(ids.begin(), ids.end(), refreshId) &&
                        std::all_of(excluded.begin(), excluded.end(), refreshId);
    if (!inStep) {
        m_Stamp = {};
        Sync(world, excluded);
        return;
    }
    if (animated)
        for (const std::size_t at : m_Animated) refresh(at);
    m_Stamp.Take(world.entities);
}

void SolidIndex::Clear()
{
    m_Slots.clear();
    m_SlotOf.clear();
    m_Animated.clear();
    m_Stamp = {};
    m_Entries.clear();
    m_Cells.clear();
    m_Large.clear();
    m_GridBounds = {glm::vec3(0.0f), glm::vec3(-1.0f)};
    m_Changed.clear();
}

void SolidIndex::Realign(const World& world)
{
    std::unordered_map<std::uint32_t, Slot> old;
    old.reserve(m_Slots.size());
    for (const Slot& slot : m_Slots) old.emplace(slot.id, slot);
    m_Slots.clear();
    m_SlotOf.clear();
    m_Animated.clear();
    AddSlots(world, 0);
    for (Slot& slot : m_Slots) {
        const auto kept = old.find(slot.id);
        if (kept == old.end()) continue;
        slot = kept->second;
        old.erase(kept);
    }
    // The boxes of entities that left the list leave the grid.
    for (const auto& gone : old)
        if (gone.second.solid) {
            Remove(gone.first);
            m_Changed.push_back(gone.first);
        }
    m_Stamp.Take(world.entities);
}

void SolidIndex::AddSlots(const World& world, std::size_t first)
{
    m_Slots.reserve(world.entities.size());
    for (std::size_t at = first; at < world.entities.size(); ++at) {
        const Entity& e = world.entities[at];
        Slot fresh;
        fresh.id = e.id;
        m_Slots.push_back(fresh);
        m_SlotOf[e.id] = at;
        if (e.behaviour) m_Animated.push_back(at);
    }
}

void SolidIndex::Refresh(Slot& slot, const Entity& e, bool excluded)
{
    const bool solid = !excluded && IsSolid(e);
    // Rays and touches meet the drawn shape (BoxKind).
    const BoxPose pose = solid ? PoseOf(e, BoxKind::kDrawn) : BoxPose{};
    if (solid) {
        if (slot.solid && SamePose(slot.pose, pose)) return;
    } else if (!slot.solid) {
        return;
    }
    if (slot.solid) Remove(slot.id);
    slot.solid = false;
    if (solid) {
        slot.pose = pose;
        const Bounds box = TransformedBounds(e.ModelMatrix(), pose.localMin, pose.localMax);
        // A box a script made unusable is nowhere: nothing meets it.
        if (IsFinitePlacement(e, box)) {
            slot.solid = true;
            Insert({e.id, !e.script.empty(), box});
        }
    }
    m_Changed.push_back(slot.id);
}

void SolidIndex::Insert(const Entry& entry)
{
    m_Entries[entry.id] = entry;
    const CellRange range = CellsOf(entry.box);
    if (!range.gridded) {
        m_Large.push_back(entry);
        return;
    }
    for (int x = range.lo.x; x <= range.hi.x; ++x)
        for (int y = range.lo.y; y <= range.hi.y; ++y)
            for (int z = range.lo.z; z <= range.hi.z; ++z) m_Cells[CellKey(x, y, z)].push_back(entry);
    if (m_GridBounds.min.x > m_GridBounds.max.x) {
        m_GridBounds = entry.box;
    } else {
        m_GridBounds.min = glm::min(m_GridBounds.min, entry.box.min);
        m_GridBounds.max = glm::max(m_GridBounds.max, entry.box.max);
    }
}

void SolidIndex::Remove(std::uint32_t id)
{
    const auto found = m_Entries.find(id);
    if (found == m_Entries.end()) return;
    const auto drop = [id](std::vector<Entry>& list) {
        const auto at = std::find_if(list.begin(), list.end(), [id](const Entry& e) { return e.id == id; });
        if (at == list.end()) return;
        *at = list.back();
        list.pop_back();
    };
    const CellRange range = CellsOf(found->second.box);
    if (!range.gridded) {
        drop(m_Large);
    } else {
        for (int x = range.lo.x; x <= range.hi.x; ++x)
            for (int y = range.lo.y; y <= range.hi.y; ++y)
                for (int z = range.lo.z; z <= range.hi.z; ++z) {
                    const auto cell = m_Cells.find(CellKey(x, y, z));
                    if (cell == m_Cells.end()) continue;
                    drop(cell->second);
                    if (cell->second.empty()) m_Cells.erase(cell);
                }
    }
    m_Entries.erase(found);
}

SolidIndex::CellRange SolidIndex::CellsOf(const Bounds& box)
{
    CellRange range;
    for (int i = 0; i < 3; ++i)
        if (box.min[i] < -kGridReach || box.max[i] > kGridReach) return range;
    range.lo = {CellOf(box.min.x), CellOf(box.min.y), CellOf(box.min.z)};
    range.hi = {CellOf(box.max.x), CellOf(box.max.y), CellOf(box.max.z)};
    const glm::ivec3 span = range.hi - range.lo + glm::ivec3(1);
    range.gridded = span.x * span.y * span.z <= kMaxCellsPerBox;
    return range;
}

const SolidIndex::Entry* SolidIndex::Find(std::uint32_t id) const
{
    const auto found = m_Entries.find(id);
    return found != m_Entries.end() ? &found->second : nullptr;
}

void SolidIndex::DropChanged()
{
    m_Changed.clear();
}

std::vector<std::uint32_t> SolidIndex::TakeChanged()
{
    std::vector<std::uint32_t> changed = std::move(m_Changed);
    m_Changed.clear();
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
}

// ---- Questions ---------------------------------------------------------------------

void SolidIndex::Overlapping(const Bounds& box, std::uint32_t skipId, std::vector<const Entry*>& out) const
{
    out.clear();
    const auto offer = [&](const Entry& entry) {
        if (entry.id != skipId && BoxesOverlap(box, entry.box)) out.push_back(&entry);
    };
    const CellRange range = CellsOf(box);
    if (!range.gridded) {
        // A big mover is rare: it looks at every box once.
        for (const auto& entry : m_Entries) offer(entry.second);
        return;
    }
    for (const Entry& entry : m_Large) offer(entry);
    for (int x = range.lo.x; x <= range.hi.x; ++x)
        for (int y = range.lo.y; y <= range.hi.y; ++y)
            for (int z = range.lo.z; z <= range.hi.z; ++z) {
                const auto cell = m_Cells.find(CellKey(x, y, z));
                if (cell == m_Cells.end()) continue;
                // Two boxes that share several cells meet once: in the cell
                // of their overlap's low corner, which both of them hold.
                const glm::ivec3 here(x, y, z);
                for (const Entry& entry : cell->second) {
                    if (entry.id == skipId || !BoxesOverlap(box, entry.box)) continue;
                    const glm::vec3 low = glm::max(box.min, entry.box.min);
                    if (glm::ivec3(CellOf(low.x), CellOf(low.y), CellOf(low.z)) == here) out.push_back(&entry);
                }
            }
}

RayHit SolidIndex::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance) const
{
    RayHit best;
    float nearest = maxDistance;
    const auto offer = [&](const Entry& entry) {
        float d = 0.0f;
        // Equal distances go to the lower id, so every walk gives one answer.
        if (!RayEntersBox(origin, direction, nearest, entry.box, d)) return;
        if (best.hit && (d > nearest || (d == nearest && entry.id > best.id))) return;
        best = {true, entry.id, origin + direction * d, d};
        nearest = d;
    };
    for (const Entry& entry : m_Large) offer(entry);

    // The part of the ray inside the gridded boxes' union.
    float t0 = 0.0f;
    float t1 = maxDistance;
    if (m_GridBounds.min.x > m_GridBounds.max.x || !ClipRayToBox(origin, direction, m_GridBounds, t0, t1))
        return best;
    // A walk longer than the list of boxes costs more than looking at each.
    const float cellsToWalk = 3.0f * (t1 - t0) / kCellSize + 1.0f;
    if (cellsToWalk > static_cast<float>(m_Entries.size())) {
        for (const auto& entry : m_Entries) offer(entry.second);
        return best;
    }

    // Cell by cell along the ray (Amanatides and Woo), stopping once the
    // nearest hit lies before the next cell.
    const glm::vec3 start = origin + direction * t0;
    glm::ivec3 cell{CellOf(start.x), CellOf(start.y), CellOf(start.z)};
    glm::ivec3 step(0);
    glm::vec3 next(std::numeric_limits<float>::infinity());
    glm::vec3 delta(std::numeric_limits<float>::infinity());
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(direction[i]) < kParallelDirection) continue;
        step[i] = direction[i] > 0.0f ? 1 : -1;
        const float boundary = static_cast<float>(cell[i] + (step[i] > 0 ? 1 : 0)) * kCellSize;
        next[i] = t0 + (boundary - start[i]) / direction[i];
        delta[i] = kCellSize / std::fabs(direction[i]);
    }
    const glm::ivec3 last{CellOf(m_GridBounds.max.x), CellOf(m_GridBounds.max.y), CellOf(m_GridBounds.max.z)};
    const glm::ivec3 first{CellOf(m_GridBounds.min.x), CellOf(m_GridBounds.min.y), CellOf(m_GridBounds.min.z)};
    for (;;) {
        const auto found = m_Cells.find(CellKey(cell.x, cell.y, cell.z));
        if (found != m_Cells.end())
            for (const Entry& entry : found->second) offer(entry);
        const int axis = next.x < next.y ? (next.x < next.z ? 0 : 2) : (next.y < next.z ? 1 : 2);
        const float leave = next[axis];
        if ((best.hit && nearest <= leave) || leave > t1) break;
        cell[axis] += step[axis];
        if (cell[axis] < first[axis] || cell[axis] > last[axis]) break;
        next[axis] += delta[axis];
    }
    return best;
}

} // namespace qel
