// Tests of the ".qelmesh" model file reader and writer.
#include "world/MeshFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>

namespace qel {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Returns the four bytes of value in the machine's own byte order. The written-file checks below
// compare against these bytes, so the format is expected to use the same order.
std::string U32(uint32_t value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Builds the 16-byte header: four magic bytes, then version, vertex count and index count as
// 32-bit words. For example, Header(5, 6) is "QELM" followed by the words 1, 5 and 6. The defaults
// give a header the reader accepts, and the cases override magic or version to make bad ones.
std::string Header(uint32_t vertexCount, uint32_t indexCount, const std::string& magic = "QELM",
                   uint32_t version = 1)
{
    return magic + U32(version) + U32(vertexCount) + U32(indexCount);
}

// Vertices whose every float differs.
std::vector<MeshVertex> SampleVertices(int count)
{
    std::vector<MeshVertex> vertices(count);
    for (int i = 0; i < count; ++i) {
        // Each vertex has 11 floats (3 + 3 + 2 + 3), which makes the 44 bytes per vertex in
        // FullSize. Steps of 11 give every float in the array its own value: vertex 1 holds 11
        // through 21. A shifted or swapped read therefore cannot pass as equal.
        const float b = 11.0f * i;
        vertices[i].position = {b, b + 1, b + 2};
        vertices[i].normal = {b + 3, b + 4, b + 5};
        vertices[i].uv = {b + 6, b + 7};
        vertices[i].color = {b + 8, b + 9, b + 10};
    }
    return vertices;
}

bool SameVertices(const std::vector<MeshVertex>& a, const std::vector<MeshVertex>& b)
{
    // The size check has to come first, because memcmp reads a.size() vertices from both arrays.
    // It compares exact bit patterns rather than float values.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(MeshVertex)) == 0;
}

// Holds the three out-parameters of ReadMeshFile together with its result. ok stays false until a
// read succeeds.
struct Model
{
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    std::string texture;
    bool ok = false;
};

Model Read(const fs::path& path)
{
    Model m;
    m.ok = ReadMeshFile(path.string(), m.vertices, m.indices, m.texture);
    return m;
}

// A three-vertex, one-triangle model with a texture path, as file bytes.
std::string TriangleFile(const std::string& texture = "Textures/rock.png")
{
    const std::vector<MeshVertex> v = SampleVertices(3);
    // The vertices go in as raw memory, byte for byte, as the writer is expected to lay them out.
    std::string vertexBytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(MeshVertex));
    // After the vertices come the indices 0, 1, 2, then the path length as a 32-bit word, then the
    // path bytes with no terminator.
    return Header(3, 3) + vertexBytes + U32(0) + U32(1) + U32(2) + U32(texture.size()) + texture;
}

// A file of the given size whose header claims the given counts; the rest
// is a hole that reads as zeros.
void WriteSparse(const fs::path& path, uint32_t vertexCount, uint32_t indexCount, std::uintmax_t size)
{
    WriteFile(path, Header(vertexCount, indexCount));
    // resize_file grows the file without writing its tail. This lets headers claiming tens of
    // millions of vertices get a file of the full size at little cost.
    fs::resize_file(path, size);
}

std::uintmax_t FullSize(uint64_t vertexCount, uint64_t indexCount)
{
    // Counts 16 header bytes, 44 per vertex, 4 per index and the 4-byte path length, but not the
    // path itself. For example, FullSize(5, 6) = 16 + 220 + 24 + 4 = 264.
    return 16 + 44 * vertexCount + 4 * indexCount + 4;
}

TEST(MeshFile, WriteThenReadGivesTheSameModel)
{
    TempDir dir;
    const fs::path path = dir / "Assets/Models/deep/tree.qelmesh";
    const std::vector<MeshVertex> vertices = SampleVertices(5);
    const std::vector<uint32_t> indices = {0, 1, 2, 2, 3, 4};
    // None of the folders above the file exist yet, so the writer is expected to create
    // "Assets/Models/deep".
    ASSERT_TRUE(WriteMeshFile(path.string(), vertices, indices, "Assets/Textures/bark.png"));

    const std::string bytes = ReadFile(path);
    // 264 bytes for the arrays and header, plus the 24 bytes of the texture path, gives 288.
    ASSERT_EQ(bytes.size(), FullSize(5, 6) + 24);
    EXPECT_EQ(bytes.substr(0, 16), Header(5, 6));
    // Offset 16 + 220 + 24 = 260 is where the path length word starts.
    EXPECT_EQ(bytes.substr(16 + 44 * 5 + 4 * 6), U32(24) + "Assets/Textures/bark.png");
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";

    const Model m = Read(path);
    ASSERT_TRUE(m.ok);
    EXPECT_TRUE(SameVertices(m.vertices, vertices));
    EXPECT_EQ(m.indices, indices);
    EXPECT_EQ(m.texture, "Assets/Textures/bark.png");
}

TEST(MeshFile, EmptyModelIsTwentyBytesAndValid)
{
    TempDir dir;
    ASSERT_TRUE(WriteMeshFile((dir / "e.qelmesh").string(), {}, {}, ""));
    EXPECT_EQ(ReadFile(dir / "e.qelmesh"), Header(0, 0) + U32(0));
    Model m;
    m.vertices = SampleVertices(2);  // previous contents are replaced
    m.indices = {7};
    m.texture = "old";
    // Reading into filled vectors and a filled string must replace their contents, not append to
    // them.
    ASSERT_TRUE(ReadMeshFile((dir / "e.qelmesh").string(), m.vertices, m.indices, m.texture));
    EXPECT_TRUE(m.vertices.empty());
    EXPECT_TRUE(m.indices.empty());
    EXPECT_TRUE(m.texture.empty());
}

TEST(MeshFile, OverwriteReplacesTheFile)
{
    TempDir dir;
    const std::string path = (dir / "m.qelmesh").string();
    ASSERT_TRUE(WriteMeshFile(path, SampleVertices(4), {0, 1, 2, 1, 2, 3}, "long/texture/path.png"));
    // The second model is shorter than the first. A read that still sees old bytes would show that
    // the file was not truncated.
    ASSERT_TRUE(WriteMeshFile(path, SampleVertices(3), {2, 1, 0}, ""));
    const Model m = Read(path);
    ASSERT_TRUE(m.ok);
    EXPECT_TRUE(SameVertices(m.vertices, SampleVertices(3)));
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(m.texture, "");
}

TEST(MeshFile, ReplacingTheTexturePathKeepsTheArraysAndRefusesWhatIsNoModel)
{
    TempDir dir;
    const std::string path = (dir / "m.qelmesh").string();
    ASSERT_TRUE(WriteMeshFile(path, SampleVertices(4), {0, 1, 2, 1, 2, 3}, "Assets/Textures/rock.png"));
    for (const std::string& texture :
         std::vector<std::string>{"Assets/Textures/rock_2.png", "", "a.png", std::string(4096, 'x')}) {
        ASSERT_TRUE(ReplaceMeshFileTexture(path, texture)) << texture;
        // FullSize(4, 6) is 220, so the file shrinks for the empty path and grows for the
        // 4096-byte one. The arrays in front of the path stay where they were.
        EXPECT_EQ(fs::file_size(path), FullSize(4, 6) + texture.size());
        const Model m = Read(path);
        ASSERT_TRUE(m.ok);
        EXPECT_TRUE(SameVertices(m.vertices, SampleVertices(4)));
        EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
        EXPECT_EQ(m.texture, texture);
    }
    // Longer than the reader takes, or no model file at all: left as it is.
    EXPECT_FALSE(ReplaceMeshFileTexture(path, std::string(4097, 'x')));
    // A header claiming 3 vertices and 3 indices, with no body after it.
    WriteFile(dir / "short.qelmesh", Header(3, 3));
    // A complete triangle file whose only fault is its magic.
    WriteFile(dir / "other.qelmesh", "QELX" + TriangleFile().substr(4));
    for (const char* name : {"short.qelmesh", "other.qelmesh"}) {
        const std::string before = ReadFile(dir / name);
        EXPECT_FALSE(ReplaceMeshFileTexture((dir / name).string(), "a.png")) << name;
        // A refused replacement must leave every byte of the file unchanged.
        EXPECT_EQ(ReadFile(dir / name), before) << name;
    }
    EXPECT_FALSE(ReplaceMeshFileTexture((dir / "missing.qelmesh").string(), "a.png"));
    // After all the refusals, the last accepted path (4096 'x' bytes) is still in place.
    EXPECT_EQ(Read(path).texture, std::string(4096, 'x'));
}

TEST(MeshFile, WriteFailsWhenThePathCannotBeAFile)
{
    TempDir dir;
    WriteFile(dir / "file", "x");
    fs::create_directories(dir / "folder");
    // The three cases are a path under a regular file, an existing folder, and the temporary
    // folder itself with a trailing separator.
    for (const fs::path& path : {dir / "file/m.qelmesh", dir / "folder", dir.Path() / ""}) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(WriteMeshFile(path.string(), SampleVertices(3), {0, 1, 2}, ""));
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_EQ(ReadFile(dir / "file"), "x");
    // Only "file" and "folder" remain in the folder, so no failed write left anything behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

// Writes a good model, then under a file size limit a large one over it:
// the large write must report false and leave the good model intact.
bool FailedWriteKeepsThePreviousFile()
{
    TempDir dir;
    const std::string path = (dir / "m.qelmesh").string();
    WriteMeshFile(path, SampleVertices(3), {0, 1, 2}, "a.png");
    const std::string before = ReadFile(path);
    // With SIGXFSZ ignored, going past the size limit makes the write call fail with an error
    // instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit are 4096 bytes. The first model is 16 + 132 + 12 + 4 + 5 =
    // 169 bytes. The large one is 16 + 44000 + 12000 + 4 = 56020 bytes, far over the limit.
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written = WriteMeshFile(path, SampleVertices(1000), std::vector<uint32_t>(3000, 0), "");
    // A single entry means that no partial or temporary file survived the failure.
    return !written && ReadFile(path) == before &&
           std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()) == 1;
}

// Death tests re-run the test program (GL tests in it leave driver threads).
TEST(MeshFileDeathTest, FailedWriteKeepsThePreviousFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The limit and the ignored signal stay inside the child process that EXPECT_EXIT runs. Exit
    // code 0 carries the result back out.
    EXPECT_EXIT(std::exit(FailedWriteKeepsThePreviousFile() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(MeshFile, HeaderChecks)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // The two length cases set the longest path the reader takes at 4096 bytes. The trailing-bytes
    // case shows that anything after the path is ignored.
    const Case cases[] = {
        {"empty file", "", false},
        {"short header", Header(0, 0).substr(0, 15), false},
        {"wrong magic", Header(0, 0, "QELX") + U32(0), false},
        {"lower-case magic", Header(0, 0, "qelm") + U32(0), false},
        {"version 0", Header(0, 0, "QELM", 0) + U32(0), false},
        {"version 2", Header(0, 0, "QELM", 2) + U32(0), false},
        {"no texture length", Header(0, 0), false},
        {"short texture length", Header(0, 0) + U32(0).substr(0, 3), false},
        {"texture length 4096", Header(0, 0) + U32(4096) + std::string(4096, 'p'), true},
        {"texture length 4097", Header(0, 0) + U32(4097) + std::string(4097, 'p'), false},
        {"trailing bytes", TriangleFile() + "garbage after the path", true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "m.qelmesh", c.bytes);
        const Model m = Read(dir / "m.qelmesh");
        EXPECT_EQ(m.ok, c.valid);
        // Only the TriangleFile case has three indices, so only the trailing-bytes case checks its
        // path.
        if (c.valid && m.indices.size() == 3) {
            EXPECT_EQ(m.texture, "Textures/rock.png");
        }
    }
}

// Files large enough for their counts (holes read as zeros, so every index
// is 0), so only the limits decide.
TEST(MeshFile, CountLimits)
{
    struct Case
    {
        uint32_t vertices;
        uint32_t indices;
        bool valid;
    };
    // The largest counts accepted are 20,000,000 vertices and 60,000,000 indices. The index cases
    // use one vertex so that the all-zero indices stay below the vertex count.
    const Case cases[] = {
        {20000000, 0, true},
        {20000001, 0, false},
        {1, 60000000, true},
        {1, 60000001, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.vertices << " vertices, " << c.indices << " indices");
        // For the largest vertex case, the file is 16 + 880,000,000 + 4 bytes, nearly all of it
        // hole.
        WriteSparse(dir / "big.qelmesh", c.vertices, c.indices, FullSize(c.vertices, c.indices));
        const Model m = Read(dir / "big.qelmesh");
        EXPECT_EQ(m.ok, c.valid);
        if (c.valid) {
            EXPECT_EQ(m.vertices.size(), c.vertices);
            EXPECT_EQ(m.indices.size(), c.indices);
        }
    }
}

TEST(MeshFile, IndexMustBeBelowTheVertexCount)
{
    TempDir dir;
    const std::string path = (dir / "m.qelmesh").string();
    // The writer does not check the indices. Index 3 is refused on read because there are only
    // three vertices.
    ASSERT_TRUE(WriteMeshFile(path, SampleVertices(3), {0, 1, 2, 2, 1, 3}, ""));
    EXPECT_FALSE(Read(path).ok);
    ASSERT_TRUE(WriteMeshFile(path, SampleVertices(3), {0, 1, 2, 2, 1, 0xFFFFFFFFu}, ""));
    EXPECT_FALSE(Read(path).ok);
    // With a fourth vertex, the same index 3 is accepted.
    ASSERT_TRUE(WriteMeshFile(path, SampleVertices(4), {0, 1, 2, 2, 1, 3}, ""));
    EXPECT_TRUE(Read(path).ok);
}

TEST(MeshFile, TruncatedFiles)
{
    const std::string full = TriangleFile("tex.png");  // 16 + 132 + 12 + 4 + 7 bytes
    struct Case
    {
        const char* name;
        std::size_t size;
        bool valid;
        std::string texture;
    };
    // Both the arrays and the length word must be whole. The last two cases show that a path cut
    // short still reads, with its missing bytes returned as zeros, as the expected textures state.
    const Case cases[] = {
        {"inside the vertices", 16 + 100, false, ""},
        {"after the vertices", 16 + 132, false, ""},
        {"inside the indices", 16 + 132 + 6, false, ""},
        {"inside the texture length", 16 + 132 + 12 + 2, false, ""},
        {"before the texture path", 16 + 132 + 12 + 4, true, std::string(7, '\0')},
        {"inside the texture path", 16 + 132 + 12 + 4 + 3, true, std::string("tex") + std::string(4, '\0')},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "m.qelmesh", full.substr(0, c.size));
        const Model m = Read(dir / "m.qelmesh");
        EXPECT_EQ(m.ok, c.valid);
        if (c.valid) {
            EXPECT_TRUE(SameVertices(m.vertices, SampleVertices(3)));
            EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2}));
            EXPECT_EQ(m.texture, c.texture);
        }
    }
}

