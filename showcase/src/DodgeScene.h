// "Vodire Ruzev": the 2D dodge game. The player's ball slides along the
// bottom, meteors fall ever faster, gold orbs give points; three hits end
// the round. The game step takes its input as a record so it runs without
// a window.
#pragma once

#include "ShowcaseRandom.h"
#include "app/Scene.h"
#include "render/Camera.h"
#include "render/Texture.h"

#include <glm/glm.hpp>

#include <memory>
#include <vector>

namespace qel::showcase {

// ---- Types -------------------------------------------------------------------

enum class DodgeState
{
    Title = 0,
    Playing = 1,
    GameOver = 2,
};

struct Meteor
{
    glm::vec2 position{0.0f};
    glm::vec2 velocity{0.0f};
    float size = 0.0f;  // drawn with radius size / 2
    float rotation = 0.0f;
    float spin = 0.0f;
};

struct Orb
{
    glm::vec2 position{0.0f};
    float fallSpeed = 0.0f;  // negative: downwards
    float phase = 0.0f;
};

struct Particle
{
    glm::vec2 position{0.0f};
    glm::vec2 velocity{0.0f};
    float life = 0.0f;
    float maxLife = 0.0f;
    float size = 0.0f;
    glm::vec4 color{1.0f};
};

struct Star
{
    glm::vec2 position{0.0f};
    float size = 0.0f;
    float phase = 0.0f;
};

// One frame of the keys the game reads.
struct DodgeInput
{
    bool start = false;  // Space or Enter went down
    bool left = false;   // A or Left held
    bool right = false;  // D or Right held
};

// ---- Scene -------------------------------------------------------------------

class DodgeScene : public Scene
{
public:
    static constexpr float kZoom = 18.0f;  // visible height in world units

    DodgeScene();

    const char* GetName() const override;
    const char* GetDescription() const override;
    const char* GetHowToPlayText() const override;
    std::uint32_t GetAccentColor() const override;
    void OnEnter() override;
    void OnRestart() override;
    void OnUpdate(float dt) override;
    void OnRender() override;
    void OnUI() override;

    // The game step for a playfield of the given width / height.
    void Step(float dt, const DodgeInput& input, float aspect);
    void ResetRound();
    void SpawnBurst(const glm::vec2& position, const glm::vec4& color, int count, float speed);
    // The 160 background stars (first OnEnter).
    void BuildStars();

    Camera2D camera;
    Pcg32 rng{2024};
    std::unique_ptr<Texture> rockTexture;
    std::unique_ptr<Texture> backgroundTexture;
    DodgeState state = DodgeState::Title;
    glm::vec2 playerPos{0.0f, -7.0f};
    float playerVelX = 0.0f;
    int lives = 3;
    float invulnerable = 0.0f;
    float score = 0.0f;
    float best = 0.0f;
    float elapsed = 0.0f;
    float meteorTimer = 0.0f;
    float orbTimer = 2.0f;
    float shake = 0.0f;
    std::vector<Meteor> meteors;
    std::vector<Orb> orbs;
    std::vector<Particle> particles;
    std::vector<Star> stars;

private:
    void BuildTextures();
    float Aspect() const;
};

// The lives line of the HUD: "O O O", "O O", "O" or "-".
const char* LivesText(int lives);

} // namespace qel::showcase
