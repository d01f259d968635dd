// The level-wide settings of a World: sky and light, post-processing, game
// rules and the level scripts.
#pragma once

#include "services/PostFX.h"

#include <glm/vec3.hpp>

#include <string>

namespace qel {

// The post-processing (exposure to vignette, with their defaults) is the
// renderer's PostFXLook.
struct WorldSettings : PostFXLook
{
    glm::vec3 skyColor{0.36f, 0.58f, 0.92f};
    glm::vec3 horizonColor{0.8f, 0.86f, 0.92f};
    glm::vec3 groundColor{0.32f, 0.3f, 0.24f};
    float ambient = 0.55f;
    float fogDensity = 0.006f;
    std::string goalText = "Collect all the gems!";
    std::string winText = "You found them all!";
    float walkSpeed = 5.0f;
    float jumpHeight = 1.3f;
    bool autoWin = true;
    std::string gameModeScript;
    std::string gameInstanceScript;
};

} // namespace qel
