// The play view: first or third person after the player's look, a held or
// moving view a script directs, the field of view and the shake.
#include "gameplay/PlayCamera.h"

#include "world/Geometry.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qel {

namespace {

// Third person: the view stands this far behind a point this far above the
// eye, and keeps this far off a box that pulls it in (metres).
constexpr float kThirdPersonDistance = 4.0f;
constexpr float kThirdPersonRise = 0.4f;
constexpr float kWallGap = 0.25f;
// The shake's three axes swing at unrelated rates (radians a second), so
// its path never repeats visibly.
constexpr glm::vec3 kShakeRates{41.0f, 53.0f, 37.0f};
constexpr glm::vec3 kShakePhases{0.0f, 1.3f, 2.6f};

}  // namespace

// ---- The view -------------------------------------------------------------

void PlayCamera::Reset()
{
    m_Mode = CameraMode::First;
    m_FieldOfView = kPlayFieldOfView;
    Release();
    m_ShakeStrength = 0.0f;
    m_ShakeSeconds = 0.0f;
    m_ShakeElapsed = 0.0f;
}

void PlayCamera::SetFieldOfView(float degrees)
{
    m_FieldOfView = std::clamp(degrees, kMinFieldOfView, kMaxFieldOfView);
    m_View.fov = m_FieldOfView;
}

void PlayCamera::Hold(const CameraPose& pose) { MoveTo(pose, 0.0f, nullptr); }

void PlayCamera::MoveTo(const CameraPose& pose, float seconds, CameraEasing easing)
{
    // From the view as it stands, looking as far ahead as the new target lies.
    const float ahead = glm::distance(pose.position, pose.target);
    m_From = m_Held ? HeldPose() : CameraPose{m_View.position, m_View.position + m_View.Forward() * ahead};
    m_To = pose;
    m_Held = true;
    m_MoveSeconds = std::max(seconds, 0.0f);
    m_MoveElapsed = 0.0f;
    m_Easing = std::move(easing);
    const CameraPose now = HeldPose();
    m_View.position = now.position;
    m_View.LookAt(now.target);
}

void PlayCamera::Release()
{
    m_Held = false;
    m_MoveSeconds = 0.0f;
    m_Easing = nullptr;
}

void PlayCamera::Shake(float strength, float seconds)
{
    m_ShakeStrength = std::max(strength, 0.0f);
    m_ShakeSeconds = std::max(seconds, 0.0f);
    m_ShakeElapsed = 0.0f;
}

void PlayCamera::Advance(float dt)
{
    if (m_Held && m_MoveElapsed < m_MoveSeconds) m_MoveElapsed += dt;
    if (m_ShakeElapsed < m_ShakeSeconds) m_ShakeElapsed += dt;
}

void PlayCamera::Place(const Camera& look, const std::vector<SolidSighting>& solids, bool shakeOn)
{
    m_View = look;
    m_View.fov = m_FieldOfView;
    if (m_Held) {
        const CameraPose pose = HeldPose();
        m_View.position = pose.position;
        m_View.LookAt(pose.target);
    } else if (m_Mode == CameraMode::Third) {
        const glm::vec3 pivot = look.position + glm::vec3(0.0f, kThirdPersonRise, 0.0f);
        const glm::vec3 back = -look.Forward();
        m_View.position = pivot + back * ThirdPersonReach(pivot, back, kThirdPersonDistance, solids);
    }
    if (shakeOn) m_View.position += ShakeOffset();
}

// ---- Helpers --------------------------------------------------------------

CameraPose PlayCamera::HeldPose() const
{
    if (m_MoveElapsed >= m_MoveSeconds) return m_To;
    const float u = static_cast<float>(m_Easing ? m_Easing(m_MoveElapsed / m_MoveSeconds) : 1.0);
    return {m_From.position + (m_To.position - m_From.position) * u, m_From.target + (m_To.target - m_From.target) * u};
}

glm::vec3 PlayCamera::ShakeOffset() const
{
    if (m_ShakeElapsed >= m_ShakeSeconds) return glm::vec3(0.0f);
    const float fade = 1.0f - m_ShakeElapsed / m_ShakeSeconds;
    const glm::vec3 angle = kShakeRates * m_ShakeElapsed + kShakePhases;
    return m_ShakeStrength * fade * glm::vec3(std::sin(angle.x), std::sin(angle.y), std::sin(angle.z));
}

float ThirdPersonReach(const glm::vec3& eye, const glm::vec3& back, float wanted,
                       const std::vector<SolidSighting>& solids)
{
    float reach = wanted;
    for (const SolidSighting& solid : solids) {
        float distance = 0.0f;
        if (RayEntersBox(eye, back, wanted, solid.box, distance)) reach = std::min(reach, distance - kWallGap);
    }
    // A box closer than the gap keeps the view at the pivot, never beyond the box.
    return std::max(reach, 0.0f);
}

}  // namespace qel
