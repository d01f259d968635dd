// The draw of one particle emitter: its instances uploaded to a buffer of
// its own and sent as one instanced, blended draw of camera-facing squares,
// inside the 3D renderer's scene (Renderer3D::BeginScene).
#pragma once

#include "render/GlObject.h"
#include "render/ParticleSystem.h"

#include <memory>
#include <vector>

namespace qel {

class Shader;

class ParticleBatch
{
public:
    ParticleBatch();
    ~ParticleBatch();
    ParticleBatch(const ParticleBatch&) = delete;
    ParticleBatch& operator=(const ParticleBatch&) = delete;

    // Copies the instances (drawn in their order) into the instance buffer.
    void Upload(const std::vector<ParticleInstance>& instances);
    // The last upload, blended over what is drawn, without writing depth.
    void Draw();

    int Count() const { return m_Count; }

private:
    std::unique_ptr<Shader> m_Shader;
    GlVertexArray m_Vao;
    GlBuffer m_Corners;
    GlBuffer m_Instances;
    std::size_t m_Capacity = 0;  // instances the buffer has room for
    int m_Count = 0;
};

} // namespace qel
