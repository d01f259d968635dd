// "Vodire Ruzev": round state, the game step, the playfield and the HUD.
#include "DodgeScene.h"

#include "app/AppMenus.h"
#include "app/Application.h"
#include "core/Input.h"
#include "render/Renderer2D.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qel::showcase {

namespace {

// Half the visible height, 9 world units for kZoom 18, so y runs from -9 at the bottom edge to +9
// at the top before camera shake.
constexpr float kHalfHeight = DodgeScene::kZoom / 2.0f;
constexpr int kRockTextureSize = 64;
constexpr int kStarCount = 160;
// Step's clamp keeps the player's centre this far inside each side wall.
constexpr float kPlayerMargin = 0.6f;  // the ball's radius plus a little
// Target horizontal speed in units per second; Step eases playerVelX towards plus or minus this
// value rather than setting it.
constexpr float kPlayerSpeed = 13.0f;
constexpr float kOrbCatchDistance = 0.9f;
constexpr float kOrbPoints = 50.0f;
constexpr float kPointsPerSecond = 10.0f;
// Seconds after a hit during which no meteor can hit; OnRender also blinks the ball through this
// time.
constexpr float kInvulnerableTime = 1.5f;
// Seconds of camera shake a hit starts; Step shrinks it by dt each frame.
constexpr float kShakeTime = 0.5f;

const glm::vec4 kWhite{1.0f};
const glm::vec4 kHitBurstColor{1.0f, 0.55f, 0.25f, 1.0f};
const glm::vec4 kDeathBurstColor{0.4f, 0.9f, 1.0f, 1.0f};
const glm::vec4 kOrbBurstColor{1.0f, 0.85f, 0.3f, 1.0f};
const ImVec4 kLivesColor{0.5f, 0.9f, 1.0f, 1.0f};
const ImVec4 kTitleColor{1.0f, 0.8f, 0.35f, 1.0f};
const ImVec4 kPromptColor{0.6f, 0.95f, 1.0f, 1.0f};

// Fixed, auto-sized, click-through windows for the score block and the centred message; only the
// score block adds NoBackground.
constexpr ImGuiWindowFlags kHudFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNav;

// Caps a colour channel at 255 before narrowing, so a bright pixel saturates instead of wrapping.
std::uint8_t Channel(float v) { return static_cast<std::uint8_t>(std::min(v, 255.0f)); }

// 64 x 64 brownish fbm with darker crater rims.
std::unique_ptr<Texture> MakeRockTexture()
{
    // Four bytes per pixel, row after row, filled in order by the running index i.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kRockTextureSize) * kRockTextureSize * 4);
    std::size_t i = 0;
    for (int row = 0; row < kRockTextureSize; ++row) {
        for (int col = 0; col < kRockTextureSize; ++col) {
            const float fx = static_cast<float>(col);
            const float fy = static_cast<float>(row);
            const float fbm = Fbm(fx * 0.09f, fy * 0.09f, 4, 3);
            const float crater = ValueNoise(fx * 0.15f + 5.0f, fy * 0.15f, 9);
            // t maps the crater noise onto the rim band: 0 at 0.62, 1 at 0.70.
            const float t = (crater - 0.62f) / 0.08f;
            // A smoothstep darkening: 1 below the band, 0.65 above it, and 1 - 0.35 * smoothstep
            // in between; crater 0.66 gives t = 0.5 and a factor of 0.825.
            const float factor = t < 0.0f ? 1.0f : (t > 1.0f ? 0.65f : 1.0f - 0.35f * t * t * (3.0f - 2.0f * t));
            // The fbm value is scaled and lifted before the crater factor; the channels below then
            // tint it with red above green above blue.
            const float v = (fbm * 0.6f + 0.45f) * factor;
            pixels[i++] = Channel(170.0f * v);
            pixels[i++] = Channel(120.0f * v);
            pixels[i++] = Channel(95.0f * v);
            pixels[i++] = 255;
        }
    }
    return std::make_unique<Texture>(kRockTextureSize, kRockTextureSize, pixels.data(),
                                     TextureOptions{false, true, true});
}

template <typename T, typename Pred>
void RemoveIf(std::vector<T>& items, Pred pred)
{
    items.erase(std::remove_if(items.begin(), items.end(), pred), items.end());
}

} // namespace

