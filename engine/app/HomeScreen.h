// The home screen shown while no scene is current: the animated dusk meadow
// and the page of scene cards over it. The pure geometry lives here; the
// Application's DrawHome* members that draw it live in HomeScreen.cpp.
#pragma once

#include <glm/glm.hpp>

namespace qel {

// The background's camera shows this many world units from bottom to top.
inline constexpr float kHomeViewHeight = 18.0f;

// Blades across a view of the given aspect ratio (448 at 16:9).
int GrassBladeCount(float aspect);

struct GrassBlade
{
    glm::vec2 centre;
    glm::vec2 size;
    float rotation;  // radians
    glm::vec4 color;
};

// Blade j of `count` across a view of half width `halfWidth` at time t.
GrassBlade ComputeGrassBlade(int j, int count, float halfWidth, float time);

inline constexpr int kFireflyCount = 70;

struct Firefly
{
    glm::vec2 position;
    float pulse;  // brightness, 0 to 0.9
};

Firefly ComputeFirefly(int n, float halfWidth, float time);

// Where the scene cards go, in pixels.
struct HomeCardLayout
{
    float contentWidth;
    float left;  // x of the content's left edge
    float gap;
    int columns;
    float cardWidth;
    float cardHeight;
};

// Cards for `sceneCount` scenes in a work area `viewWidth` pixels wide, at
// `unit` pixels per layout unit. Widths stay at least one pixel however
// narrow the view.
HomeCardLayout ComputeHomeCardLayout(float viewWidth, float unit, int sceneCount);

} // namespace qel
