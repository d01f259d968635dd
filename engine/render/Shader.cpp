// GLSL programs: building, the uniform cache and the hot-reload registry.
#include "render/Shader.h"

#include "core/Assets.h"
#include "core/Log.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace qel {

namespace {

// Longer info logs are cut here.
constexpr GLsizei kInfoLogSize = 4096;

// Every live shader in creation order; only the main thread touches it.
std::vector<Shader*>& g_ShaderRegistry()
{
    static std::vector<Shader*> registry;
    return registry;
}

// The info log of a shader or program object, cut at kInfoLogSize.
template <typename GetLog>
std::string InfoLog(GetLog getLog, GLuint object)
{
    char log[kInfoLogSize] = {};
    getLog(object, kInfoLogSize, nullptr, log);
    return log;
}

// GL ignores location -1 only while some program is bound; with a failed
// build bound (program 0) the call would raise an error every draw.
template <typename Set>
void SetIfUsed(GLint location, Set set)
{
    if (location != -1) set(location);
}

// `defines` after the source's first line (its #version line); "#line"
// keeps error line numbers those of the file.
std::string WithDefines(const std::string& source, const std::string& defines)
{
    if (defines.empty()) return source;
    const std::size_t lineEnd = source.find('\n');
    if (lineEnd == std::string::npos) return source;
    return source.substr(0, lineEnd + 1) + defines + "#line 2\n" + source.substr(lineEnd + 1);
}

#ifdef __EMSCRIPTEN__
// WebGL2 speaks GLSL ES 3.00: the desktop's "#version 410 core" line becomes
// the ES version with default precisions; "#line" keeps error line numbers.
std::string ForWebGl(const std::string& source)
{
    constexpr std::string_view kDesktopVersion = "#version 410 core";
    const std::size_t at = source.find(kDesktopVersion);
    if (at == std::string::npos) return source;
    return source.substr(0, at) +
           "#version 300 es\nprecision highp float; precision highp int; precision highp sampler2DShadow;\n#line 2" +
           source.substr(at + kDesktopVersion.size());
}
#endif

} // namespace

std::unique_ptr<Shader> Shader::Load(const std::string& vertexPath, const std::string& fragmentPath,
                                     std::string defines)
{
    return std::make_unique<Shader>(vertexPath, fragmentPath, std::move(defines));
}

Shader::Shader(std::string vertexPath, std::string fragmentPath, std::string defines)
    : m_VertexPath(std::move(vertexPath)), m_FragmentPath(std::move(fragmentPath)), m_Defines(std::move(defines))
{
    m_Program = BuildProgram(m_VertexPath, m_FragmentPath, m_Defines);
    g_ShaderRegistry().push_back(this);
}

Shader::~Shader()
{
    auto& registry = g_ShaderRegistry();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    if (m_Program != 0) glDeleteProgram(m_Program);
}

void Shader::Bind() const
{
    glUseProgram(m_Program);
}

GLint Shader::UniformLocation(const char* name)
{
    const auto found = m_UniformCache.find(name);
    if (found != m_UniformCache.end()) return found->second;
    // A failed build has no program to ask; GL would answer -1 and flag an error.
    const GLint location = m_Program != 0 ? glGetUniformLocation(m_Program, name) : -1;
    m_UniformCache.emplace(name, location);
    return location;
}

void Shader::SetInt(const char* name, int value)
{
    SetIfUsed(UniformLocation(name), [&](GLint at) { glUniform1i(at, value); });
}

void Shader::SetFloat(const char* name, float value)
{
    SetIfUsed(UniformLocation(name), [&](GLint at) { glUniform1f(at, value); });
}

void Shader::SetVec2(const char* name, const glm::vec2& value)
{
    SetIfUsed(UniformLocation(name), [&](GLint at) { glUniform2fv(at, 1, &value[0]); });
}

void Shader::SetVec3(const char* name, const glm::vec3& value)
{
    SetIfUsed(UniformLocation(name), [&](GLint at) { glUniform3fv(at, 1, &value[0]); });
}

void Shader::SetVec4(const char* name, const glm::vec4& value)
{
    SetIfUsed(UniformLocation(name), [&](GLint at) { glUniform4fv(at, 1, &value[0]); });
}

void Shader::SetMat3(const char* name, const glm::mat3& value)
{
    SetIfUsed(UniformLocation(name), [&](GLint at) { glUniformMatrix3fv(at, 1, GL_FALSE, &value[0][0]); });
}

void Shader::SetMat4(const char* name, const glm::mat4& value)
{
    SetIfUsed(UniformLocation(name), [&](GLint at) { glUniformMatrix4fv(at, 1, GL_FALSE, &value[0][0]); });
}

void Shader::SetIntArray(const char* name, const int* values, int count)
{
    SetIfUsed(UniformLocation(name), [&](GLint at) { glUniform1iv(at, count, values); });
}

void Shader::SetVec4Array(const char* name, const glm::vec4* values, int count)
{
    SetIfUsed(UniformLocation(name), [&](GLint at) { glUniform4fv(at, count, &values[0].x); });
}

GLuint Shader::CompileStage(GLenum type, const std::string& source)
{
    const GLuint shader = glCreateShader(type);
#ifdef __EMSCRIPTEN__
    const std::string converted = ForWebGl(source);
    const char* text = converted.c_str();
#else
    const char* text = source.c_str();
#endif
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

bool Shader::StageCompiled(GLuint shader, const std::string& path)
{
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_FALSE) LogError("Shader compile failed ({}):\n{}", path, InfoLog(glGetShaderInfoLog, shader));
    return ok != GL_FALSE;
}

GLuint Shader::BuildProgram(const std::string& vertexPath, const std::string& fragmentPath,
                            const std::string& defines)
{
    const std::string vertexText = WithDefines(ReadAssetText(vertexPath), defines);
    const std::string fragmentText = WithDefines(ReadAssetText(fragmentPath), defines);
    if (vertexText.empty() || fragmentText.empty()) return 0;

    // Every status query waits for the driver to finish (in WebGL, for the
    // GPU process): a program that links needs only the one, and a stage
    // that did not compile always fails the link.
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexText);
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentText);
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);

    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_FALSE) {
        // Both stages are asked so every error of a program is reported.
        const bool vertexCompiled = StageCompiled(vertex, vertexPath);
        const bool fragmentCompiled = StageCompiled(fragment, fragmentPath);
        if (vertexCompiled && fragmentCompiled)
            LogError("Shader link failed ({} + {}):\n{}", vertexPath, fragmentPath,
                     InfoLog(glGetProgramInfoLog, program));
        glDeleteProgram(program);
        program = 0;
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

bool Shader::Reload()
{
    const GLuint next = BuildProgram(m_VertexPath, m_FragmentPath, m_Defines);
    if (next == 0) return false;
    if (m_Program != 0) glDeleteProgram(m_Program);
    m_Program = next;
    m_UniformCache.clear();
    return true;
}

int Shader::ReloadAll()
{
    const auto& registry = g_ShaderRegistry();
    int reloaded = 0;
    for (Shader* shader : registry) {
        if (shader->Reload()) ++reloaded;
    }
    LogInfo("Reloaded {}/{} shaders", reloaded, registry.size());
    return reloaded;
}

} // namespace qel