// ---- Scene -------------------------------------------------------------------

const char* LivesText(int lives)
{
    // Three or more lives show three marks; zero or a negative count shows "-".
    if (lives >= 3) return "O O O";
    if (lives == 2) return "O O";
    if (lives == 1) return "O";
    return "-";
}

// The zoom is the visible height, which Step and OnRender also use to size the playfield.
DodgeScene::DodgeScene() { camera.zoom = kZoom; }

const char* DodgeScene::GetName() const { return "Vodire Ruzev"; }

const char* DodgeScene::GetDescription() const
{
    return "2D arcade. Meteors rain down faster and faster - dodge them, grab gold orbs and chase a high score.";
}

const char* DodgeScene::GetHowToPlayText() const
{
    return "A / D or Left / Right arrows - move\nSpace - start / play again\nGold orbs = +50 points. You have 3 lives.";
}

std::uint32_t DodgeScene::GetAccentColor() const { return 0xE8833A; }

void DodgeScene::OnEnter()
{
    // The rock texture doubles as the built-once flag, so textures and stars are made on the first
    // entry only and the star layout stays the same on later entries.
    if (!rockTexture) {
        BuildTextures();
        BuildStars();
    }
    // Every entry starts a fresh round on the title screen; best survives because ResetRound
    // leaves it alone.
    ResetRound();
    state = DodgeState::Title;
}

void DodgeScene::OnRestart()
{
    // A restart skips the title and plays at once.
    ResetRound();
    state = DodgeState::Playing;
}

void DodgeScene::BuildTextures()
{
    rockTexture = MakeRockTexture();
    backgroundTexture = Texture::Checkerboard(64, 2, glm::vec4(0.06f, 0.07f, 0.12f, 1.0f),
                                              glm::vec4(0.075f, 0.085f, 0.14f, 1.0f), TextureOptions{true, true, false});
}

void DodgeScene::BuildStars()
{
    stars.clear();
    for (int i = 0; i < kStarCount; ++i) {
        Star s;
        // Stars cover 40 x 20 units, more than a 16:9 view of 32 x 18, so wider windows still show
        // stars near the sides.
        s.position.x = rng.Range(-20.0f, 20.0f);
        s.position.y = rng.Range(-10.0f, 10.0f);
        s.size = rng.Range(0.03f, 0.09f);
        s.phase = rng.Range(0.0f, 6.28f);
        stars.push_back(s);
    }
}

void DodgeScene::ResetRound()
{
    playerPos = glm::vec2(0.0f, -7.0f);
    playerVelX = 0.0f;
    lives = 3;
    invulnerable = 0.0f;
    score = 0.0f;
    elapsed = 0.0f;
    meteorTimer = 0.0f;
    // The first orb waits 2 s; the first meteor comes on the first playing step because its timer
    // is 0.
    orbTimer = 2.0f;
    meteors.clear();
    orbs.clear();
    particles.clear();
}

void DodgeScene::SpawnBurst(const glm::vec2& position, const glm::vec4& color, int count, float speed)
{
    for (int i = 0; i < count; ++i) {
        // A random direction and 20% to 100% of speed per particle, so a burst fills a disc rather
        // than a ring.
        const float angle = rng.Range(0.0f, 6.2831f);
        const float s = rng.Range(0.2f, 1.0f) * speed;
        Particle p;
        // life counts down in Step; maxLife keeps the start value so OnRender can fade by life /
        // maxLife.
        p.life = p.maxLife = rng.Range(0.4f, 1.0f);
        p.size = rng.Range(0.06f, 0.18f);
        p.position = position;
        p.velocity = glm::vec2(std::cos(angle), std::sin(angle)) * s;
        p.color = color;
        particles.push_back(p);
    }
}

