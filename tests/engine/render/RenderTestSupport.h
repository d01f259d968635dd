// Helpers for the rendering tests: a writable engine asset folder for the
// whole test program, a GL fixture and drawing into a read-back target.
#pragma once

#include "TestSupport.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace qel::test {

// The engine asset folder of this test program: a temporary copy of the
// source assets, made the working folder's "assets" before any test runs,
// so tests may add or break shader files.
const std::filesystem::path& TestAssetFolder();

// Writes a text file under the test asset folder ("shaders/x.vert").
void WriteAsset(const std::string& relative, const std::string& text);

// A test with a current 4.1 core context.
class GlTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Gl.Ok()) << "no OpenGL 4.1 context (run under Xvfb)"; }

    // Runs draw with a cleared (black, transparent) size x size multisampled
    // target bound and returns its resolved pixels, top row first.
    Image Render(int size, const std::function<void()>& draw);

    GlContext m_Gl;
};

// Runs fn and returns what it wrote to stderr.
std::string CaptureStderrOf(const std::function<void()>& fn);

// Mean colour over a rectangle equals rgb within tolerance (0..255).
::testing::AssertionResult MeanNear(const Image& image, int x, int y, int w, int h, double r, double g, double b,
                                    double tolerance = 6.0);

} // namespace qel::test
