// The camera a game is drawn from: at the player's eye in first person,
// behind him in third (pulled in rather than through a solid box), or where
// a script holds it or moves it to for a cut-scene; its field of view and a
// shake that fades out. The player's look (yaw, pitch, eye) stays the play
// runtime's: the view only follows it.
#pragma once

#include "gameplay/SolidBoxes.h"
#include "render/Camera.h"

#include <glm/vec3.hpp>

#include <functional>
#include <vector>

namespace qel {

// ---- Types ----------------------------------------------------------------

enum class CameraMode {
    First,
    Third,
};

// The field of view scripts may set, and that of a new play (degrees).
constexpr float kMinFieldOfView = 20.0f;
constexpr float kMaxFieldOfView = 120.0f;
constexpr float kPlayFieldOfView = 70.0f;

// Where a view stands and what it looks at.
struct CameraPose
{
    glm::vec3 position{0.0f};
    glm::vec3 target{0.0f, 0.0f, -1.0f};
};

// The eased fraction of a move's time in [0, 1].
using CameraEasing = std::function<double(double)>;

class PlayCamera
{
public:
    // A new play: first person, kPlayFieldOfView, the view free, no shake.
    void Reset();

    CameraMode Mode() const { return m_Mode; }
    void SetMode(CameraMode mode) { m_Mode = mode; }
    float FieldOfView() const { return m_FieldOfView; }
    // Clamped to [kMinFieldOfView, kMaxFieldOfView].
    void SetFieldOfView(float degrees);

    // Takes the view to the pose at once, until Release.
    void Hold(const CameraPose& pose);
    // Takes the view from where it is now to the pose over `seconds` of
    // frames, eased, and holds it there until Release.
    void MoveTo(const CameraPose& pose, float seconds, CameraEasing easing);
    // Gives the view back to the player.
    void Release();
    // A script holds the view (or moves it): the mouse turns nothing.
    bool Held() const { return m_Held; }
    // The view stands away from the eye, so the player's body is drawn.
    bool ShowsPlayer() const { return m_Held || m_Mode == CameraMode::Third; }

    // Shakes the view by up to `strength` metres, fading out over `seconds`;
    // a new shake replaces the one in hand.
    void Shake(float strength, float seconds);

    // A frame's time for the move and the shake.
    void Advance(float dt);
    // The view for the player's look (its position is the eye) standing
    // on feet among the solids; `shakeOn` is the player's setting.
    void Place(const Camera& look, const std::vector<SolidSighting>& solids, bool shakeOn);

    // The camera the frame is drawn from.
    const Camera& View() const { return m_View; }

private:
    Camera m_View;
    CameraMode m_Mode = CameraMode::First;
    float m_FieldOfView = kPlayFieldOfView;

    bool m_Held = false;
    CameraPose m_From;
    CameraPose m_To;
    float m_MoveSeconds = 0.0f;
    float m_MoveElapsed = 0.0f;
    CameraEasing m_Easing;

    float m_ShakeStrength = 0.0f;
    float m_ShakeSeconds = 0.0f;
    float m_ShakeElapsed = 0.0f;

    // The pose of a held view at this point of its move.
    CameraPose HeldPose() const;
    // The shake's offset now: none once it has faded.
    glm::vec3 ShakeOffset() const;
};

// ---- Public functions -----------------------------------------------------

// How far the third-person view may stand behind the eye along -forward
// before a box in between pulls it in: the distance, at most `wanted`.
float ThirdPersonReach(const glm::vec3& eye, const glm::vec3& back, float wanted,
                       const std::vector<SolidSighting>& solids);

}  // namespace qel
