// Post-processing: off-screen targets with their fall-backs, the bloom
// chain and the final composite.
#include "services/PostFX.h"

#include "core/Log.h"
#include "render/GlObject.h"
#include "render/Shader.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <memory>

namespace qel {

namespace {

constexpr float kBloomThresholdFloor = 0.01f;
// A bloom level with a side of this or less ends the chain.
constexpr int kBloomStopSide = 8;
// Halving a side of this or less gives 1.
constexpr int kBloomCollapseSide = 3;
// Depth-stencil format of both the multisampled and the single-sample depth attachments.
constexpr GLenum kDepthStencilFormat = GL_DEPTH24_STENCIL8;

// Values of the u_Mode uniform, which selects the kind of pass the post shader runs.
enum PostMode { kBrightPass = 0, kDownsample = 1, kUpsample = 2, kComposite = 3 };
// Texture units: the scene or a bloom pass's source goes on 0, and the bloom result is read from 1
// during the composite.
constexpr int kSourceUnit = 0;
constexpr int kBloomUnit = 1;

// All post-processing state, created by Init. The shader and the empty vertex array are built in
// member initialisers, so a GL context must be current when Init runs; the full-screen triangle is
// drawn with only this VAO bound and no vertex data.
struct PostFXData
{
    std::unique_ptr<Shader> shader = Shader::Load("shaders/post.vert", "shaders/post.frag");
    GlVertexArray emptyVao = GlVertexArray::Create();
    int width = 0;
    int height = 0;
    int samples = -1;  // -1 forces the first build
    // The format the last CreateTargets used; Begin's log reads it to report HDR or 8-bit buffers.
    GLenum colorFormat = GL_RGBA16F;
    // Set once every fall-back has failed; from then on each Begin returns false until Shutdown
    // and Init create fresh state.
    bool disabled = false;
    GlFramebuffer msaaFbo;
    GlRenderbuffer msaaColorRbo;
    GlRenderbuffer msaaDepthRbo;
    GlFramebuffer sceneFbo;
    GlTexture sceneTexture;
    GlRenderbuffer sceneDepthRbo;
    // The bloom chain: level 0 is half the scene and each next level half again; only the first
    // bloomLevels entries hold objects.
    GlFramebuffer bloomFbo[PostFX::kMaxBloomLevels];
    GlTexture bloomTexture[PostFX::kMaxBloomLevels];
    int bloomWidth[PostFX::kMaxBloomLevels] = {};
    int bloomHeight[PostFX::kMaxBloomLevels] = {};
    int bloomLevels = 0;
    // The framebuffer and viewport bound when Begin ran; End restores them, and every target build
    // rebinds the framebuffer.
    GLint savedFbo = 0;
    GLint savedViewport[4] = {0, 0, 0, 0};
    PostFXSettings settings;
    bool open = false;  // a Begin succeeded and its End has not run yet
};

// Null outside Init and Shutdown; every entry point that reads it checks it first.
PostFXData* s_Data = nullptr;
// Test hook: when set, it can mark a samples and format pair as failed after the targets are
// built, which drives the fall-backs.
PostFX::TargetFailure s_TargetFailure = nullptr;

// Width and height go back to 0, and since Begin never accepts a viewport narrower than 1, the
// next Begin rebuilds.
void ReleaseTargets()
{
    PostFXData& d = *s_Data;
    d.msaaFbo.Reset();
    d.msaaColorRbo.Reset();
    d.msaaDepthRbo.Reset();
    d.sceneFbo.Reset();
    d.sceneTexture.Reset();
    d.sceneDepthRbo.Reset();
    for (int i = 0; i < PostFX::kMaxBloomLevels; ++i) {
        d.bloomFbo[i].Reset();
        d.bloomTexture[i].Reset();
        d.bloomWidth[i] = 0;
        d.bloomHeight[i] = 0;
    }
    d.bloomLevels = 0;
    d.width = 0;
    d.height = 0;
}

// Left bound to GL_TEXTURE_2D.
GlTexture CreateColorTexture(int width, int height, GLenum format)
{
    GlTexture texture = GlTexture::Create();
    glBindTexture(GL_TEXTURE_2D, texture.Get());
    // Half-float storage takes GL_HALF_FLOAT data and every other format unsigned bytes; no pixels
    // are uploaded, so the type only has to be valid.
    const GLenum type = format == GL_RGBA16F ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_RGBA, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// Binds fbo and attaches a fresh colour texture; true when it is complete.
bool AttachColorTexture(GlFramebuffer& fbo, GlTexture& texture, int width, int height, GLenum format)
{
    fbo = GlFramebuffer::Create();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.Get());
    texture = CreateColorTexture(width, height, format);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Get(), 0);
    // The status is read for the framebuffer bound above, which stays bound for the caller, as
    // does the new texture.
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Attaches to whatever framebuffer is bound, so the caller binds the target first; a sample count
// of 0 gives ordinary single-sample storage.
GlRenderbuffer CreateRenderbuffer(int samples, GLenum format, int width, int height, GLenum attachment)
{
    GlRenderbuffer rbo = GlRenderbuffer::Create();
    glBindRenderbuffer(GL_RENDERBUFFER, rbo.Get());
    if (samples > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, rbo.Get());
    return rbo;
}

// Example: 1080 halves to 540; 7 halves to 3, which is at most 3 and becomes 1; 9 halves to 4 and
// stays 4. A halved side is therefore 1 or at least 4.
int HalveBloomSide(int side)
{
    const int half = side / 2;
    return half <= kBloomCollapseSide ? 1 : half;
}

// Builds the scene target and the bloom chain in one format, starting from a release of the old
// ones. It returns true only when the scene target is complete and the last bloom level built is
// complete too.
bool CreateTargets(int width, int height, int samples, GLenum format)
{
    PostFXData& d = *s_Data;
    ReleaseTargets();
    d.colorFormat = format;
    d.width = width;
    d.height = height;
    d.samples = samples;

    // The single-sample scene texture is always built: with MSAA it is where End resolves to, and
    // without MSAA the scene draws straight into it.
    bool complete = AttachColorTexture(d.sceneFbo, d.sceneTexture, width, height, format);
    if (samples > 0) {
        d.msaaFbo = GlFramebuffer::Create();
        glBindFramebuffer(GL_FRAMEBUFFER, d.msaaFbo.Get());
        d.msaaColorRbo = CreateRenderbuffer(samples, format, width, height, GL_COLOR_ATTACHMENT0);
        d.msaaDepthRbo = CreateRenderbuffer(samples, kDepthStencilFormat, width, height, GL_DEPTH_STENCIL_ATTACHMENT);
        complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    } else {
        // Without MSAA the depth-stencil goes onto sceneFbo, which is still bound, so the status
        // is checked again with depth attached and replaces the earlier result.
        d.sceneDepthRbo = CreateRenderbuffer(0, kDepthStencilFormat, width, height, GL_DEPTH_STENCIL_ATTACHMENT);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (s_TargetFailure && s_TargetFailure(samples, format)) complete = false;

    bool result = false;
    if (complete) {
        int w = width;
        int h = height;
        // Example: 1920x1080 gives 960x540, 480x270, 240x135, 120x67, 60x33, 30x16 and 15x8, and
        // the 8 ends the chain after seven levels if kMaxBloomLevels allows that many. A level
        // that fails still counts, but the result is then false and BuildTargets moves to its next
        // fall-back.
        for (int i = 0; i < PostFX::kMaxBloomLevels; ++i) {
            w = HalveBloomSide(w);
            h = HalveBloomSide(h);
            d.bloomWidth[i] = w;
            d.bloomHeight[i] = h;
            result = AttachColorTexture(d.bloomFbo[i], d.bloomTexture[i], w, h, format);
            d.bloomLevels += 1;
            if (!result || w <= kBloomStopSide || h <= kBloomStopSide) break;
        }
    }

    // Whether or not the build succeeded, texture and renderbuffer are left unbound and the
    // caller's framebuffer is bound again.
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(d.savedFbo));
    return result;
}

// Multisampled half-float first, then single-sample half-float, then 8-bit.
bool BuildTargets(int width, int height, int samples)
{
    if (CreateTargets(width, height, samples, GL_RGBA16F)) return true;
    // The single-sample retry is skipped when no multisampling was asked for, because the first
    // call already tried exactly that.
    if (samples > 0 && CreateTargets(width, height, 0, GL_RGBA16F)) return true;
    // Each attempt releases the objects of the one before; this last try's result is the answer.
    return CreateTargets(width, height, 0, GL_RGBA8);
}

// One full-screen triangle from source into target.
void DrawPass(GLuint targetFbo, int width, int height, GLuint source, int sourceWidth, int sourceHeight)
{
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    glViewport(0, 0, width, height);
    glBindTexture(GL_TEXTURE_2D, source);
    // u_Texel is the size of one texel of the source, not of the target, so the shader steps in
    // the source's resolution.
    s_Data->shader->SetVec2("u_Texel", glm::vec2(1.0f / static_cast<float>(sourceWidth),
                                                 1.0f / static_cast<float>(sourceHeight)));
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Expects the post shader bound and unit 0 active, as End sets them. The bright pass fills level 0
// from the scene, each downsample fills a level from the larger one, and the upsamples walk back
// adding each level into the next larger one, so level 0 ends up holding the sum the composite
// reads.
void RunBloom()
{
    PostFXData& d = *s_Data;
    Shader& shader = *d.shader;
    shader.SetFloat("u_Threshold", std::max(kBloomThresholdFloor, d.settings.bloomThreshold));
    shader.SetInt("u_Mode", kBrightPass);
    DrawPass(d.bloomFbo[0].Get(), d.bloomWidth[0], d.bloomHeight[0], d.sceneTexture.Get(), d.width, d.height);

    shader.SetInt("u_Mode", kDownsample);
    for (int i = 1; i < d.bloomLevels; ++i)
        DrawPass(d.bloomFbo[i].Get(), d.bloomWidth[i], d.bloomHeight[i], d.bloomTexture[i - 1].Get(),
                 d.bloomWidth[i - 1], d.bloomHeight[i - 1]);

    // Each level receives the blurred smaller level on top of its own content.
    glEnable(GL_BLEND);
    // Additive one-plus-one blending, so each upsampled level adds to what the downsample left in
    // the target.
    glBlendFunc(GL_ONE, GL_ONE);
    shader.SetInt("u_Mode", kUpsample);
    for (int i = d.bloomLevels - 1; i >= 1; --i)
        DrawPass(d.bloomFbo[i - 1].Get(), d.bloomWidth[i - 1], d.bloomHeight[i - 1], d.bloomTexture[i].Get(),
                 d.bloomWidth[i], d.bloomHeight[i]);
    // Turned off again because the composite in End draws without blending.
    glDisable(GL_BLEND);
}

} // namespace

// A second Init keeps the existing state; a current GL context is needed because PostFXData builds
// its shader and vertex array.
void PostFX::Init()
{
    if (s_Data) return;
    s_Data = new PostFXData();
}

void PostFX::Shutdown()
{
    // After Shutdown, Begin and End do nothing until Init runs again.
    if (!s_Data) return;
    ReleaseTargets();
    delete s_Data;
    s_Data = nullptr;
}

// Takes effect at the next target build, which happens only when the size or the sample count
// changes.
void PostFX::SetTargetFailureForTesting(TargetFailure fails) { s_TargetFailure = fails; }

bool PostFX::Begin(const PostFXSettings& settings)
{
    // Returns false when there is no state, the shader program failed to load, post effects are
    // disabled, or an earlier Begin has not been ended.
    if (!s_Data || s_Data->shader->Program() == 0 || s_Data->disabled || s_Data->open) return false;
    PostFXData& d = *s_Data;
    d.settings = settings;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &d.savedFbo);
    glGetIntegerv(GL_VIEWPORT, d.savedViewport);
    const int w = d.savedViewport[2];
    const int h = d.savedViewport[3];
    // A zero-sized viewport, such as a minimised window, skips post effects for this frame without
    // disabling them.
    if (w <= 0 || h <= 0) return false;

    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Example: 8 requested with GL_MAX_SAMPLES at 4 gives 4; a negative setting gives 0.
    const int samples = std::min(std::max(settings.samples, 0), static_cast<int>(maxSamples));

