// Shader building, error lines, the uniform cache and hot reload.
#include "render/Shader.h"

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using qel::Shader;
using qel::test::CaptureStderrOf;
using qel::test::CountLines;
using qel::test::WriteAsset;

// Smallest vertex stage that links with kFragment; it declares u_ViewProjection.
const char* const kVertex = R"(#version 410 core
layout(location = 0) in vec3 a_Position;
uniform mat4 u_ViewProjection;
out vec4 v_Color;
void main() { v_Color = vec4(1.0); gl_Position = u_ViewProjection * vec4(a_Position, 1.0); }
)";
// Fragment stage with one active uniform, u_Tint, which the cache tests look up.
const char* const kFragment = R"(#version 410 core
in vec4 v_Color;
uniform vec4 u_Tint;
out vec4 o_Color;
void main() { o_Color = v_Color * u_Tint; }
)";
// Its second line is not valid GLSL, so compiling it always fails.
const char* const kBroken = "#version 410 core\nvoid main() { this is not glsl }\n";

// Counts the status queries made through GL's function table while it is
// alive, passing each on to the driver.
class StatusQueryCounter
{
public:
    // Zeroes the counters and swaps the GL status query pointers for capture-less lambdas that
    // count then forward; the saved pointers are static because such lambdas can reach nothing
    // else, so only one counter may exist at a time.
    StatusQueryCounter()
    {
        shaderQueries = programQueries = 0;
        s_GetShaderiv = glad_glGetShaderiv;
        s_GetProgramiv = glad_glGetProgramiv;
        glad_glGetShaderiv = [](GLuint shader, GLenum name, GLint* value) {
            ++shaderQueries;
            s_GetShaderiv(shader, name, value);
        };
        glad_glGetProgramiv = [](GLuint program, GLenum name, GLint* value) {
            ++programQueries;
            s_GetProgramiv(program, name, value);
        };
    }
    // Puts the driver's functions back; copying is deleted so this runs once for each swap.
    ~StatusQueryCounter()
    {
        glad_glGetShaderiv = s_GetShaderiv;
        glad_glGetProgramiv = s_GetProgramiv;
    }
    StatusQueryCounter(const StatusQueryCounter&) = delete;
    StatusQueryCounter& operator=(const StatusQueryCounter&) = delete;

    static inline int shaderQueries = 0;
    static inline int programQueries = 0;

private:
    static inline PFNGLGETSHADERIVPROC s_GetShaderiv = nullptr;
    static inline PFNGLGETPROGRAMIVPROC s_GetProgramiv = nullptr;
};

