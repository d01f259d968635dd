// Playing, advancing and posing an entity's clips.
#include "world/AnimationPlayer.h"

#include <algorithm>

namespace qel {

namespace {

// ---- Helpers -------------------------------------------------------------------

SkeletonPose CursorPose(const ModelSkin& skin, const ClipCursor& cursor)
{
    // A cursor naming no clip, or a clip the skin lacks (as after a model swap), poses at rest
    // rather than failing.
    const Clip* clip = FindClip(skin, cursor.clip);
    return clip ? SampleClip(skin, *clip, cursor.time, cursor.loop) : RestPose(skin);
}

} // namespace

// ---- Public functions ----------------------------------------------------------

const Clip* FindClip(const ModelSkin& skin, const std::string& name)
{
    // A linear search by name; with duplicate names the first clip in the skin's list wins.
    const auto found =
        std::find_if(skin.clips.begin(), skin.clips.end(), [&name](const Clip& clip) { return clip.name == name; });
    return found == skin.clips.end() ? nullptr : &*found;
}

void PlayAnimation(AnimationPlayer& player, const Clip& clip, const AnimationOptions& options)
{
    // A crossfade needs both a positive blend and a clip already playing; starting from nothing
    // snaps straight to the new clip.
    const bool fade = options.blend > 0.0f && player.Playing();
    // The old cursor is copied whole, so playing the same clip again crossfades from its own
    // earlier time.
    player.from = fade ? player.current : ClipCursor{};
    player.blend = fade ? options.blend : 0.0f;
    player.blended = 0.0f;
    player.current = ClipCursor{clip.name, 0.0f, clip.length, options.loop};
    player.speed = options.speed;
    player.ended = false;
}

void StopAnimation(AnimationPlayer& player) { player = AnimationPlayer{}; }

bool AdvanceAnimation(AnimationPlayer& player, float dt)
{
    if (!player.Playing()) return false;
    // The fading clip advances at one clip second per play second, ignoring speed, and is dropped
    // once blended reaches blend.
    if (!player.from.clip.empty()) {
        player.blended += dt;
        player.from.time += dt;
        if (player.blended >= player.blend) player.from = ClipCursor{};
    }
    // An ended clip holds its pose, but the crossfade above still finishes.
    if (player.ended) return false;
    ClipCursor& current = player.current;
    current.time += dt * player.speed;
    // A looping clip's time is never wrapped here; SampleClip gets the loop flag to place it.
    if (current.loop) return false;
    // A clip played backwards ends at its start.
    const bool atEnd = player.speed >= 0.0f ? current.time >= current.length : current.time <= 0.0f;
    if (!atEnd) return false;
    // Holds the exact last pose: a 2-second clip at time 2.1 is set back to 2, or a reversed one
    // at -0.05 to 0.
    current.time = std::clamp(current.time, 0.0f, current.length);
    player.ended = true;
    // Only this frame reports the end; later calls stop at the ended check.
    return true;
}

SkeletonPose AnimationPose(const ModelSkin& skin, const AnimationPlayer& player)
{
    const SkeletonPose pose = CursorPose(skin, player.current);
    // Testing blend before the division keeps a zero-length fade from dividing by zero.
    if (player.from.clip.empty() || !(player.blend > 0.0f)) return pose;
    // The weight is the fade's fraction done: 0.1 of a 0.25-second blend gives 0.4.
    return BlendPoses(CursorPose(skin, player.from), pose, player.blended / player.blend);
}

} // namespace qel
