// Solid boxes: looking at the solids, the motion between looks, pushing the
// feet out of a box, carrying them on one and shoving them ahead of one.
#include "gameplay/SolidBoxes.h"

#include "world/World.h"

#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qel {

namespace {

constexpr float kMinDirectionLength = 1e-4f;
// Feet this close inside a face still count as having been outside it when
// the box moved: a shove leaves them on the face, give or take rounding.
constexpr float kFaceSlack = 1e-3f;

// The sighting of id in previous, looked for from cursor on: the list
// keeps World order between looks, so it is nearly always at cursor.
const SolidSighting* Sighting(const std::vector<SolidSighting>& previous, std::size_t& cursor, std::uint32_t id)
{
    for (std::size_t i = cursor; i < previous.size(); ++i) {
        if (previous[i].id == id) {
            cursor = i + 1;
            return &previous[i];
        }
    }
    return nullptr;
}

} // namespace

bool IsSolid(const Entity& e)
{
    const bool collectible = e.behaviour && e.behaviour->collectible;
    return e.visible && e.mesh && e.mesh->solid && !e.collected && !collectible;
}

void LookAtSolids(const World& world, const std::vector<SolidSighting>& previous, std::vector<SolidSighting>& now,
                  std::vector<SolidMove>& moves)
{
    now.clear();
    moves.clear();
    std::size_t cursor = 0;
    for (std::size_t position = 0; position < world.entities.size(); ++position) {
        const Entity& e = world.entities[position];
        if (!IsSolid(e)) continue;
        SolidSighting seen{e.id, PoseOf(e), {}, position};
        const SolidSighting* before = Sighting(previous, cursor, e.id);
        // Entity::WorldBounds from the same inputs gives the same box.
        const bool same = before != nullptr && SamePose(before->pose, seen.pose);
        seen.box = same ? before->box : TransformedBounds(e.ModelMatrix(), seen.pose.localMin, seen.pose.localMax);
        if (before != nullptr && !same) moves.push_back({now.size(), before->pose, before->box});
        now.push_back(seen);
    }
}

void PushOutOfBox(glm::vec3& feet, const SolidBox& box)
{
    if (feet.y >= box.max.y - kStepHeight || box.min.y >= feet.y + kPlayerHeight) return;
    const float cx = std::clamp(feet.x, box.min.x, box.max.x);
    const float cz = std::clamp(feet.z, box.min.z, box.max.z);
    const float dx = feet.x - cx;
    const float dz = feet.z - cz;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d > kMinDirectionLength) {
        if (d < kPlayerRadius) {
            feet.x += dx / d * (kPlayerRadius - d);
            feet.z += dz / d * (kPlayerRadius - d);
        }
        return;
    }
    // Inside the rectangle: out through the nearest side; ties prefer x
    // sides, then the min side.
    const float sides[4] = {feet.x - box.min.x, box.max.x - feet.x, feet.z - box.min.z, box.max.z - feet.z};
    const int nearest = static_cast<int>(std::min_element(sides, sides + 4) - sides);
    switch (nearest) {
    case 0: feet.x = box.min.x - kPlayerRadius; break;
    case 1: feet.x = box.max.x + kPlayerRadius; break;
    case 2: feet.z = box.min.z - kPlayerRadius; break;
    default: feet.z = box.max.z + kPlayerRadius; break;
    }
}

Carry CarriedFeet(const glm::vec3& feet, const BoxPose& before, const SolidBox& beforeBox, const BoxPose& after,
                  const SolidBox& afterBox)
{
    // A yaw change is a turn about the vertical through the position only
    // while the entity has no roll (T * Ry * Rx * S) and keeps its pitch;
    // any other turn or a scale carries by the position alone.
    constexpr float kFullTurn = 360.0f;
    Carry carry;
    if (before.rotation.x == after.rotation.x && before.rotation.z == after.rotation.z && after.rotation.z == 0.0f)
        carry.turn = std::remainder(after.rotation.y - before.rotation.y, kFullTurn);
    const float a = glm::radians(carry.turn);
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float rx = feet.x - before.position.x;
    const float rz = feet.z - before.position.z;
    // Ry turns +x towards -z.
    carry.feet.x = after.position.x + rx * c + rz * s;
    carry.feet.z = after.position.z - rx * s + rz * c;
    carry.feet.y = feet.y + (afterBox.max.y - beforeBox.max.y);
    return carry;
}

Shove ShoveAhead(glm::vec3& feet, const SolidBox& before, const SolidBox& after)
{
    // In the box's own frame the feet move against its motion, from q to
    // q + d, and the box stays put with the half size it ends with. The
    // feet are blocked (as PushOutOfBox sees it, with a square for the
    // player's circle) inside lo..hi.
    const glm::vec3 half = (after.max - after.min) * 0.5f;
    const glm::vec3 from = (before.min + before.max) * 0.5f;
    const glm::vec3 to = (after.min + after.max) * 0.5f;
    const glm::vec3 q = feet - from;
    const glm::vec3 d = from - to;
    // A top that rose from the feet or below to above them, under feet
    // over it as the ground sees it, lifts them onto it.
    const glm::vec3 rest = feet - to;
    const bool over = std::fabs(rest.x) < half.x + kGroundMargin && std::fabs(rest.z) < half.z + kGroundMargin;
    if (over && before.max.y <= feet.y + kFaceSlack && after.max.y > feet.y) {
        feet.y = after.max.y;
        return Shove::kLifted;
    }
    const glm::vec3 lo(-half.x - kPlayerRadius, -half.y - kPlayerHeight, -half.z - kPlayerRadius);
    const glm::vec3 hi(half.x + kPlayerRadius, half.y - kStepHeight, half.z + kPlayerRadius);

    float enter = -std::numeric_limits<float>::infinity();
    float leave = std::numeric_limits<float>::infinity();
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0.0f) {
            if (!(q[i] > lo[i] && q[i] < hi[i])) return Shove::kNone;
            continue;
        }
        float t0 = (lo[i] - q[i]) / d[i];
        float t1 = (hi[i] - q[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            axis = i;
        }
        leave = std::min(leave, t1);
    }
    // Not met during this motion, or met already before it.
    if (axis < 0 || !(enter < leave) || enter > 1.0f || enter * std::fabs(d[axis]) < -kFaceSlack) return Shove::kNone;

    const bool throughHighFace = d[axis] < 0.0f;
    if (axis != 1) {
        feet[axis] = throughHighFace ? after.max[axis] + kPlayerRadius : after.min[axis] - kPlayerRadius;
        return Shove::kAside;
    }
    // Met from above or below by feet beside its top, or come down on the
    // head: out sideways.
    PushOutOfBox(feet, after);
    return Shove::kAside;
}

} // namespace qel
