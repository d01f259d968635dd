// The clip an entity plays at play time: which one, how far in, how fast,
// whether it loops, and the clip it crossfades from. Advanced each Play
// frame; the draw pass asks it for the skeleton's pose. Not saved.
#pragma once

#include "world/SkeletonPose.h"
#include "world/Skin.h"

#include <string>

namespace qel {

// ---- Types -------------------------------------------------------------------

struct AnimationOptions
{
    bool loop = true;
    float speed = 1.0f;  // clip seconds per play second
    float blend = 0.0f;  // seconds of crossfade from the clip playing
};

// One clip's place: its name (empty for none), time and how it runs.
struct ClipCursor
{
    std::string clip;
    float time = 0.0f;
    float length = 0.0f;
    bool loop = true;
};

struct AnimationPlayer
{
    ClipCursor current;
    float speed = 1.0f;
    ClipCursor from;        // what the crossfade leaves; no clip when none
    float blend = 0.0f;     // the crossfade's length in seconds
    float blended = 0.0f;   // how far it has gone
    bool ended = false;     // a clip that does not loop reached its end

    bool Playing() const { return !current.clip.empty(); }
};

// ---- Public functions ----------------------------------------------------------

// The clip of that name, or null.
const Clip* FindClip(const ModelSkin& skin, const std::string& name);

// Starts clip from its beginning; with a blend the clip playing (if any)
// fades out over that many seconds.
void PlayAnimation(AnimationPlayer& player, const Clip& clip, const AnimationOptions& options);
// Back to the rest pose.
void StopAnimation(AnimationPlayer& player);

// dt play seconds on: true on the frame a clip that does not loop reaches
// its end (it then holds its last pose).
bool AdvanceAnimation(AnimationPlayer& player, float dt);

// The skeleton's pose now; the rest pose when nothing plays (or the clip
// is not the skin's).
SkeletonPose AnimationPose(const ModelSkin& skin, const AnimationPlayer& player);

} // namespace qel
