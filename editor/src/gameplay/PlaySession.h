// One play's state that the player and the script host share: the solid
// objects' boxes as the player's looks see them, with the motion between
// two looks, and the index of the same objects' drawn boxes (BoxKind) that
// the scripts' rays and touches ask (looked at again only where objects may
// have moved since),
// the pairs of solid objects that touch, the clocks of Qel.Time, the timers
// and Qel.LevelTime, and the game's saved data. The play runtime owns one;
// a script host playing without a player owns its own.
#pragma once

#include "gameplay/SavedData.h"
#include "gameplay/SolidBoxes.h"
#include "gameplay/SolidIndex.h"
#include "gameplay/Touches.h"

#include <cstdint>
#include <set>
#include <vector>

namespace qel {

struct World;

// ---- Types ----------------------------------------------------------------

// The clocks of a play's scripts.
struct PlayClock
{
    // Seconds since the scripts started (Qel.Time). The clocks are doubles,
    // so a time a script keeps reads back as the sum of the frames.
    double time = 0.0;
    // Game time, that timers and tweens wait on: advances only while the
    // game is not over.
    double gameTime = 0.0;
    // Seconds since the level began, counted as Qel.Time counts.
    double levelTime = 0.0;
};

class PlaySession
{
public:
    // ---- Solids ----
    // A new play or level: the player's looks start afresh; this first
    // look sees no motion.
    void BeginLooks(const World& world);
    // The player's look: every solid object's box in entity list order,
    // those queued for destruction and those a script made unusable among
    // them, and moves := the solids whose pose changed since its last look.
    const std::vector<SolidSighting>& LookForPlayer(const World& world, std::vector<SolidMove>& moves);
    // The scripts' look: the boxes as they stand now, looked at again only
    // where objects may have moved: those scripts reached, those spawned,
    // and once a frame those with a behaviour; after a removal everything.
    const SolidIndex& Solids(const World& world);
    // A script reached id through a handle: its box may change.
    void NoteReached(std::uint32_t id);
    // The play runtime has spun and bobbed the objects with a behaviour.
    void NoteAnimated() { m_AnimatedMoved = true; }
    // Objects left the entity list.
    void NoteRemoved() { m_LookAll = true; }
    // Starts the solid objects afresh: a new level, or the end of a play.
    // The player's next look still finds the motion since its last.
    void ForgetSolids();
    // The objects queued for destruction, solid for nobody (null: none);
    // the script host's, set while it plays.
    void SetExcluded(const std::set<std::uint32_t>* ids) { m_Excluded = ids; }

    // ---- Touches ----
    // While wanted (a script class has OnTouch or OnTouchEnd): appends to
    // out the pairs that began or stopped touching since the last call.
    // Pairs that already touch when they begin to be wanted begin then.
    void TouchChanges(const World& world, bool wanted, std::vector<TouchChange>& out);
    const Touches& TouchingPairs() const { return m_Touches; }

    PlayClock clock;
    // The game's saved data (Qel.SaveData): its place is the scene's to
    // set before the scripts start; read at its first use in a play,
    // written at the end of a frame that changed it and when scripts stop.
    SavedData savedData;

private:
    const std::set<std::uint32_t>& Excluded() const;
    // After any look: without touches nobody asks which boxes changed.
    void Looked();

    // The player's last two looks, reused so a frame allocates nothing for
    // its boxes.
    std::vector<SolidSighting> m_Seen;
    std::vector<SolidSighting> m_SeenBefore;
    SolidIndex m_Solids;
    Touches m_Touches;
    const std::set<std::uint32_t>* m_Excluded = nullptr;
    // Objects scripts reached since the index last looked; whether it must
    // look over everything (objects were removed, or too many reached); and
    // whether the play runtime has spun and bobbed objects since.
    std::vector<std::uint32_t> m_Reached;
    bool m_LookAll = true;
    bool m_AnimatedMoved = true;
    // Whether the index has looked since it started afresh; touches follow
    // only while wanted.
    bool m_Used = false;
    bool m_TouchesOn = false;
};

} // namespace qel
