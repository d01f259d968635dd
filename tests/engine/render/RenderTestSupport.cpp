// Rendering test helpers: the temporary asset folder, the GL fixture and
// off-screen rendering with read-back.
#include "RenderTestSupport.h"

#include "services/Framebuffer.h"


#include <cmath>
#include <memory>

namespace qel::test {

namespace {

// A gtest global environment that runs once around all tests: SetUp copies the shaders into a
// temporary folder and makes it the working folder, and TearDown drops the shared GL context,
// restores the old folder and then releases the temporary one.
class AssetFolderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_Dir = std::make_unique<TempDir>();
        const std::filesystem::path assets = m_Dir->Path() / "assets";
        std::filesystem::create_directories(assets);
        // Only the shader tree is copied, recursively, from the source folder fixed at build time.
        std::filesystem::copy(std::filesystem::path(QEL_SOURCE_DIR) / "assets" / "shaders", assets / "shaders",
                              std::filesystem::copy_options::recursive);
        // Saved so TearDown can return here before the temporary folder is released.
        m_Old = std::filesystem::current_path();
        // Relative "assets/..." paths now resolve into the copy.
        std::filesystem::current_path(m_Dir->Path());
        s_Folder = assets;
    }

    void TearDown() override
    {
        // The shared context is released here, before the folders change, rather than at static
        // destruction after main.
        s_Gl.reset();
        std::filesystem::current_path(m_Old);
        m_Dir.reset();
    }

    // Static so that TestAssetFolder and SharedGl can reach them without a handle to the
    // environment.
    static std::filesystem::path s_Folder;
    static std::unique_ptr<GlContext> s_Gl;

private:
    std::unique_ptr<TempDir> m_Dir;
    std::filesystem::path m_Old;
};

std::filesystem::path AssetFolderEnvironment::s_Folder;
std::unique_ptr<GlContext> AssetFolderEnvironment::s_Gl;

// Registered before main runs; gtest owns and deletes it.
const auto* const g_AssetEnvironment = ::testing::AddGlobalTestEnvironment(new AssetFolderEnvironment());

} // namespace

const std::filesystem::path& TestAssetFolder()
{
    // Empty until the environment's SetUp has run.
    return AssetFolderEnvironment::s_Folder;
}

const GlContext& SharedGl()
{
    auto& gl = AssetFolderEnvironment::s_Gl;
    // Created on first use and shared by later callers until TearDown.
    if (!gl) gl = std::make_unique<GlContext>();
    return *gl;
}

void GlTest::TearDown()
{
    // Without a context there is no GL state to reset.
    if (!m_Gl.Ok()) return;
    // Restores the default bindings and state so one test's settings do not reach the next.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

void WriteAsset(const std::string& relative, const std::string& text)
{
    WriteFile(TestAssetFolder() / relative, text);
}

Image GlTest::Render(int size, const std::function<void()>& draw)
{
    Framebuffer target(4);
    target.Resize(size, size);
    target.Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    // The multisampled target is resolved first; the pixels are then read from its resolve
    // framebuffer.
    target.Resolve();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.ResolveFbo());
    Image image = m_Gl.ReadPixels(size, size);
    // Restores the default read framebuffer before target is destroyed.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return image;
}

std::string CaptureStderrOf(const std::function<void()>& fn)
{
    ::testing::internal::CaptureStderr();
    fn();
    return ::testing::internal::GetCapturedStderr();
}

::testing::AssertionResult MeanNear(const Image& image, int x, int y, int w, int h, double r, double g, double b,
                                    double tolerance)
{
    // Indexed 0..2 below, so Mean is taken to return at least three channels.
    const std::vector<double> mean = image.Mean(x, y, w, h);
    const double want[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        // The first channel outside tolerance fails with the full mean and the expected colour in
        // the message.
        if (std::fabs(mean[c] - want[c]) > tolerance) {
            return ::testing::AssertionFailure() << "mean over (" << x << ", " << y << ", " << w << ", " << h
                                                 << ") is (" << mean[0] << ", " << mean[1] << ", " << mean[2]
                                                 << "), expected (" << r << ", " << g << ", " << b << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace qel::test