// Without an application the game step still runs on a 16:9 field.
float DodgeScene::Aspect() const { return app ? app->window->GetAspectRatio() : 16.0f / 9.0f; }

void DodgeScene::OnUpdate(float dt)
{
    DodgeInput input;
    // start reads the press edge while left and right read held state, so holding Space does not
    // restart again and again.
    input.start = Input::KeyPressed(GLFW_KEY_SPACE) || Input::KeyPressed(GLFW_KEY_ENTER);
    input.left = Input::KeyDown(GLFW_KEY_A) || Input::KeyDown(GLFW_KEY_LEFT);
    input.right = Input::KeyDown(GLFW_KEY_D) || Input::KeyDown(GLFW_KEY_RIGHT);
    Step(dt, input, Aspect());
}

void DodgeScene::Step(float dt, const DodgeInput& input, float aspect)
{
    const float hh = kHalfHeight;
    // Half the playfield width from the aspect; for 16:9, hw = 16 / 9 * 18 / 2 = 16.
    const float hw = aspect * kZoom / 2.0f;

    // Space on the title or game-over screen starts a new round in the same step that reads it.
    if (state != DodgeState::Playing && input.start) {
        ResetRound();
        state = DodgeState::Playing;
    }
    if (state == DodgeState::Playing) {
        // Holding both keys cancels to dir 0.
        const float dir = (input.left ? -1.0f : 0.0f) + (input.right ? 1.0f : 0.0f);
        // Exponential easing towards the target speed: at 60 fps the gap closes by 12 / 60 = 20% a
        // frame; the min keeps a long frame from overshooting, and a dt of 1/12 s or more jumps
        // straight to the target.
        playerVelX += (kPlayerSpeed * dir - playerVelX) * std::min(12.0f * dt, 1.0f);
        elapsed += dt;
        // For 16:9 the player's centre stays within -15.4..15.4.
        playerPos.x = std::max(kPlayerMargin - hw, std::min(playerPos.x + playerVelX * dt, hw - kPlayerMargin));
        score += kPointsPerSecond * dt;
        invulnerable = std::max(invulnerable - dt, 0.0f);

        meteorTimer -= dt;
        // The spawn interval shrinks with play time: 0.65 s at the start, 0.41 s after 20 s, and
        // the 0.12 s floor from about 44 s on.
        if (meteorTimer <= 0.0f) {
            meteorTimer = std::max(0.65f - 0.012f * elapsed, 0.12f);
            Meteor m;
            m.size = rng.Range(0.6f, 1.8f);
            // Fall speed grows too: 5..8 units per second plus 0.08 per second played, 4.8 more
            // after 60 s. Being at least 5, it is never zero, which OnRender's normalize needs.
            m.velocity.y = -(rng.Range(5.0f, 8.0f) + 0.08f * elapsed);
            m.position.x = rng.Range(-hw, hw);
            m.velocity.x = rng.Range(-1.5f, 1.5f);
            m.rotation = rng.Range(0.0f, 6.28f);
            m.spin = rng.Range(-3.0f, 3.0f);
            // Meteors appear 2 units above the top edge and orbs 1 unit above, so they slide into
            // view.
            m.position.y = hh + 2.0f;
            meteors.push_back(m);
        }

        orbTimer -= dt;
        if (orbTimer <= 0.0f) {
            orbTimer = rng.Range(1.8f, 3.2f);
            Orb o;
            // Orbs keep 1 unit from each side wall so their sway stays mostly on screen.
            o.position.x = rng.Range(1.0f - hw, hw - 1.0f);
            o.fallSpeed = -rng.Range(3.0f, 4.5f);
            o.phase = rng.Range(0.0f, 6.28f);
            o.position.y = hh + 1.0f;
            orbs.push_back(o);
        }
    }

    // Meteors, orbs and particles keep moving on the title and game-over screens; only hits,
    // catches and scoring wait for Playing.
    for (Meteor& m : meteors) {
        m.position += m.velocity * dt;
        m.rotation += m.spin * dt;
        // Once a hit sets invulnerable, the rest of this step's meteors are skipped too, so one
        // step costs at most one life.
        if (state != DodgeState::Playing || invulnerable > 0.0f) continue;
        // Circle test: meteor radius size * 0.42 plus 0.45 for the ball, from 0.70 to 1.21 units
        // for sizes 0.6..1.8.
        if (glm::length(m.position - playerPos) >= m.size * 0.42f + 0.45f) continue;
        lives -= 1;
        invulnerable = kInvulnerableTime;
        shake = kShakeTime;
        SpawnBurst(m.position, kHitBurstColor, 40, 9.0f);
        // Sending the meteor far below the bottom lets the RemoveIf below drop it in this step.
        m.position.y = -100.0f;
        if (lives < 1) {
            // best takes the score at the moment of the last hit.
            best = std::max(score, best);
            state = DodgeState::GameOver;
            SpawnBurst(playerPos, kDeathBurstColor, 80, 12.0f);
        }
    }
    // Meteors are dropped 3 units below the bottom edge and orbs 2 below, leaving room for their
    // glow to leave the screen.
    RemoveIf(meteors, [hh](const Meteor& m) { return m.position.y < -3.0f - hh; });

    for (Orb& o : orbs) {
        // The sway follows elapsed, which only advances while Playing, so on other screens orbs
        // fall without swaying.
        o.position.x += std::sin(elapsed * 3.0f + o.phase) * dt * 1.5f;
        o.position.y += o.fallSpeed * dt;
        if (state != DodgeState::Playing || glm::length(o.position - playerPos) >= kOrbCatchDistance) continue;
        score += kOrbPoints;
        SpawnBurst(o.position, kOrbBurstColor, 25, 6.0f);
        o.position.y = -100.0f;
    }
    RemoveIf(orbs, [hh](const Orb& o) { return o.position.y < -2.0f - hh; });

    for (Particle& p : particles) {
        p.position += p.velocity * dt;
        // Drag of 2.5 per second: at 60 fps the velocity keeps about 0.958 a frame, and a frame of
        // 0.4 s or more stops it.
        p.velocity *= 1.0f - std::min(2.5f * dt, 1.0f);
        p.life -= dt;
    }
    RemoveIf(particles, [](const Particle& p) { return p.life <= 0.0f; });

    // Amplitude falls with the square of the remaining time: for shake 0.5 and a 60 fps frame, t =
    // 0.483 and a = 0.28 units; a is 0 once the shake has run out.
    const float t = shake - dt;
    const float a = t > 0.0f ? t * t * 1.2f : 0.0f;
    shake = t > 0.0f ? t : 0.0f;
    const float shakeX = rng.Range(-a, a);
    const float shakeY = rng.Range(-a, a);
    // The shake moves the camera itself, so the playfield and background jitter together.
    camera.position = glm::vec2(shakeX, shakeY);
}

