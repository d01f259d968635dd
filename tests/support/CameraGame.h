// A game for the camera calls, played alike by the exported game and the web
// page: flat ground, the player starting at the origin looking along -Z, a
// glowing red box off to his right, a blue wall just behind him, and a probe
// that runs the case's calls as it starts and prints the look direction and
// the camera every frame.
#pragma once

#include "TestSupport.h"

#include <glm/vec3.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {

// Where the player's eye is once he stands, and where the red box and the
// wall's near face are.
inline constexpr glm::vec3 kCameraGameEye{0.0f, 1.65f, 0.0f};
inline constexpr glm::vec3 kCameraGameRedBox{30.0f, 1.0f, 0.0f};
inline constexpr float kCameraGameWallZ = 1.995f;

// Writes the probe (with startCode run in its Start) under project and
// returns the level's scene text.
std::string WriteCameraGame(const std::filesystem::path& project, const std::string& startCode);

// One probe line: the frame, the look direction and the camera.
struct CameraLine
{
    int frame = 0;
    glm::vec3 look{0.0f};
    glm::vec3 camera{0.0f};
};

// The probe's lines found in the text, in order.
std::vector<CameraLine> CameraLines(const std::string& text);

// The pictures' size; the player's capsule in third person stands at the
// middle of the row kCameraCapsuleRow.
inline constexpr int kCameraShotWidth = 480;
inline constexpr int kCameraShotHeight = 270;
inline constexpr int kCameraCapsuleRow = kCameraShotHeight * 3 / 4;

// Colours of the picture: the red box, the wall and the player's capsule.
bool IsRedBox(int r, int g, int b);
bool IsWall(int r, int g, int b);
bool IsCapsule(int r, int g, int b);

// Pixels of a colour in the square of side 2 * half about (x, y).
int CountAround(const Image& image, int x, int y, int half, bool (*colour)(int, int, int));

}  // namespace qel::test
