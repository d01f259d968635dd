// "Divavu Dodiv": tens of thousands of bouncing, spinning sprites drawn
// through the batched 2D renderer, with a panel to change their number.
#pragma once

#include "ShowcaseRandom.h"
#include "app/Scene.h"
#include "render/Camera.h"
#include "render/Texture.h"

#include <glm/glm.hpp>

#include <memory>
#include <vector>

namespace qel::showcase {

struct StormSprite
{
    glm::vec2 position{0.0f};
    glm::vec2 velocity{0.0f};
    float size = 0.0f;  // square edge or disc diameter
    float rotation = 0.0f;
    float spin = 0.0f;
    glm::vec4 color{1.0f};
    int textureIndex = 0;  // 0..2
    bool disc = false;     // a plain disc instead of a textured square
};

class StressScene : public Scene
{
public:
    static constexpr float kZoom = 18.0f;
    static constexpr int kMinSprites = 100;
    static constexpr int kMaxSprites = 200000;

    StressScene();

    const char* GetName() const override;
    const char* GetDescription() const override;
    const char* GetHowToPlayText() const override;
    std::uint32_t GetAccentColor() const override;
    void OnEnter() override;
    void OnUpdate(float dt) override;
    void OnRender() override;
    void OnUI() override;

    // Clamps spriteCount to its range, then cuts or fills the sprite list to
    // it; new sprites go at the end.
    void Respawn();
    // The motion step for a playfield of the given width / height.
    void Step(float dt, float aspect);

    Camera2D camera;
    Pcg32 rng{99};
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<StormSprite> sprites;
    int spriteCount = 20000;

private:
    float Aspect() const;
};

} // namespace qel::showcase