TEST(MeshFile, ReadRefusesWhatIsNotARegularFile)
{
    TempDir dir;
    fs::create_directories(dir / "folder.qelmesh");
    // A folder, a missing file and an empty path are all refused.
    EXPECT_FALSE(Read(dir / "folder.qelmesh").ok);
    EXPECT_FALSE(Read(dir / "missing.qelmesh").ok);
    EXPECT_FALSE(Read("").ok);
}

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak resident size, in KiB on Linux. It only rises, so the difference below
    // is the growth caused by the reads.
    return usage.ru_maxrss;
}

// Short files whose headers claim huge counts are refused without taking
// memory for them.
bool HostileHeadersAllocateNothing()
{
    // That is 32 MiB. Honouring the claimed counts would take 20,000,000 × 44 = 880,000,000 bytes
    // for the vertices alone.
    constexpr long kAllowedGrowthKiB = 32 * 1024;
    TempDir dir;
    const std::string bytesOnly = Header(20000000, 60000000);
    WriteFile(dir / "hostile16.qelmesh", bytesOnly);
    // The first file is just the 16-byte header. The second adds a zero path length.
    WriteFile(dir / "hostile20.qelmesh", bytesOnly + U32(0));
    // Big enough for the vertices but not for the indices.
    WriteSparse(dir / "sparse.qelmesh", 1000, 60000000, FullSize(1000, 0));
    const long before = PeakResidentKiB();
    bool anyValid = false;
    for (const char* name : {"hostile16.qelmesh", "hostile20.qelmesh", "sparse.qelmesh"})
        anyValid = anyValid || Read(dir / name).ok;
    return !anyValid && PeakResidentKiB() - before < kAllowedGrowthKiB;
}

// Runs in a fresh process so that the peak starts low.
TEST(MeshFileDeathTest, HostileHeaderAllocatesNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(HostileHeadersAllocateNothing() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace qel
