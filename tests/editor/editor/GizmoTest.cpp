// The gizmo's maths without GL: decomposition, hit-testing, scripted drags
// and the untouched matrix of an idle frame.
#include "editor/Gizmo.h"

#include "world/Entity.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstring>

namespace qel {
namespace {

// Tolerance for positions, scales, axis directions and screen lengths.
constexpr float kEps = 1e-4f;

// The camera at (0, 0, 10) looking along -Z at an 800 x 600 image.
GizmoView FrontView()
{
    GizmoView view;
    view.camera.position = {0.0f, 0.0f, 10.0f};
    view.camera.yaw = -90.0f;
    view.camera.pitch = 0.0f;
    // Position first, then size: the image is offset from (0, 0), so every screen point includes
    // that offset.
    view.image = {{100.0f, 50.0f}, {800.0f, 600.0f}};
    return view;
}

// A camera above and in front, looking down at the origin.
GizmoView HighView()
{
    // From the front, the Z axis points straight at the camera and the XY plane faces it. Seen
    // from above and in front, every axis and plane handle shows at an angle and can be hit.
    GizmoView view = FrontView();
    view.camera.position = {0.0f, 8.0f, 8.0f};
    view.camera.LookAt({0.0f, 0.0f, 0.0f});
    return view;
}

glm::mat4 Model(const glm::vec3& p, const glm::vec3& r, const glm::vec3& s)
{
    Entity e;
    e.position = p;
    e.rotation = r;
    e.scale = s;
    // Built through Entity::ModelMatrix, so the decompose tests invert exactly what objects
    // produce.
    return e.ModelMatrix();
}

glm::vec2 Screen(const GizmoView& view, const glm::vec3& p)
{
    const std::optional<glm::vec2> s = ProjectToViewport(view.camera, view.image, p);
    // A point that does not project fails the test and comes back as (0, 0), so the test can go
    // on.
    EXPECT_TRUE(s.has_value());
    return s.value_or(glm::vec2(0.0f));
}

bool SameBits(const glm::mat4& a, const glm::mat4& b)
{
    // Compares bytes, which is stricter than float ==: 0 and -0 differ, and so does any rounding.
    return std::memcmp(&a, &b, sizeof(glm::mat4)) == 0;
}

// Presses at `from`, moves to `to` in a second frame; returns the matrix.
glm::mat4 ScriptedDrag(Gizmo& gizmo, const GizmoView& view, GizmoOperation op, float snap, glm::mat4 matrix,
                       const glm::vec2& from, const glm::vec2& to)
{
    GizmoInput press;
    press.mouse = from;
    press.pressed = true;
    press.down = true;
    // Frame one presses and holds on the handle. Manipulate must report the gizmo as in use.
    EXPECT_TRUE(gizmo.Manipulate(view, op, false, snap, matrix, press, nullptr));
    GizmoInput move;
    move.mouse = to;
    move.down = true;
    // Frame two keeps the button down with no new press. The drag is applied to matrix, which is
    // then returned.
    EXPECT_TRUE(gizmo.Manipulate(view, op, false, snap, matrix, move, nullptr));
    return matrix;
}

TEST(GizmoDecompose, InvertsTheEntityModelMatrix)
{
    struct Case
    {
        glm::vec3 p, r, s;
    };
    // The last case sits near gimbal lock. Others use uneven and tiny scales.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {{1.5f, -2, 3}, {30, 45, 60}, {2, 0.5f, 1.25f}},
        {{-7, 0.25f, 12}, {-170, 80, 120}, {1, 1, 1}},
        {{0, 5, 0}, {-40, 35, 0}, {0.1f, 3, 0.7f}},
        {{3, 3, 3}, {179, -89, -179}, {4, 4, 4}},
    };
    for (const Case& c : cases) {
        const Transform t = DecomposeTransform(Model(c.p, c.r, c.s));
        for (int i = 0; i < 3; ++i) {
            // Position is compared exactly, so translation must come straight from the matrix.
            // Rotation is allowed 2e-3 degrees.
            EXPECT_EQ(t.position[i], c.p[i]);
            EXPECT_NEAR(t.rotation[i], c.r[i], 2e-3f) << "axis " << i << " of " << c.r.x << "," << c.r.y;
            EXPECT_NEAR(t.scale[i], c.s[i], kEps);
        }
    }
}

TEST(GizmoDecompose, GimbalLockRecomposesTheSameMatrix)
{
    // At a Y rotation of ±90 the X and Z angles cannot be told apart, so any angles count if they
    // rebuild the same matrix.
    for (const glm::vec3 r : {glm::vec3(20, 90, 35), glm::vec3(-60, -90, 10)}) {
        const glm::mat4 m = Model({1, 2, 3}, r, {1, 2, 3});
        const Transform t = DecomposeTransform(m);
        const glm::mat4 back = Model(t.position, t.rotation, t.scale);
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(back[c][k], m[c][k], 1e-4f);
    }
}

TEST(GizmoIdle, FrameWithoutDragLeavesTheMatrixBitForBit)
{
    const GizmoView view = FrontView();
    const glm::mat4 original = Model({0.1f, 0.2f, 0.3f}, {13.7f, -21.1f, 99.9f}, {1.1f, 0.9f, 2.3f});
    for (GizmoOperation op : {GizmoOperation::Translate, GizmoOperation::Rotate, GizmoOperation::Scale}) {
        Gizmo gizmo;
        glm::mat4 m = original;
        const GizmoGeometry g = ComputeGizmoGeometry(view, m, op, false);
        // Hovering over the gizmo's centre and far away, no button.
        for (const glm::vec2 mouse : {g.screenOrigin, glm::vec2(5.0f, 5.0f)}) {
            GizmoInput input;
            input.mouse = mouse;
            // With no button down, Manipulate returns false and m stays bit-identical for every
            // operation, whether the mouse is over the gizmo or not.
            EXPECT_FALSE(gizmo.Manipulate(view, op, true, 0.5f, m, input, nullptr));
            EXPECT_TRUE(SameBits(m, original));
        }
    }
}

TEST(GizmoIdle, PressWithoutMovingLeavesTheMatrixBitForBit)
{
    const GizmoView view = FrontView();
    const glm::mat4 original = Model({0.1f, 0.2f, 0.3f}, {13.7f, -21.1f, 9.9f}, {1.1f, 0.9f, 2.3f});
    Gizmo gizmo;
    glm::mat4 m = original;
    const GizmoGeometry g = ComputeGizmoGeometry(view, m, GizmoOperation::Translate, false);
    // A point 0.8 of the way along the X axis projects onto that handle.
    const glm::vec2 onAxis = Screen(view, g.origin + g.axes[0] * g.length * 0.8f);
    GizmoInput input;
    input.mouse = onAxis;
    input.pressed = true;
    input.down = true;
    EXPECT_TRUE(gizmo.Manipulate(view, GizmoOperation::Translate, false, 0.0f, m, input, nullptr));
    input.pressed = false;
    // Both frames count as in use, yet a zero move must not leave even rounding in the matrix.
    EXPECT_TRUE(gizmo.Manipulate(view, GizmoOperation::Translate, false, 0.0f, m, input, nullptr));
    EXPECT_TRUE(SameBits(m, original));
}

TEST(GizmoHitTest, FindsEachHandle)
{
    const GizmoView view = HighView();
    const glm::mat4 m(1.0f);
    const GizmoGeometry g = ComputeGizmoGeometry(view, m, GizmoOperation::Translate, false);
    ASSERT_TRUE(g.visible);
    // The handle length on screen is 14% of the 600-pixel image height: 84 pixels.
    EXPECT_NEAR(g.screenLength, 0.14f * 600.0f, kEps);
    // Points are in units of the gizmo's length. PlaneY is the handle between X and Z, and PlaneZ
    // the one between X and Y.
    const struct
    {
        glm::vec3 point;
        GizmoPart part;
    } cases[] = {
        {{0.8f, 0, 0}, GizmoPart::AxisX},
        {{0, 0.8f, 0}, GizmoPart::AxisY},
        {{0, 0, 0.8f}, GizmoPart::AxisZ},
        {{0.3f, 0, 0.3f}, GizmoPart::PlaneY},
        {{0.3f, 0.3f, 0}, GizmoPart::PlaneZ},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitTestGizmo(view, g, GizmoOperation::Translate, Screen(view, g.origin + c.point * g.length)),
                  c.part);
    // 300 pixels right of centre is far beyond the 84-pixel handles.
    EXPECT_EQ(HitTestGizmo(view, g, GizmoOperation::Translate, g.screenOrigin + glm::vec2(300.0f, 0.0f)),
              GizmoPart::None);
    const GizmoGeometry scale = ComputeGizmoGeometry(view, m, GizmoOperation::Scale, false);
    // The scale gizmo has no handle where translate's PlaneY sits.
    EXPECT_EQ(HitTestGizmo(view, scale, GizmoOperation::Scale, Screen(view, glm::vec3(0.3f, 0, 0.3f) * g.length)),
              GizmoPart::None);
    // 1.15 × 84 ≈ 96.6 pixels from centre lies outside the axis rings and hits the screen ring.
    EXPECT_EQ(HitTestGizmo(view, g, GizmoOperation::Rotate, g.screenOrigin + glm::vec2(g.screenLength * 1.15f, 0)),
              GizmoPart::RingScreen);
}

TEST(GizmoHitTest, NothingIsHoveredWhenSomethingElseHasTheMouse)
{
    const GizmoView view = FrontView();
    glm::mat4 m(1.0f);
    const GizmoGeometry g = ComputeGizmoGeometry(view, m, GizmoOperation::Translate, false);
    Gizmo gizmo;
    GizmoInput input;
    input.mouse = Screen(view, g.origin + g.axes[0] * g.length * 0.8f);
    input.pressed = true;
    input.down = true;
    input.canHover = false;
    // With canHover false, a press on an axis starts nothing and nothing counts as hovered.
    EXPECT_FALSE(gizmo.Manipulate(view, GizmoOperation::Translate, false, 0.0f, m, input, nullptr));
    EXPECT_FALSE(gizmo.IsOver());
    input.canHover = true;
    input.pressed = false;
    // The next frame allows hover with no press, so the gizmo is over a handle without being in
    // use.
    gizmo.Manipulate(view, GizmoOperation::Translate, false, 0.0f, m, input, nullptr);
    EXPECT_TRUE(gizmo.IsOver());
    EXPECT_FALSE(gizmo.IsUsing());
}

TEST(GizmoGeometry, LocalAxesFollowTheObject)
{
    const GizmoView view = FrontView();
    // A yaw of 90 about Y turns local X into (0, 0, -1). The x scale of 3 checks that the axes
    // come out at unit length.
    const glm::mat4 m = Model({0, 0, 0}, {0, 90, 0}, {3, 1, 1});
    const GizmoGeometry world = ComputeGizmoGeometry(view, m, GizmoOperation::Translate, false);
    const GizmoGeometry local = ComputeGizmoGeometry(view, m, GizmoOperation::Translate, true);
    const GizmoGeometry scale = ComputeGizmoGeometry(view, m, GizmoOperation::Scale, false);
    EXPECT_NEAR(glm::distance(world.axes[0], glm::vec3(1, 0, 0)), 0.0f, kEps);
    EXPECT_NEAR(glm::distance(local.axes[0], glm::vec3(0, 0, -1)), 0.0f, kEps);
    // Scale follows the object's axes even when local is false, while world translate keeps +X.
    EXPECT_NEAR(glm::distance(scale.axes[0], glm::vec3(0, 0, -1)), 0.0f, kEps);
}

TEST(GizmoGeometry, BehindTheCameraIsNotShown)
{
    const GizmoView view = FrontView();
    // The object at z 20 is 10 behind the camera, which sits at z 10 looking along -Z.
    const GizmoGeometry g =
        ComputeGizmoGeometry(view, Model({0, 0, 20}, {}, {1, 1, 1}), GizmoOperation::Translate, false);
    EXPECT_FALSE(g.visible);
    // An invisible gizmo hits nothing, even at its own screen origin.
    EXPECT_EQ(HitTestGizmo(view, g, GizmoOperation::Translate, g.screenOrigin), GizmoPart::None);
}

TEST(GizmoDrag, AxisMoveIsSnappedToTheStep)
{
    const GizmoView view = FrontView();
    const glm::mat4 start = Model({2, 1, 0}, {0, 0, 0}, {1, 1, 1});
    const GizmoGeometry g = ComputeGizmoGeometry(view, start, GizmoOperation::Translate, false);
    const glm::vec3 grab = g.origin + g.axes[0] * g.length * 0.7f;
    const glm::vec2 from = Screen(view, grab);
    // The target is 1.3 units further along X, projected to the screen.
    const glm::vec2 to = Screen(view, grab + glm::vec3(1.3f, 0, 0));
    Gizmo snapped;
    const glm::mat4 m = ScriptedDrag(snapped, view, GizmoOperation::Translate, 0.5f, start, from, to);
    // 2 + 1.3 = 3.3, snapped to a 0.5 step, gives exactly 3.5.
    EXPECT_EQ(m[3].x, 3.5f);
    EXPECT_EQ(m[3].y, 1.0f);
    EXPECT_EQ(m[3].z, 0.0f);
    // The rotation and scale columns stay exactly as they were.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m[c], start[c]);
    Gizmo free;
    EXPECT_NEAR(ScriptedDrag(free, view, GizmoOperation::Translate, 0.0f, start, from, to)[3].x, 3.3f, 1e-3f);

    // Releasing ends the drag and keeps the last matrix.
    glm::mat4 kept = m;
    GizmoInput release;
    release.mouse = to + glm::vec2(50.0f, 0.0f);
    // With the button up, Manipulate returns false and leaves kept as the drag left it.
    EXPECT_FALSE(snapped.Manipulate(view, GizmoOperation::Translate, false, 0.5f, kept, release, nullptr));
    EXPECT_TRUE(SameBits(kept, m));
}

TEST(GizmoDrag, PlaneMoveSnapsBothAxes)
{
    const GizmoView view = HighView();
    const glm::mat4 start(1.0f);
    const GizmoGeometry g = ComputeGizmoGeometry(view, start, GizmoOperation::Translate, false);
    // 0.3 along both X and Z is the XZ plane handle.
    const glm::vec3 grab = (g.axes[0] + g.axes[2]) * g.length * 0.3f;
    Gizmo gizmo;
    const glm::mat4 m = ScriptedDrag(gizmo, view, GizmoOperation::Translate, 1.0f, start, Screen(view, grab),
                                     Screen(view, grab + glm::vec3(2.2f, 0, -0.9f)));
    // With a step of 1, 2.2 becomes 2 and -0.9 becomes -1, while y stays exactly 0.
    EXPECT_NEAR(m[3].x, 2.0f, kEps);
    EXPECT_EQ(m[3].y, 0.0f);
    EXPECT_NEAR(m[3].z, -1.0f, kEps);
}

TEST(GizmoDrag, RingTurnIsSnappedToTheStep)
{
    const GizmoView view = HighView();
    // The start yaw is 10 and the x scale is 2.
    const glm::mat4 start = Model({0, 0, 0}, {0, 10, 0}, {2, 1, 1});
    const GizmoGeometry g = ComputeGizmoGeometry(view, start, GizmoOperation::Rotate, false);
    // Ring Y runs from +Z (angle 0) towards +X; at 0 it crosses ring X.
    const auto ringPoint = [&](float degrees) {
        const float a = glm::radians(degrees);
        return Screen(view, (std::cos(a) * glm::vec3(0, 0, 1) + std::sin(a) * glm::vec3(1, 0, 0)) * g.length);
    };
    // Guards that the drag grabs ring Y and not a ring that crosses near it.
    ASSERT_EQ(HitTestGizmo(view, g, GizmoOperation::Rotate, ringPoint(30.0f)), GizmoPart::RingY);
    Gizmo gizmo;
    // 30 to 70 is a 40-degree turn. A 15-degree step makes it 45, so the yaw goes from 10 to 55.
    const glm::mat4 m = ScriptedDrag(gizmo, view, GizmoOperation::Rotate, 15.0f, start, ringPoint(30.0f),
                                     ringPoint(70.0f));
    const Transform t = DecomposeTransform(m);
    EXPECT_NEAR(t.rotation.y, 55.0f, 1e-3f);
    EXPECT_NEAR(t.rotation.x, 0.0f, 1e-3f);
    EXPECT_NEAR(t.scale.x, 2.0f, kEps);
    EXPECT_EQ(m[3], start[3]);
}

TEST(GizmoDrag, AxisScaleMultipliesOneAxisAndNeverFlips)
{
    const GizmoView view = FrontView();
    const glm::mat4 start = Model({0, 0, 0}, {0, 0, 0}, {1.5f, 1, 1});
    const GizmoGeometry g = ComputeGizmoGeometry(view, start, GizmoOperation::Scale, false);
    const glm::vec3 grab = g.axes[0] * g.length * 0.8f;
    Gizmo twice;
    // The grab distance grows by 2.02, so 1.5 × 2.02 = 3.03, which lands on 3.0 with a 0.1 step.
    const glm::mat4 m = ScriptedDrag(twice, view, GizmoOperation::Scale, 0.1f, start, Screen(view, grab),
                                     Screen(view, grab * 2.02f));
    EXPECT_NEAR(DecomposeTransform(m).scale.x, 3.0f, kEps);
    EXPECT_EQ(m[1], start[1]);
    EXPECT_EQ(m[2], start[2]);
    Gizmo across;
    // Dragging through the centre to the opposite side must leave the x column positive, never
    // mirrored.
    const glm::mat4 flipped = ScriptedDrag(across, view, GizmoOperation::Scale, 0.0f, start, Screen(view, grab),
                                           Screen(view, -grab));
    EXPECT_GT(flipped[0].x, 0.0f);
}

TEST(GizmoDrag, ChangingTheToolEndsTheDrag)
{
    const GizmoView view = FrontView();
    const glm::mat4 start(1.0f);
    const GizmoGeometry g = ComputeGizmoGeometry(view, start, GizmoOperation::Translate, false);
    const glm::vec3 grab = g.axes[0] * g.length * 0.7f;
    Gizmo gizmo;
    glm::mat4 m = ScriptedDrag(gizmo, view, GizmoOperation::Translate, 0.0f, start, Screen(view, grab),
                               Screen(view, grab + glm::vec3(1, 0, 0)));
    GizmoInput input;
    input.mouse = Screen(view, grab + glm::vec3(3, 0, 0));
    input.down = true;
    const glm::mat4 before = m;
    // The button is still held but the operation is now Rotate. The drag ends, Manipulate returns
    // false and the matrix stays as it was.
    EXPECT_FALSE(gizmo.Manipulate(view, GizmoOperation::Rotate, false, 0.0f, m, input, nullptr));
    EXPECT_TRUE(SameBits(m, before));
}

} // namespace
} // namespace qel
