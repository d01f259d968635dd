// Debug lines: the segments each helper adds, buffer growth, the GL state a
// flush leaves and real line pixels.
#include "render/DebugLines.h"

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using qel::DebugLines;

// A GL context from GlTest, with DebugLines initialised before each test and shut down after it,
// so the pending list and the buffer start empty.
class DebugLinesGl : public qel::test::GlTest
{
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        DebugLines::Init();
    }
    void TearDown() override { DebugLines::Shutdown(); }

    // Draws the pending lines into a scratch target so the list empties.
    void FlushAway() { Render(8, [] { DebugLines::Flush(glm::mat4(1.0f), false); }); }
};

const glm::vec4 kMinor(0.3f, 0.3f, 0.3f, 1.0f);
const glm::vec4 kMajor(1.0f, 1.0f, 1.0f, 1.0f);

TEST_F(DebugLinesGl, ShapesAddTheirSegments)
{
    // Counts are vertices, two per segment. A box has 12 edges (24 vertices), a transformed box
    // the same, and a 48-segment circle 96. A segment count of zero or less adds nothing.
    DebugLines::Box(glm::vec3(-1), glm::vec3(1), kMinor);
    EXPECT_EQ(DebugLines::PendingVertexCount(), 24u);
    DebugLines::TransformedBox(glm::mat4(2.0f), glm::vec3(0), glm::vec3(1), kMinor);
    EXPECT_EQ(DebugLines::PendingVertexCount(), 48u);
    DebugLines::Circle(glm::vec3(0), 1.0f, kMinor, 48);
    EXPECT_EQ(DebugLines::PendingVertexCount(), 48u + 96u);
    for (int segments : {0, -3}) DebugLines::Circle(glm::vec3(0), 1.0f, kMinor, segments);
    EXPECT_EQ(DebugLines::PendingVertexCount(), 48u + 96u);
}

TEST_F(DebugLinesGl, GridSizes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float halfSize, spacing; std::size_t segments; };
    // Half size 50 with spacing 1 gives 101 lines each way, so 202 segments. Spacing 10 gives 11
    // each way, and half size 0.5 only the centre lines. Non-positive or non-finite inputs add
    // nothing. A huge half size is capped at kMaxGridLinesPerSide lines on each side of the
    // centre.
    const Case cases[] = {
        {50, 1, 202}, {50, 10, 22}, {0.5f, 1, 2}, {-5, 1, 0}, {50, 0, 0}, {50, -1, 0},
        {50, nan, 0}, {nan, 1, 0}, {inf, 1, 0}, {50, inf, 0},
        {1e30f, 1, 2u * (2 * DebugLines::kMaxGridLinesPerSide + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.halfSize << " / " << c.spacing);
        DebugLines::Grid(c.halfSize, c.spacing, kMinor, kMajor, 10);
        EXPECT_EQ(DebugLines::PendingVertexCount(), 2 * c.segments);
        // Flushing between rows empties the list, so each count starts from zero.
        if (DebugLines::PendingVertexCount() > 0) FlushAway();
    }
}

// Reads the grid's lines back through the pixels of a top-down view.
TEST_F(DebugLinesGl, GridMajorLinesInPixels)
{
    // Orthographic top-down view onto 128 pixels, world (0, 0, 0) at the
    // centre of pixel (64, 64): x = column - 64, z = row - 64.
    const glm::mat4 topDown(glm::vec4(1.0f / 64, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, -1.0f / 64, 0, 0),
                            glm::vec4(0.5f / 64, -0.5f / 64, 0, 1));
    // Lines every 8 units out to 60, with every second line major (red) and the others blue.
    const auto image = Render(128, [&] {
        DebugLines::Grid(60.0f, 8.0f, glm::vec4(0, 0, 1, 1), glm::vec4(1, 0, 0, 1), 2);
        DebugLines::Flush(topDown, false);
    });
    // Lines at x = 0 (major), 8 (minor), 16 (major); rows 20..22 lie between
    // the lines at z = -48 and -40.
    for (const auto& [x, major] : {std::pair{64, true}, std::pair{72, false}, std::pair{80, true}}) {
        // Samples a 1×3 strip on each line, then a 4-wide strip two pixels right of it, which must
        // be black.
        EXPECT_TRUE(qel::test::MeanNear(image, x, 20, 1, 3, major ? 255 : 0, 0, major ? 0 : 255, 2)) << x;
        EXPECT_TRUE(qel::test::MeanNear(image, x + 2, 20, 4, 3, 0, 0, 0, 1)) << x;
    }
    // Nothing beyond the half size.
    EXPECT_TRUE(qel::test::MeanNear(image, 0, 0, 128, 3, 0, 0, 0, 0));
}

