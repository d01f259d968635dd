// The particle draw: a corner buffer shared by the instances and an
// instance buffer that grows as needed.
#include "render/ParticleBatch.h"

#include "render/Camera.h"
#include "render/Renderer3D.h"
#include "render/Shader.h"

#include <glm/mat4x4.hpp>

#include <cstddef>

namespace qel {

namespace {

// Two triangles of a square, as a strip.
constexpr float kCorners[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};

} // namespace

// The vertex array records two streams: the four corners at attribute 0, one per vertex, and each
// instance's centre, size and colour at attributes 1 and 2, read from the buffer that Upload
// fills.
ParticleBatch::ParticleBatch()
    : m_Shader(Shader::Load("shaders/particles.vert", "shaders/particles.frag")),
      m_Vao(GlVertexArray::Create()),
      m_Corners(GlBuffer::Create()),
      m_Instances(GlBuffer::Create())
{
    glBindVertexArray(m_Vao.Get());
    glBindBuffer(GL_ARRAY_BUFFER, m_Corners.Get());
    // Uploaded once as static data: four corners of two floats each, drawn as a strip.
    glBufferData(GL_ARRAY_BUFFER, sizeof(kCorners), kCorners, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glEnableVertexAttribArray(0);

    // The vertex array keeps the buffer bound here for attributes 1 and 2, so Upload can give that
    // buffer new storage without touching the array.
    glBindBuffer(GL_ARRAY_BUFFER, m_Instances.Get());
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                          reinterpret_cast<const void*>(offsetof(ParticleInstance, positionSize)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                          reinterpret_cast<const void*>(offsetof(ParticleInstance, color)));
    for (GLuint attribute : {1u, 2u}) {
        glEnableVertexAttribArray(attribute);
        // A divisor of 1 moves these attributes on once per instance, so all four corners of a
        // square read the same centre, size and colour.
        glVertexAttribDivisor(attribute, 1);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

ParticleBatch::~ParticleBatch() = default;

void ParticleBatch::Upload(const std::vector<ParticleInstance>& instances)
{
    // The count is set even for an empty list, so Draw then skips, and the buffer keeps its old
    // contents.
    m_Count = static_cast<int>(instances.size());
    if (instances.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, m_Instances.Get());
    const auto bytes = static_cast<GLsizeiptr>(instances.size() * sizeof(ParticleInstance));
    // The buffer is orphaned each frame; it grows only when too small.
    if (instances.size() > m_Capacity) {
        glBufferData(GL_ARRAY_BUFFER, bytes, instances.data(), GL_STREAM_DRAW);
        m_Capacity = instances.size();
    } else {
        // With room for 100 instances, an upload of 150 reallocates to 150 with the data; a later
        // upload of 80 gets fresh storage for 150 and writes the 80 at its start.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_Capacity * sizeof(ParticleInstance)), nullptr,
                     GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, instances.data());
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ParticleBatch::Draw()
{
    if (m_Count == 0) return;
    const Camera& camera = Renderer3D::GetCamera();
    const glm::mat4 view = camera.View();
    m_Shader->Bind();
    Renderer3D::ApplyEnvironment(*m_Shader);
    // The view's first two rows: the camera's right and up in the world.
    m_Shader->SetVec3("u_CameraRight", glm::vec3(view[0][0], view[1][0], view[2][0]));
    m_Shader->SetVec3("u_CameraUp", glm::vec3(view[0][1], view[1][1], view[2][1]));

    const BlendedDrawing blended;
    glBindVertexArray(m_Vao.Get());
    // One call draws every particle: four strip vertices per instance, m_Count instances.
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, m_Count);
    glBindVertexArray(0);
    Renderer3D::GetStats().drawCalls += 1;
}

} // namespace qel