void DodgeScene::OnRender()
{
    const float aspect = Aspect();
    const float hh = kHalfHeight;
    const float hw = aspect * kZoom / 2.0f;
    const float t = app ? app->time : 0.0f;

    Renderer2D::BeginScene(camera.ViewProjection(aspect));
    // The background reaches 2 units past each edge, more than the largest shake offset of 1.2 *
    // 0.5 * 0.5 = 0.3.
    const glm::vec2 backgroundSize(2.0f * hw + 4.0f, 2.0f * hh + 4.0f);
    Renderer2D::DrawQuad(glm::vec2(0.0f), backgroundSize, backgroundTexture.get(), kWhite, backgroundSize.x / 2.0f);

    for (const Star& s : stars) {
        // Star alpha swings between 0.4 and 1.0.
        const float alpha = (std::sin(s.phase + 2.0f * t) * 0.5f + 0.5f) * 0.6f + 0.4f;
        Renderer2D::DrawCircle(s.position, s.size, glm::vec4(0.8f, 0.85f, 1.0f, alpha));
    }
    for (const Orb& o : orbs) {
        const float pulse = std::sin(o.phase + 8.0f * t) * 0.15f + 1.0f;
        Renderer2D::DrawGlow(o.position, pulse * 1.3f, glm::vec4(1.0f, 0.75f, 0.2f, 0.6f));
        Renderer2D::DrawCircle(o.position, pulse * 0.35f, glm::vec4(1.0f, 0.88f, 0.4f, 1.0f));
    }
    for (const Meteor& m : meteors) {
        const glm::vec2 d = glm::normalize(m.velocity);
        // Four glows trail the rock at 0.35 to 1.4 times size, shrinking from 0.63 to 0.27 of size
        // and fading from alpha 0.41 to 0.14.
        for (int i = 1; i <= 4; ++i) {
            const float fi = static_cast<float>(i);
            Renderer2D::DrawGlow(m.position - d * (fi * 0.35f * m.size), m.size * (0.75f - 0.12f * fi),
                                 glm::vec4(1.0f, 0.45f, 0.15f, 0.5f - 0.09f * fi));
        }
        Renderer2D::DrawCircle(m.position, m.size * 0.5f, m.rotation, rockTexture.get(), kWhite);
    }
    // The ball is hidden in the first half of each 0.2 s slice of the invulnerable time, about 7
    // blinks over 1.5 s.
    const bool blinkedOut = invulnerable > 0.0f && std::fmod(invulnerable, 0.2f) < 0.1f;
    // On game over the ball is not drawn, leaving the death burst in its place.
    if (state != DodgeState::GameOver && !blinkedOut) {
        Renderer2D::DrawGlow(playerPos, 1.6f, glm::vec4(0.3f, 0.8f, 1.0f, 0.45f));
        Renderer2D::DrawCircle(playerPos, 0.5f, glm::vec4(0.55f, 0.92f, 1.0f, 1.0f));
        Renderer2D::DrawCircle(playerPos + glm::vec2(-0.12f, 0.12f), 0.16f, glm::vec4(1.0f, 1.0f, 1.0f, 0.8f));
    }
    for (const Particle& p : particles) {
        glm::vec4 c = p.color;
        // Particles fade linearly to nothing over their life.
        c.a *= p.life / p.maxLife;
        Renderer2D::DrawCircle(p.position, p.size, c);
    }
    Renderer2D::EndScene();
}

