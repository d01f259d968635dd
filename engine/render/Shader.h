// A GLSL program built from two asset sources (with optional #define lines
// for variants of one source), with named uniform setters. Every live Shader
// is registered so ReloadAll can rebuild them all (F5).
#pragma once

#include <glad/gl.h>
#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <unordered_map>

namespace qel {

class Shader
{
public:
    // Never null; Program() is 0 when the build failed (the errors are logged).
    // `defines` (lines such as "#define NAME\n") go after each stage's
    // #version line.
    static std::unique_ptr<Shader> Load(const std::string& vertexPath, const std::string& fragmentPath,
                                        std::string defines = {});

    Shader(std::string vertexPath, std::string fragmentPath, std::string defines = {});
    ~Shader();
    // The registry holds this object's address.
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // glUseProgram(program); with program 0 nothing is drawn.
    void Bind() const;

    // Cached per name, misses (-1) included.
    GLint UniformLocation(const char* name);

    // These act on the currently bound program; call Bind first. A name the
    // program does not use (location -1) makes no GL call.
    void SetInt(const char* name, int value);
    void SetFloat(const char* name, float value);
    void SetVec2(const char* name, const glm::vec2& value);
    void SetVec3(const char* name, const glm::vec3& value);
    void SetVec4(const char* name, const glm::vec4& value);
    void SetMat3(const char* name, const glm::mat3& value);
    void SetMat4(const char* name, const glm::mat4& value);
    void SetIntArray(const char* name, const int* values, int count);
    void SetVec4Array(const char* name, const glm::vec4* values, int count);

    // One stage handed to the driver to compile; its status is not asked.
    static GLuint CompileStage(GLenum type, const std::string& source);
    // Whether a stage compiled; logs its compile error when not.
    static bool StageCompiled(GLuint shader, const std::string& path);
    // Reads, compiles and links; 0 on any failure.
    static GLuint BuildProgram(const std::string& vertexPath, const std::string& fragmentPath,
                               const std::string& defines = {});

    // Rebuilds from the current sources; on failure the old program stays.
    bool Reload();
    // Reloads every registered shader, logs "Reloaded n/m shaders" and
    // returns n.
    static int ReloadAll();

    GLuint Program() const { return m_Program; }
    const std::string& VertexPath() const { return m_VertexPath; }
    const std::string& FragmentPath() const { return m_FragmentPath; }
    const std::unordered_map<std::string, GLint>& UniformCache() const { return m_UniformCache; }

private:
    GLuint m_Program = 0;
    std::string m_VertexPath;
    std::string m_FragmentPath;
    std::string m_Defines;
    std::unordered_map<std::string, GLint> m_UniformCache;
};

} // namespace qel
