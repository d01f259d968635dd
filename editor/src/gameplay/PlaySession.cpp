// The play session: the player's looks at the solids, the solid index kept
// in step for the scripts, and the touches followed from it.
#include "gameplay/PlaySession.h"

#include "world/World.h"

#include <utility>

namespace qel {

namespace {

// Objects noted between two looks at most; past this one look over the
// whole list is as cheap.
constexpr std::size_t kMaxReached = 4096;

} // namespace

// ---- Solids ---------------------------------------------------------------------

void PlaySession::BeginLooks(const World& world)
{
    m_Seen.clear();
    std::vector<SolidMove> none;
    LookForPlayer(world, none);
}

const std::vector<SolidSighting>& PlaySession::LookForPlayer(const World& world, std::vector<SolidMove>& moves)
{
    std::swap(m_SeenBefore, m_Seen);
    LookAtSolids(world, m_SeenBefore, m_Seen, moves);
    return m_Seen;
}

const SolidIndex& PlaySession::Solids(const World& world)
{
    if (m_LookAll || !m_Used)
        m_Solids.Sync(world, Excluded());
    else
        m_Solids.SyncSome(world, m_Reached, m_AnimatedMoved, Excluded());
    Looked();
    return m_Solids;
}

void PlaySession::Looked()
{
    m_LookAll = false;
    m_AnimatedMoved = false;
    m_Used = true;
    m_Reached.clear();
    if (!m_TouchesOn) m_Solids.DropChanged();
}

void PlaySession::NoteReached(std::uint32_t id)
{
    if (!m_Used || m_LookAll) return;
    if (m_Reached.size() < kMaxReached)
        m_Reached.push_back(id);
    else
        m_LookAll = true;
}

void PlaySession::ForgetSolids()
{
    m_Solids.Clear();
    m_Touches.Clear();
    m_Reached.clear();
    m_LookAll = true;
    m_AnimatedMoved = true;
    m_Used = false;
    m_TouchesOn = false;
}

const std::set<std::uint32_t>& PlaySession::Excluded() const
{
    static const std::set<std::uint32_t> kNone;
    return m_Excluded != nullptr ? *m_Excluded : kNone;
}

// ---- Touches ----------------------------------------------------------------------

void PlaySession::TouchChanges(const World& world, bool wanted, std::vector<TouchChange>& out)
{
    if (wanted != m_TouchesOn) {
        m_TouchesOn = wanted;
        m_Touches.Clear();
        // Looked at afresh every box counts as new, so pairs that already
        // overlap begin to touch.
        if (wanted) m_Solids.Clear();
    }
    if (!wanted) return;
    Solids(world);
    m_Touches.Update(m_Solids, out);
}

} // namespace qel