TEST_F(DebugLinesGl, MajorEveryZeroOrNegativeMeansNoMajorLines)
{
    const auto image = Render(64, [] {
        // Half size 1 with spacing 1 gives 3 lines each way, which is 12 vertices per grid, so the
        // two grids make 24.
        for (int every : {0, -2}) DebugLines::Grid(1.0f, 1.0f, glm::vec4(0, 0, 1, 1), glm::vec4(1, 0, 0, 1), every);
        EXPECT_EQ(DebugLines::PendingVertexCount(), 24u);
        DebugLines::Flush(glm::mat4(1.0f), false);
    });
    // A red mean of 0 shows the major colour was never used, and a blue mean above 0 shows the
    // minor lines drew.
    const auto mean = image.Mean(0, 0, 64, 64);
    EXPECT_EQ(mean[0], 0.0);
    EXPECT_GT(mean[2], 0.0);
}

TEST_F(DebugLinesGl, CircleOfFourIsASquareOnTheAxes)
{
    // Seen from above (x right, z down), a circle of radius 0.8 as 4 chords.
    const glm::mat4 topDown(glm::vec4(1, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, -1, 0, 0), glm::vec4(0, 0, 0, 1));
    // One world unit spans half the 100-pixel image, so the radius of 0.8 reaches 40 pixels from
    // the centre. The circle's height of 0.3 drops out in this view.
    const auto image = Render(100, [&] {
        DebugLines::Circle(glm::vec3(0, 0.3f, 0), 0.8f, glm::vec4(1), 4);
        EXPECT_EQ(DebugLines::PendingVertexCount(), 8u);
        DebugLines::Flush(topDown, false);
    });
    // The chord from (0.8, 0) to (0, 0.8) passes through (0.4, 0.4).
    EXPECT_GT(image.Mean(68, 28, 4, 4)[0], 20.0);
    EXPECT_EQ(image.Mean(86, 10, 4, 4)[0], 0.0);    // outside the square
    EXPECT_EQ(image.Mean(48, 48, 4, 4)[0], 0.0);    // inside it
}

TEST_F(DebugLinesGl, BufferGrowsToTwiceThePendingCount)
{
    // No buffer storage exists before the first flush with lines.
    EXPECT_EQ(DebugLines::BufferCapacity(), 0u);
    for (int i = 0; i < 10; ++i) DebugLines::Line(glm::vec3(0), glm::vec3(1), kMinor);
    FlushAway();
    // 10 lines are 20 vertices, and the buffer grows to twice that, 40. Next, 15 lines (30
    // vertices) fit in it, and 30 lines (60 vertices) grow it to 120.
    EXPECT_EQ(DebugLines::BufferCapacity(), 40u);
    EXPECT_EQ(DebugLines::PendingVertexCount(), 0u);
    for (int i = 0; i < 15; ++i) DebugLines::Line(glm::vec3(0), glm::vec3(1), kMinor);
    FlushAway();
    EXPECT_EQ(DebugLines::BufferCapacity(), 40u);
    for (int i = 0; i < 30; ++i) DebugLines::Line(glm::vec3(0), glm::vec3(1), kMinor);
    FlushAway();
    EXPECT_EQ(DebugLines::BufferCapacity(), 120u);
}

struct GlState
{
    GLboolean depthTest, depthMask, blend;
};

GlState ReadState()
{
    // Reads depth testing, depth writes and blending, the state a line flush changes.
    GlState s{};
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    s.blend = glIsEnabled(GL_BLEND);
    return s;
}

TEST_F(DebugLinesGl, EmptyFlushLeavesTheStateAlone)
{
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // With nothing pending, Flush leaves this state untouched.
    DebugLines::Flush(glm::mat4(1.0f), true);
    const GlState s = ReadState();
    EXPECT_EQ(s.depthTest, GL_FALSE);
    EXPECT_EQ(s.depthMask, GL_FALSE);
    EXPECT_EQ(s.blend, GL_TRUE);
    glDepthMask(GL_TRUE);
}

TEST_F(DebugLinesGl, FlushRestoresDepthAndBlend)
{
    // With depth testing asked for or not, Flush ends with depth test and depth writes on and
    // blending off, whatever came before.
    for (bool depthTest : {true, false}) {
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        DebugLines::Line(glm::vec3(0), glm::vec3(1), kMinor);
        DebugLines::Flush(glm::mat4(1.0f), depthTest);
        const GlState s = ReadState();
        EXPECT_EQ(s.depthTest, GL_TRUE);
        EXPECT_EQ(s.depthMask, GL_TRUE);
        EXPECT_EQ(s.blend, GL_FALSE);
    }
}

} // namespace