    // Targets are rebuilt only when the viewport size or the clamped sample count changes; other
    // settings cost no rebuild.
    if (w != d.width || h != d.height || samples != d.samples) {
        if (!BuildTargets(w, h, samples)) {
            LogWarn("PostFX: off-screen buffers not supported, post effects disabled");
            ReleaseTargets();
            // Permanent: every later Begin returns false at once, so a failing build is not
            // attempted each frame.
            d.disabled = true;
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(d.savedFbo));
            return false;
        }
        // The requested count, so a fall-back is not retried every frame.
        d.samples = samples;
        LogInfo("PostFX: {}x{} {} buffers", w, h, d.colorFormat == GL_RGBA16F ? "HDR" : "8-bit");
    }

    // With MSAA the scene is drawn multisampled and resolved in End; otherwise it goes straight
    // into the scene texture.
    glBindFramebuffer(GL_FRAMEBUFFER, d.msaaFbo ? d.msaaFbo.Get() : d.sceneFbo.Get());
    glViewport(0, 0, w, h);
    // The clear obeys the write masks, which the previous frame may have left off.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Marks the pass open: a second Begin is refused until End runs, and End without Begin does
    // nothing.
    d.open = true;
    return true;
}

void PostFX::End()
{
    if (!s_Data || !s_Data->open) return;
    PostFXData& d = *s_Data;
    d.open = false;

    // Resolves the multisampled colour into sceneTexture, which both bloom and the composite read;
    // depth is not carried over.
    if (d.msaaFbo) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, d.msaaFbo.Get());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.sceneFbo.Get());
        glBlitFramebuffer(0, 0, d.width, d.height, 0, 0, d.width, d.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    // Full-screen passes must not be depth-tested, culled or blended, and must not write depth
    // into the target.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glBindVertexArray(d.emptyVao.Get());
    Shader& shader = *d.shader;
    shader.Bind();
    shader.SetInt("u_Source", kSourceUnit);
    shader.SetInt("u_Bloom", kBloomUnit);
    glActiveTexture(GL_TEXTURE0 + kSourceUnit);

    // Bloom runs only when it is enabled, its strength is positive and at least one level was
    // built; otherwise the composite gets a strength of 0.
    const bool bloom = d.settings.bloom && d.settings.bloomStrength > 0.0f && d.bloomLevels > 0;
    if (bloom) RunBloom();

    // The composite goes to the framebuffer and viewport saved in Begin.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(d.savedFbo));
    glViewport(d.savedViewport[0], d.savedViewport[1], d.savedViewport[2], d.savedViewport[3]);
    shader.SetInt("u_Mode", kComposite);
    shader.SetFloat("u_Exposure", d.settings.exposure);
    shader.SetFloat("u_BloomStrength", bloom ? d.settings.bloomStrength : 0.0f);
    shader.SetFloat("u_Vignette", d.settings.vignette);
    glBindTexture(GL_TEXTURE_2D, d.sceneTexture.Get());
    glActiveTexture(GL_TEXTURE0 + kBloomUnit);
    // When no levels exist, the scene texture fills the bloom unit so the sampler still has a
    // texture; the strength set above is 0 in that case.
    glBindTexture(GL_TEXTURE_2D, d.bloomLevels >= 1 ? d.bloomTexture[0].Get() : d.sceneTexture.Get());
    glActiveTexture(GL_TEXTURE0 + kSourceUnit);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // Unbinds both units, then restores the depth test, culling and depth writes that End turned
    // off; blending stays off.
    glActiveTexture(GL_TEXTURE0 + kBloomUnit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0 + kSourceUnit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

} // namespace qel