class ShaderGl : public qel::test::GlTest
{
protected:
    // A fresh pair of sources named after the test.
    std::string Path(const char* stage) const
    {
        // Built from the running test's name and a stage suffix, so no two tests share source
        // files.
        return std::string("shaders/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + stage;
    }

    // A shader whose fragment stage does not compile (its error line is
    // swallowed); its program is 0.
    std::unique_ptr<Shader> LoadWithBrokenFragment() const
    {
        WriteAsset(Path(".vert"), kVertex);
        WriteAsset(Path(".frag"), kBroken);
        std::unique_ptr<Shader> shader;
        // The error output of the failed build is captured and dropped.
        CaptureStderrOf([&] { shader = Shader::Load(Path(".vert"), Path(".frag")); });
        return shader;
    }
};

TEST_F(ShaderGl, EngineProgramsBuild)
{
    // The engine's own renderer2d and line programs, loaded from the shaders folder.
    for (const char* name : {"renderer2d", "line"}) {
        const std::string base = std::string("shaders/") + name;
        const auto shader = Shader::Load(base + ".vert", base + ".frag");
        EXPECT_NE(shader->Program(), 0u) << name;
    }
}

TEST_F(ShaderGl, BrokenVertexStageReportsOneCompileError)
{
    WriteAsset(Path(".vert"), kBroken);
    WriteAsset(Path(".frag"), kFragment);
    std::unique_ptr<Shader> shader;
    const std::string err = CaptureStderrOf([&] { shader = Shader::Load(Path(".vert"), Path(".frag")); });
    EXPECT_EQ(shader->Program(), 0u);
    // Exactly one line carries the error prefix and the vertex path; the next two checks show the
    // failure is not reported twice and that no link is tried.
    EXPECT_EQ(CountLines(err, "[Qel][error] Shader compile failed (" + Path(".vert") + "):"), 1) << err;
    EXPECT_EQ(CountLines(err, "Shader compile failed"), 1) << err;
    EXPECT_EQ(CountLines(err, "Shader link failed"), 0) << err;
}

TEST_F(ShaderGl, BothStagesBrokenReportTwoErrorsInOrder)
{
    WriteAsset(Path(".vert"), kBroken);
    WriteAsset(Path(".frag"), kBroken);
    std::unique_ptr<Shader> shader;
    const std::string err = CaptureStderrOf([&] { shader = Shader::Load(Path(".vert"), Path(".frag")); });
    EXPECT_EQ(shader->Program(), 0u);
    const auto vertexAt = err.find("Shader compile failed (" + Path(".vert") + "):");
    const auto fragmentAt = err.find("Shader compile failed (" + Path(".frag") + "):");
    ASSERT_NE(vertexAt, std::string::npos) << err;
    ASSERT_NE(fragmentAt, std::string::npos) << err;
    // The vertex stage's error comes first in the output.
    EXPECT_LT(vertexAt, fragmentAt);
}

TEST_F(ShaderGl, DefinesChooseTheVariantAndErrorsKeepTheFileLines)
{
    WriteAsset(Path(".vert"), kVertex);
    WriteAsset(Path(".frag"), "#version 410 core\nout vec4 o_Color;\n#ifdef BROKEN\nthis is not glsl\n#endif\n"
                              "void main() { o_Color = vec4(1.0); }\n");
    const auto plain = Shader::Load(Path(".vert"), Path(".frag"));
    EXPECT_NE(plain->Program(), 0u);

    std::unique_ptr<Shader> broken;
    std::string err = CaptureStderrOf([&] { broken = Shader::Load(Path(".vert"), Path(".frag"), "#define BROKEN\n"); });
    EXPECT_EQ(broken->Program(), 0u);
    // The error is on the file's fourth line, whatever was inserted above it.
    EXPECT_EQ(CountLines(err, "Shader compile failed (" + Path(".frag") + "):"), 1) << err;
    EXPECT_NE(err.find("0:4("), std::string::npos) << err;
    // Reloading builds the same variant again.
    err = CaptureStderrOf([&] { EXPECT_FALSE(broken->Reload()); });
    EXPECT_NE(err.find("0:4("), std::string::npos) << err;
    EXPECT_TRUE(plain->Reload());
}

TEST_F(ShaderGl, LinkErrorNamesBothPaths)
{
    WriteAsset(Path(".vert"), kVertex);
    // Compiles on its own, but a program needs a main in every stage.
    WriteAsset(Path(".frag"), "#version 410 core\nout vec4 o_Color;\nvoid Shade() { o_Color = vec4(1.0); }\n");
    std::unique_ptr<Shader> shader;
    const std::string err = CaptureStderrOf([&] { shader = Shader::Load(Path(".vert"), Path(".frag")); });
    EXPECT_EQ(shader->Program(), 0u);
    EXPECT_EQ(CountLines(err, "[Qel][error] Shader link failed (" + Path(".vert") + " + " + Path(".frag") + "):"), 1)
        << err;
}

// Each status query waits for the driver: a program that links asks for its
// link status only; a failed one asks each stage too, to report its errors.
TEST_F(ShaderGl, StagesAreAskedForTheirStatusOnlyWhenTheLinkFails)
{
    struct Case
    {
        const char* fragment;
        bool links;
        int shaderQueries;
    };
    // A program that links makes no shader status queries; a failed link makes two, one per stage.
    // Each build makes one program query.
    const Case cases[] = {{kFragment, true, 0}, {kBroken, false, 2}};
    for (const Case& c : cases) {
        WriteAsset(Path(".vert"), kVertex);
        WriteAsset(Path(".frag"), c.fragment);
        GLuint program = 0;
        int shaderQueries = -1;
        int programQueries = -1;
        CaptureStderrOf([&] {
            // The counter lives only inside the lambda, so the counts are read before it restores
            // the driver's pointers.
            const StatusQueryCounter counter;
            program = Shader::BuildProgram(Path(".vert"), Path(".frag"));
            shaderQueries = StatusQueryCounter::shaderQueries;
            programQueries = StatusQueryCounter::programQueries;
        });
        EXPECT_EQ(program != 0, c.links) << c.fragment;
        EXPECT_EQ(shaderQueries, c.shaderQueries) << c.fragment;
        EXPECT_EQ(programQueries, 1) << c.fragment;
        // BuildProgram hands back a bare program id that the caller must delete.
        if (program != 0) glDeleteProgram(program);
    }
}

TEST_F(ShaderGl, MissingAndEmptySources)
{
    WriteAsset(Path(".frag"), kFragment);
    WriteAsset(Path("_empty.vert"), "");
    std::unique_ptr<Shader> missing, empty;
    const std::string err = CaptureStderrOf([&] {
        missing = Shader::Load(Path(".vert"), Path(".frag"));
        empty = Shader::Load(Path("_empty.vert"), Path(".frag"));
    });
    EXPECT_EQ(missing->Program(), 0u);
    EXPECT_EQ(empty->Program(), 0u);
    // The missing file is reported once, and neither the missing nor the empty source gives a line
    // mentioning Shader, so neither reaches compilation.
    EXPECT_EQ(CountLines(err, "Asset not found: " + Path(".vert")), 1) << err;
    EXPECT_EQ(CountLines(err, "Shader"), 0) << err;
}

TEST_F(ShaderGl, UniformLocationsAreCachedMissesIncluded)
{
    WriteAsset(Path(".vert"), kVertex);
    WriteAsset(Path(".frag"), kFragment);
    const auto shader = Shader::Load(Path(".vert"), Path(".frag"));
    ASSERT_NE(shader->Program(), 0u);
    shader->Bind();
    // u_Tint is used by the program, u_Unused is not, so it has no location.
    EXPECT_GE(shader->UniformLocation("u_Tint"), 0);
    EXPECT_EQ(shader->UniformLocation("u_Unused"), -1);
    shader->SetVec4("u_Tint", glm::vec4(1.0f));
    shader->SetFloat("u_Unused", 2.0f);
    // Both names are cached, the miss as -1, and setting either uniform raises no GL error.
    EXPECT_EQ(shader->UniformCache().size(), 2u);
    EXPECT_EQ(shader->UniformCache().at("u_Unused"), -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderGl, AFailedProgramTakesUniformsWithoutGlErrors)
{
    const std::unique_ptr<Shader> shader = LoadWithBrokenFragment();
    ASSERT_EQ(shader->Program(), 0u);
    // Clears the errors left by the failed build so the check below sees only what the uniform
    // calls cause.
    while (glGetError() != GL_NO_ERROR) {
    }

    // A renderer with a broken program still sets its uniforms every draw.
    shader->Bind();
    EXPECT_EQ(shader->UniformLocation("u_Tint"), -1);
    shader->SetVec4("u_Tint", glm::vec4(1.0f));
    shader->SetMat4("u_ViewProjection", glm::mat4(1.0f));
    EXPECT_EQ(shader->UniformCache().at("u_Tint"), -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderGl, ReloadAllCountsAndKeepsWorkingPrograms)
{
    WriteAsset(Path("_a.vert"), kVertex);
    WriteAsset(Path("_a.frag"), kFragment);
    WriteAsset(Path("_b.vert"), kVertex);
    WriteAsset(Path("_b.frag"), kFragment);
    const auto a = Shader::Load(Path("_a.vert"), Path("_a.frag"));
    const auto b = Shader::Load(Path("_b.vert"), Path("_b.frag"));
    // Fills a's cache with one entry, which must survive a failed reload.
    a->UniformLocation("u_Tint");
    const GLuint oldA = a->Program();
    ASSERT_NE(oldA, 0u);

    // Breaking a's source on disk: its old program keeps running.
    WriteAsset(Path("_a.frag"), kBroken);
    ::testing::internal::CaptureStdout();
    int reloaded = 0;
    const std::string err = CaptureStderrOf([&] { reloaded = Shader::ReloadAll(); });
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Only b rebuilds; a's broken fragment is reported, and a keeps its old program and its cache.
    EXPECT_EQ(reloaded, 1);
    EXPECT_EQ(CountLines(out, "[Qel] Reloaded 1/2 shaders"), 1) << out;
    EXPECT_EQ(CountLines(err, "Shader compile failed (" + Path("_a.frag") + "):"), 1) << err;
    EXPECT_EQ(a->Program(), oldA);
    EXPECT_EQ(a->UniformCache().size(), 1u);
    EXPECT_NE(b->Program(), 0u);
}

TEST_F(ShaderGl, ReloadFixesAFailedFirstBuild)
{
    const std::unique_ptr<Shader> shader = LoadWithBrokenFragment();
    ASSERT_EQ(shader->Program(), 0u);
    // Caches a lookup made against program 0.
    shader->UniformLocation("u_Tint");

    WriteAsset(Path(".frag"), kFragment);
    EXPECT_TRUE(shader->Reload());
    EXPECT_NE(shader->Program(), 0u);
    // A successful reload empties the cache, since the old locations belonged to the old program.
    EXPECT_TRUE(shader->UniformCache().empty());
}

TEST_F(ShaderGl, DestroyedShadersLeaveTheRegistry)
{
    WriteAsset(Path(".vert"), kVertex);
    WriteAsset(Path(".frag"), kFragment);
    auto first = Shader::Load(Path(".vert"), Path(".frag"));
    const auto second = Shader::Load(Path(".vert"), Path(".frag"));
    // Destroying the first shader removes it from the registry, so ReloadAll counts only the
    // second.
    first.reset();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Shader::ReloadAll(), 1);
    EXPECT_EQ(CountLines(::testing::internal::GetCapturedStdout(), "Reloaded 1/1 shaders"), 1);
}

} // namespace
