// The upload thread of one model on its hidden shared context.
#include "editor/ModelUpload.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include <utility>

namespace qel {

namespace {

template <typename T>
GlBuffer FilledBuffer(const std::vector<T>& list)
{
    GlBuffer buffer = GlBuffer::Create();
    // A binding point without a vertex array: where it is bound later is free.
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.Get());
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(T)), list.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return buffer;
}

} // namespace

ModelUpload::ModelUpload(GLFWwindow* window, ModelFileData&& data)
    : m_Data(std::move(data)), m_IndexCount(static_cast<std::uint32_t>(m_Data.mesh.indices.size()))
{
    if (m_IndexCount != 0) m_Context.emplace(window);
    if (m_Context && m_Context->Get() != nullptr) m_Fill.emplace("qel-model-fill", [this] { Fill(); });
}

ModelUpload::~ModelUpload()
{
    // The thread first: it may still use the context.
    m_Fill.reset();
}

std::unique_ptr<CachedMesh> ModelUpload::Take()
{
    if (m_IndexCount == 0) return nullptr;
    auto model = std::make_unique<CachedMesh>();
    model->texture = std::move(m_Data.texture);
    if (!m_Vbo) {
        // No shared context: filled here, as any model is.
        model->mesh = std::make_unique<Mesh>(m_Data.mesh);
    } else {
        model->mesh = std::make_unique<Mesh>(m_Vbo.Release(), m_Ibo.Release(), m_IndexCount, m_Bounds);
    }
    AttachModelSkin(*model, m_Data.skin);
    m_Data = ModelFileData();
    m_IndexCount = 0;
    return model;
}

void ModelUpload::Fill()
{
    glfwMakeContextCurrent(m_Context->Get());
    m_Bounds = Mesh::BoundsOf(m_Data.mesh.vertices);
    m_Vbo = FilledBuffer(m_Data.mesh.vertices);
    m_Ibo = FilledBuffer(m_Data.mesh.indices);
    // Whole before the window's context draws from them.
    glFinish();
    glfwMakeContextCurrent(nullptr);
    // Freed here too: giving back a gigabyte takes a while.
    m_Data.mesh = MeshData();
}

} // namespace qel
