// A landed model's buffers filled on the upload thread: once taken, the
// mesh draws from exactly the model's records, with its bounds and texture;
// an empty model gives none.
#include "editor/ModelUpload.h"

#include "TestSupport.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Upper bound on the upload thread, so a hang fails the test instead of blocking.
constexpr auto kUploadTimeout = std::chrono::seconds(30);

// Polls every millisecond and returns Done at the end, so a timeout reads as false.
bool WaitDone(const qel::ModelUpload& upload)
{
    const auto deadline = std::chrono::steady_clock::now() + kUploadTimeout;
    while (!upload.Done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return upload.Done();
}

// The first count elements of a buffer, read back.
template <typename T>
std::vector<T> BufferContents(GLuint buffer, std::size_t count)
{
    std::vector<T> contents(count);
    // Reading through GL_COPY_READ_BUFFER leaves the array and element bindings alone. It needs a
    // current context.
    glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(T)), contents.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return contents;
}

TEST(ModelUpload, TakenMeshHoldsTheModelsRecordsBoundsAndTexture)
{
    qel::test::GlContext gl;
    ASSERT_TRUE(gl.Ok());
    qel::ModelFileData data;
    data.mesh = qel::Mesh::RockData(7, 0.35f);
    data.texture = "Assets/Textures/Rock.png";
    // Copied before data is moved into the upload, to check against later.
    const qel::MeshData expected = data.mesh;
    qel::ModelUpload upload(static_cast<GLFWwindow*>(gl.Handle()), std::move(data));
    ASSERT_TRUE(WaitDone(upload));
    const std::unique_ptr<qel::CachedMesh> model = upload.Take();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->mesh, nullptr);
    EXPECT_EQ(model->texture, "Assets/Textures/Rock.png");
    EXPECT_EQ(model->mesh->IndexCount(), expected.indices.size());
    const qel::MeshBounds bounds = qel::Mesh::BoundsOf(expected.vertices);
    EXPECT_EQ(model->mesh->BoundsMin(), bounds.min);
    EXPECT_EQ(model->mesh->BoundsMax(), bounds.max);

    // Attribute 0's buffer and the element buffer are VAO state, so binding the mesh's VAO shows
    // which buffers it draws from.
    glBindVertexArray(model->mesh->Vao());
    GLint vbo = 0, ibo = 0;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &vbo);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &ibo);
    glBindVertexArray(0);
    const auto vertices = BufferContents<qel::MeshVertex>(static_cast<GLuint>(vbo), expected.vertices.size());
    const auto indices = BufferContents<std::uint32_t>(static_cast<GLuint>(ibo), expected.indices.size());
    // Vertices are compared byte by byte, so every field must match exactly.
    EXPECT_EQ(std::memcmp(vertices.data(), expected.vertices.data(), vertices.size() * sizeof(qel::MeshVertex)), 0);
    EXPECT_EQ(indices, expected.indices);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ModelUpload, AnEmptyModelGivesNone)
{
    qel::test::GlContext gl;
    ASSERT_TRUE(gl.Ok());
    qel::ModelUpload upload(static_cast<GLFWwindow*>(gl.Handle()), qel::ModelFileData());
    // With nothing to upload, Done is true at once without waiting, and Take gives no mesh.
    EXPECT_TRUE(upload.Done());
    EXPECT_EQ(upload.Take(), nullptr);
}

} // namespace