void DodgeScene::OnUI()
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + 16.0f, vp->WorkPos.y + 12.0f), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    // The score block is drawn in every state; the message window only on the title and game-over
    // screens.
    if (const ScopedWindow hud("##dodgehud", kHudFlags | ImGuiWindowFlags_NoBackground); hud) {
        ImGui::PushFont(app->fonts[2]);
        ImGui::Text("SCORE %d", static_cast<int>(score));
        ImGui::PopFont();
        ImGui::PushFont(app->fonts[1]);
        ImGui::TextColored(kLivesColor, "LIVES  %s", LivesText(lives));
        ImGui::PopFont();
        ImGui::TextDisabled("BEST %d", static_cast<int>(best));
    }
    if (state == DodgeState::Playing) return;

    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.42f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowBgAlpha(0.6f);
    const ScopedWindow message("##dodgemsg", kHudFlags);
    if (!message) return;
    // One window serves both screens; over picks the heading, the score line and the prompt verb.
    const bool over = state == DodgeState::GameOver;
    ImGui::PushFont(app->fonts[3]);
    ImGui::TextColored(kTitleColor, "%s", over ? "GAME OVER" : "VODIRE RUZEV");
    ImGui::PopFont();
    ImGui::PushFont(app->fonts[1]);
    if (over) ImGui::Text("Score: %d     Best: %d", static_cast<int>(score), static_cast<int>(best));
    ImGui::Text("A / D or arrows to move. Grab the gold orbs!");
    ImGui::TextColored(kPromptColor, "Press SPACE to %s", over ? "play again" : "start");
    ImGui::PopFont();
}

} // namespace qel::showcase
