// Post-processing of the 3D view: the scene is drawn into an off-screen
// high-dynamic-range target, then bloomed, exposed, tone mapped and
// vignetted into the framebuffer that was bound before. Owns the post
// program and every off-screen target.
#pragma once

#include <glad/gl.h>

namespace qel {

// The post-processing's look, as a level's settings hold it.
struct PostFXLook
{
    float exposure = 1.0f;
    bool bloom = true;
    float bloomStrength = 0.6f;   // 0 or less switches the bloom passes off
    float bloomThreshold = 1.0f;  // used as at least 0.01
    float vignette = 0.15f;
};

// The settings of one Begin: the look, then the quality's samples.
struct PostFXSettings : PostFXLook
{
    int samples = 4;  // wanted multisample count; negative means none
};

class PostFX
{
public:
    static constexpr int kMaxBloomLevels = 5;

    static void Init();
    static void Shutdown();

    // Redirects drawing into the off-screen target; false when
    // post-processing cannot run this frame (nothing was redirected), also
    // while a Begin is already open.
    static bool Begin(const PostFXSettings& settings);
    // Composites into the framebuffer bound at Begin; nothing without an
    // open Begin.
    static void End();

    // Test seam: a target build for which `fails` returns true counts as
    // incomplete, so the fall-backs can be reached on drivers that never
    // refuse a target. Null restores normal building.
    using TargetFailure = bool (*)(int samples, GLenum format);
    static void SetTargetFailureForTesting(TargetFailure fails);
};

} // namespace qel
