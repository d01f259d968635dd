// The timers and tweens of a played level's scripts: the queue of Qel.After
// and Qel.Every calls and the MoveTo, RotateTo and ScaleTo changes spread
// over time, on the play session's game clock (PlayClock), which stands
// still while the game is over (the pause menu stops whole frames); with
// the Lua functions that make them and Qel.LevelTime.
// Each timer and tween belongs to the script whose call made it and ends
// with it: paused by an error, destroyed, or left behind by a level change
// (only the Game Instance's timers carry over); Stop ends them all.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct lua_State;

namespace qel {

// ---- Types --------------------------------------------------------------

enum class Easing
{
    Linear,
    In,
    Out,
    InOut,
};

enum class TweenKind
{
    Move,
    Rotate,
    Scale,
};

class ScriptTimers
{
public:
    // A timer taken out of the queue for this frame's pass.
    struct Due
    {
        std::uint64_t serial = 0;
        double due = 0.0;
        std::uint32_t owner = 0;
        bool repeats = false;
    };
    struct Tween
    {
        std::uint32_t owner = 0;
        glm::vec3 from{0.0f};
        glm::vec3 to{0.0f};
        double start = 0.0;
        double seconds = 0.0;
        Easing easing = Easing::Linear;
    };
    // One tween of each kind per object: a new one replaces the old.
    using TweenKey = std::pair<std::uint32_t, TweenKind>;

    // Forgets every timer and tween.
    void Clear();
    // The serial the next Add gives, for storing its callback first.
    std::uint64_t NextSerial() const;
    // A timer of owner due `seconds` of game time after now; every `seconds`
    // after that when it repeats. Returns its serial, never given again.
    std::uint64_t Add(std::uint32_t owner, double seconds, bool repeats, double now);
    bool IsLive(std::uint64_t serial) const;
    void Remove(std::uint64_t serial);
    // Removes the timers whose owner matches and returns their serials.
    std::vector<std::uint64_t> RemoveOwners(const std::function<bool(std::uint32_t)>& match);
    bool Idle() const { return m_Queue.empty() && tweens.empty(); }
    std::size_t LiveTimers() const { return m_LiveCount; }
    // Entries the queue holds: one per live timer not taken out for a pass.
    std::size_t QueuedEntries() const { return m_Queue.size(); }
    // Slots, live or free for reuse: never more than the most timers
    // alive at once.
    std::size_t Slots() const { return m_Slots.size(); }
    // The key of a timer's callback in the callbacks table: its slot's,
    // reused by the next timer there.
    static std::int64_t CallbackKey(std::uint64_t serial) { return static_cast<std::int64_t>(serial & kSlotMask) + 1; }
    // Appends the live timers due by the game time now, made before this
    // call, to out in firing order (due time, then age) and takes them out
    // of the queue.
    void TakeDue(double now, std::vector<Due>& out);
    // A timer the pass did not reach goes back as it was.
    void Requeue(const Due& timer);
    // A repeating timer after its call: due one interval later, or one
    // interval from now when a long frame left that behind already (it
    // fires at most once a frame and never catches up).
    void Rearm(const Due& timer, double now);

    // Registry table of the timers' callbacks by serial; -1 without a state.
    int callbacksRef = -1;
    std::map<TweenKey, Tween> tweens;

private:
    // A serial is the timer's age above its slot's number.
    static constexpr int kSlotBits = 24;
    static constexpr std::uint64_t kSlotMask = (std::uint64_t{1} << kSlotBits) - 1;
    static constexpr std::uint32_t kNotQueued = 0xFFFFFFFFu;

    struct Queued
    {
        double due;
        std::uint64_t age;
        std::uint32_t slot;
    };
    struct Slot
    {
        std::uint64_t age = 0;
        double interval = 0.0;
        std::uint32_t owner = 0;
        std::uint32_t queuedAt = kNotQueued;  // kNotQueued while taken out for a pass
        bool live = false;
        bool repeats = false;
    };
    static bool Before(const Queued& a, const Queued& b);
    std::uint64_t SerialOf(std::uint32_t slot) const { return m_Slots[slot].age << kSlotBits | slot; }
    // Puts a live timer in the queue, due at `due`.
    void Push(std::uint32_t slot, double due);
    // Takes the queue's entry at `at` out, and its slot's timer with it.
    void Unqueue(std::size_t at);
    void Place(std::size_t at, const Queued& entry);
    void SiftUp(std::size_t at);
    void SiftDown(std::size_t at);
    // Frees the slot of an ended timer for the next.
    void End(std::uint32_t slot);

    std::vector<Slot> m_Slots;
    std::vector<std::uint32_t> m_FreeSlots;
    std::size_t m_LiveCount = 0;
    // A min-heap on (due, age) whose entries know their place in it, so an
    // ended timer leaves it at once.
    std::vector<Queued> m_Queue;
    std::uint64_t m_NextAge = 1;
};

// ---- Public functions ---------------------------------------------------

// The eased fraction of u, which lies in [0, 1]: quadratic in, out, in-out.
double Ease(Easing easing, double u);
// False for a name other than "linear", "in", "out" and "inout".
bool EasingFromName(const std::string& name, Easing& easing);
// The easing named at arg, "linear" when left out; an unknown name is
// Lua's argument error.
Easing CheckEasing(lua_State* L, int arg);

// The timer handle's metatable and the callbacks table, on a new state.
void OpenScriptTimers(lua_State* L, ScriptTimers& timers);

// The Lua API: Qel.After, Qel.Every, Qel.LevelTime and the entity methods
// MoveTo, RotateTo and ScaleTo.
int F_After(lua_State* L);
int F_Every(lua_State* L);
int F_LevelTime(lua_State* L);
int E_MoveTo(lua_State* L);
int E_RotateTo(lua_State* L);
int E_ScaleTo(lua_State* L);

} // namespace qel
