// Tests of the project asset root and the texture and model caches.
#include "world/AssetCache.h"

#include "services/Audio.h"
#include "world/MeshFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace qel {
namespace {

namespace fs = std::filesystem;
using test::CountLines;
using test::TempDir;
using test::WriteFile;

// A solid-colour PNG of the given size.
void WritePng(const fs::path& path, int width, int height)
{
    // Creates the parent folders first, because the temp folder starts empty and paths such as
    // "Textures/a.png" need their folder before stbi_write_png can write into it.
    fs::create_directories(path.parent_path());
    // Four channels per pixel, each byte 200. A 4 x 2 image is 32 bytes; the tests only look at
    // its width and height.
    const std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 200);
    // stbi_write_png returns zero on failure. An ASSERT in a void helper returns from the helper
    // only, so the calling test goes on and fails on its own later checks.
    ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4));
}

// A model of `triangles` triangles whose positions span (0, 0, 0)-(triangles, 2, 3).
void WriteModel(const fs::path& path, int triangles, const std::string& texture = "")
{
    // Every triangle gets three vertices of its own, with none shared. The index count is
    // therefore always 3 * triangles, which is what the IndexCount checks below rely on (1 → 3, 2
    // → 6, 3 → 9).
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    for (int t = 0; t < triangles; ++t) {
        // Triangle t spans x from t to t + 1, y from 0 to 2 and z from 0 to 3. With 2 triangles
        // the bounds are (0, 0, 0)-(2, 2, 3), as ModelLoadsWithBoundsAndTexture expects.
        for (const glm::vec3& p : {glm::vec3(t, 0, 0), glm::vec3(t + 1, 2, 0), glm::vec3(t, 0, 3)}) {
            indices.push_back(static_cast<uint32_t>(vertices.size()));
            // Only the position changes between vertices. The other fields are fixed and no test
            // reads them back.
            vertices.push_back({p, {0, 1, 0}, {0, 0}, {1, 1, 1}});
        }
    }
    // The texture string is stored in the file and comes back as CachedMesh::texture.
    ASSERT_TRUE(WriteMeshFile(path.string(), vertices, indices, texture));
}

// Moves the file's time by the given number of seconds.
void ShiftFileTime(const fs::path& path, int seconds)
{
    // A negative count moves the time backwards. This lets the reload test show that any change of
    // time reloads, not only a newer one.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

// Rewrites the file while keeping its time, so only polling the time can
// notice the change.
template <typename Write>
void RewriteKeepingTime(const fs::path& path, Write write)
{
    // The time is captured before the write and restored after it. The content changes while the
    // time stays equal, so a cache that compares only times must keep its old entry.
    const auto time = fs::last_write_time(path);
    write();
    fs::last_write_time(path, time);
}

TEST(AssetPaths, ResolveAgainstTheRoot)
{
    struct Case
    {
        const char* root;
        const char* path;
        const char* resolved;
    };
    // The rows cover an empty root (path unchanged), a trailing slash on the root (no doubled
    // slash), no normalising of "//./" in the path, a relative root, and absolute paths that
    // ignore the root whatever it is.
    const Case cases[] = {
        {"", "Textures/a.png", "Textures/a.png"},
        {"/projects/demo", "Textures/a.png", "/projects/demo/Textures/a.png"},
        {"/projects/demo/", "Textures/a.png", "/projects/demo/Textures/a.png"},
        {"/projects/demo", "Textures//./a.png", "/projects/demo/Textures//./a.png"},
        {"relative/root", "a.png", "relative/root/a.png"},
        {"/projects/demo", "/elsewhere//a.png", "/elsewhere//a.png"},
        {"", "/elsewhere/a.png", "/elsewhere/a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "root '" << c.root << "', path '" << c.path << "'");
        SetAssetRoot(c.root);
        // AssetRoot returns the text exactly as given, trailing slash included.
        EXPECT_EQ(AssetRoot(), c.root);
        EXPECT_EQ(ResolveAssetPath(c.path), c.resolved);
    }
    // The root is process-wide state, so it is reset for the tests that follow.
    SetAssetRoot("");
}

TEST(AssetPaths, FileModTime)
{
    TempDir dir;
    WriteFile(dir / "a.txt", "a");
    const fs::path a = dir / "a.txt";
    // The value is the raw count of the filesystem clock, so it can be compared directly with
    // std::filesystem::last_write_time.
    EXPECT_EQ(FileModTime(a.string()), fs::last_write_time(a).time_since_epoch().count());
    // A folder has a time of its own and is not reported as missing.
    EXPECT_NE(FileModTime(dir.Path().string()), kMissingFileTime);
    EXPECT_EQ(FileModTime((dir / "missing").string()), kMissingFileTime);
    EXPECT_EQ(FileModTime(""), kMissingFileTime);
    // A path with an embedded NUL must count as missing. It must not be cut at the NUL and match
    // "a.txt", which does exist.
    EXPECT_EQ(FileModTime(a.string() + std::string(1, '\0') + "x"), kMissingFileTime);
}

// The root goes to the audio service on every call; an unchanged root keeps
// the cached entries.
TEST(AssetPaths, RootGoesToTheAudioService)
{
    // The last argument 0 keeps any OpenAL Soft driver already chosen in the environment.
    // Otherwise the null driver lets Audio::Init run without sound hardware.
    setenv("ALSOFT_DRIVERS", "null", 0);
    Audio::Init();
    SetAssetRoot("/projects/demo");
    EXPECT_EQ(g_Audio->projectFolder, "/projects/demo");
    // The folder is cleared by hand, and the same root is then set again. This proves the root is
    // sent on every call, even when it has not changed.
    g_Audio->projectFolder.clear();
    SetAssetRoot("/projects/demo");
    EXPECT_EQ(g_Audio->projectFolder, "/projects/demo");
    SetAssetRoot("");
    EXPECT_EQ(g_Audio->projectFolder, "");
    Audio::Shutdown();
}

// The GL context is needed because the caches upload textures and meshes. The root points at a
// fresh temp folder, so relative asset paths resolve inside it.
class AssetCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Gl.Ok());
        SetAssetRoot(m_Dir.Path().string());
    }
    void TearDown() override
    {
        // The caches are emptied here while m_Gl is still alive, since members are destroyed only
        // after TearDown. Clearing them also stops entries from this temp folder from reaching the
        // next test.
        ClearAssetCaches();
        SetAssetRoot("");
    }

    fs::path At(const std::string& rel) const { return m_Dir / rel; }

    test::GlContext m_Gl;
    TempDir m_Dir;
};

TEST_F(AssetCache, EmptyPathIsNull)
{
    EXPECT_EQ(GetTexture(""), nullptr);
    EXPECT_EQ(GetMesh(""), nullptr);
}

TEST_F(AssetCache, ModelLoadsWithBoundsAndTexture)
{
    WriteModel(At("Models/rocks.qelmesh"), 2, "Textures/rock.png");
    CachedMesh* model = GetMesh("Models/rocks.qelmesh");
    // Both pointers are asserted because the checks below dereference model->mesh.
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->mesh, nullptr);
    EXPECT_NE(model->mesh->Vao(), 0u);
    // Two triangles of three indices each give 6.
    EXPECT_EQ(model->mesh->IndexCount(), 6u);
    EXPECT_EQ(model->mesh->BoundsMin(), glm::vec3(0, 0, 0));
    EXPECT_EQ(model->mesh->BoundsMax(), glm::vec3(2, 2, 3));
    EXPECT_EQ(model->texture, "Textures/rock.png");
    // A second lookup of an unchanged file returns the same entry pointer.
    EXPECT_EQ(GetMesh("Models/rocks.qelmesh"), model);
}

TEST_F(AssetCache, TextureFollowsItsFile)
{
    // A missing texture gives null, not the fallback texture. Asking twice shows the miss does not
    // stop a later load once the file exists.
    EXPECT_EQ(GetTexture("Textures/a.png"), nullptr);
    EXPECT_EQ(GetTexture("Textures/a.png"), nullptr);

    WritePng(At("Textures/a.png"), 4, 2);
    Texture* texture = GetTexture("Textures/a.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 4);
    EXPECT_EQ(texture->Height(), 2);
    EXPECT_EQ(GetTexture("Textures/a.png"), texture);

    fs::remove(At("Textures/a.png"));
    // The file is checked on every lookup: once it is removed, the entry is no longer returned.
    EXPECT_EQ(GetTexture("Textures/a.png"), nullptr);
}

// Equal times keep the entry, whatever the content; any other time reloads,
// also one that moved backwards.
TEST_F(AssetCache, ReloadsWhenTheFileTimeChanges)
{
    const fs::path model = At("m.qelmesh");
    const fs::path image = At("t.png");
    WriteModel(model, 1);
    WritePng(image, 1, 1);
    const CachedMesh* m = GetMesh("m.qelmesh");
    const Texture* t = GetTexture("t.png");
    ASSERT_TRUE(m && t);

    // Both files grow but keep their times. The lookups still return the original pointers, with 3
    // indices and width 1.
    RewriteKeepingTime(model, [&] { WriteModel(model, 2); });
    RewriteKeepingTime(image, [&] { WritePng(image, 2, 2); });
    EXPECT_EQ(GetMesh("m.qelmesh"), m);
    EXPECT_EQ(GetMesh("m.qelmesh")->mesh->IndexCount(), 3u);
    EXPECT_EQ(GetTexture("t.png"), t);
    EXPECT_EQ(GetTexture("t.png")->Width(), 1);

    // The shifts add up: -3600 first, then +7200 from there. Each step changes the time, so each
    // step must reload (2 triangles → 6 indices, then 3 → 9).
    for (int shift : {-3600, 7200}) {
        SCOPED_TRACE(shift);
        ShiftFileTime(model, shift);
        ShiftFileTime(image, shift);
        RewriteKeepingTime(model, [&] { WriteModel(model, shift < 0 ? 2 : 3); });
        RewriteKeepingTime(image, [&] { WritePng(image, shift < 0 ? 2 : 3, 2); });
        ASSERT_NE(GetMesh("m.qelmesh"), nullptr);
        EXPECT_EQ(GetMesh("m.qelmesh")->mesh->IndexCount(), shift < 0 ? 6u : 9u);
        ASSERT_NE(GetTexture("t.png"), nullptr);
        EXPECT_EQ(GetTexture("t.png")->Width(), shift < 0 ? 2 : 3);
    }
}

TEST_F(AssetCache, InvalidModelWarnsOncePerFileVersion)
{
    // Three default vertices allow indices 0 to 2, so {0, 1, 3} points past the end.
    const std::vector<MeshVertex> triangle(3);
    struct Case
    {
        const char* name;
        std::function<void(const fs::path&)> write;
    };
    const Case cases[] = {
        {"zero indices", [&](const fs::path& p) { WriteMeshFile(p.string(), triangle, {}, ""); }},
        {"index out of range", [&](const fs::path& p) { WriteMeshFile(p.string(), triangle, {0, 1, 3}, ""); }},
        {"not a model", [](const fs::path& p) { WriteFile(p, "QELX and more"); }},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("Models/") + c.name + ".qelmesh";
        c.write(At(name));
        ::testing::internal::CaptureStderr();
        // Three lookups of one file version give one warning. The failure is remembered per
        // version, not retried each call.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(GetMesh(name), nullptr);
        // A new time makes a new file version, which brings exactly one more warning. That gives 2
        // warnings across the 6 lookups.
        ShiftFileTime(At(name), 10);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(GetMesh(name), nullptr);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(CountLines(err, "[Qel][warn] Could not load model " + name), 2) << err;
    }
}

TEST_F(AssetCache, MissingModelIsSilentAndLoadsOnceItExists)
{
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GetMesh("Models/later.qelmesh"), nullptr);
    EXPECT_EQ(GetMesh("Models/later.qelmesh"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The file appears without any time shift, and the very next lookup loads it.
    WriteModel(At("Models/later.qelmesh"), 1);
    EXPECT_NE(GetMesh("Models/later.qelmesh"), nullptr);
}

TEST_F(AssetCache, UndecodableImageGivesTheMagentaTextureOncePerFileVersion)
{
    WriteFile(At("broken.png"), "not an image");
    ::testing::internal::CaptureStderr();
    // An image that cannot be decoded still gives a non-null 1 x 1 texture. The second lookup
    // returns the same pointer and logs nothing more.
    Texture* texture = GetTexture("broken.png");
    EXPECT_EQ(GetTexture("broken.png"), texture);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 1);
    EXPECT_EQ(CountLines(err, "Failed to load texture"), 1) << err;
}

TEST_F(AssetCache, TextureWithoutMemoryUploadsMagentaWithTheReason)
{
    // The read result is built by hand, so only the upload step is tested. No file named big.png
    // exists.
    ReadTextureFile read;
    read.resolved = At("big.png").string();
    read.fileTime = 1;
    read.image = NotEnoughMemory(read.resolved, 16384, 16384);
    ::testing::internal::CaptureStderr();
    const std::unique_ptr<Texture> texture = UploadReadTexture(read);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 1);
    EXPECT_EQ(texture->Height(), 1);
    // The message names the resolved path, then the reason made by NotEnoughMemory with the base
    // name and the requested size.
    EXPECT_EQ(CountLines(err, "[Qel][error] Failed to load texture " + read.resolved +
                                  ": not enough memory to read big.png (16384 x 16384)"),
              1)
        << err;
}

TEST_F(AssetCache, DifferentSpellingsAreDifferentEntries)
{
    WritePng(At("a.png"), 1, 1);
    // Entries are keyed by the text as given. "a.png" and "./a.png" name one file but get two
    // separate textures.
    Texture* plain = GetTexture("a.png");
    Texture* dotted = GetTexture("./a.png");
    ASSERT_TRUE(plain && dotted);
    EXPECT_NE(plain, dotted);
    EXPECT_EQ(GetTexture("a.png"), plain);
}

TEST_F(AssetCache, PathWithNulIsMissing)
{
    WritePng(At("a.png"), 1, 1);
    WriteModel(At("m.qelmesh"), 1);
    const std::string nul(1, '\0');
    // An embedded NUL makes the path missing in both caches, even though the part before it names
    // a real file.
    EXPECT_EQ(GetTexture("a.png" + nul + "x"), nullptr);
    EXPECT_EQ(GetMesh("m.qelmesh" + nul + "x"), nullptr);
}

TEST_F(AssetCache, RootChangeEmptiesTheCaches)
{
    TempDir other;
    WriteModel(At("m.qelmesh"), 1);
    WriteModel(other / "m.qelmesh", 2);
    // Same times in both projects: only emptying the cache can tell them apart.
    fs::last_write_time(other / "m.qelmesh", fs::last_write_time(At("m.qelmesh")));
    ASSERT_NE(GetMesh("m.qelmesh"), nullptr);
    EXPECT_EQ(GetMesh("m.qelmesh")->mesh->IndexCount(), 3u);

    // The same root again keeps the entry.
    RewriteKeepingTime(At("m.qelmesh"), [&] { WriteModel(At("m.qelmesh"), 4); });
    SetAssetRoot(m_Dir.Path().string());
    EXPECT_EQ(GetMesh("m.qelmesh")->mesh->IndexCount(), 3u);

    // A different root empties the caches, so the other project's 2-triangle model loads with 6
    // indices.
    SetAssetRoot(other.Path().string());
    ASSERT_NE(GetMesh("m.qelmesh"), nullptr);
    EXPECT_EQ(GetMesh("m.qelmesh")->mesh->IndexCount(), 6u);
}

TEST_F(AssetCache, AbsolutePathsIgnoreTheRoot)
{
    TempDir other;
    WriteModel(other / "abs.qelmesh", 1);
    WritePng(other / "abs.png", 2, 2);
    // The roots tried are empty, one that does not exist and the fixture's own. Absolute paths
    // must load under each.
    for (const std::string& root : std::vector<std::string>{"", "/nonexistent/root", m_Dir.Path().string()}) {
        SCOPED_TRACE(root);
        SetAssetRoot(root);
        EXPECT_NE(GetMesh((other / "abs.qelmesh").string()), nullptr);
        EXPECT_NE(GetTexture((other / "abs.png").string()), nullptr);
    }
}

TEST_F(AssetCache, EmptyRootUsesTheWorkingFolder)
{
    WriteModel(At("Models/cwd.qelmesh"), 1);
    const fs::path previous = fs::current_path();
    SetAssetRoot("");
    // The working folder is changed only around the lookup and restored before the check. A failed
    // check therefore leaves the next tests in their usual folder.
    fs::current_path(m_Dir.Path());
    const CachedMesh* model = GetMesh("Models/cwd.qelmesh");
    fs::current_path(previous);
    EXPECT_NE(model, nullptr);
}

// A model that is valid but too big for the memory there is counts as an
// invalid one: one warning, null, and the lookup does not throw.
bool HugeModelIsRefusedWithoutThrowing()
{
    TempDir dir;
    const fs::path path = dir / "huge.qelmesh";
    // The header is "QELM" followed by three 32-bit values in host byte order, the middle one the
    // vertex count.
    constexpr uint32_t kVertices = 20000000;
    std::string header = "QELM";
    for (uint32_t v : {1u, kVertices, 0u}) header.append(reinterpret_cast<const char*>(&v), 4);
    WriteFile(path, header);
    // The file is sized to 16 header bytes plus 44 bytes per vertex plus 4, so its length agrees
    // with the counts. For 20 million vertices that is about 880 MB of zeros.
    fs::resize_file(path, 16 + std::uintmax_t{44} * kVertices + 4);

    // Leave room for a few megabytes but not for the vertex array.
    long pages = 0;
    // The first field of /proc/self/statm is the process size in pages. The limit is that size
    // plus 256 MiB, too little for the 880 MB vertex array.
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t room = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (256u << 20);
    const rlimit limit{room, room};
    // RLIMIT_AS binds the whole process. That is why this runs only inside the death-test child,
    // which exits afterwards.
    setrlimit(RLIMIT_AS, &limit);

    ::testing::internal::CaptureStderr();
    // Two lookups but only one expected warning: the failed version is remembered like any invalid
    // model.
    const bool refused = GetMesh(path.string()) == nullptr && GetMesh(path.string()) == nullptr;
    const std::string err = ::testing::internal::GetCapturedStderr();
    return refused && CountLines(err, "Could not load model " + path.string()) == 1;
}

TEST(AssetCacheDeathTest, HugeModelCountsAsInvalid)
{
    if (qel::test::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    // The "threadsafe" style starts a new copy of the test binary for the child, so the lowered
    // limit never touches the main test process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The result leaves the child as its exit code, because the helper returns a bool and does no
    // gtest checks itself.
    EXPECT_EXIT(std::exit(HugeModelIsRefusedWithoutThrowing() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A texture read as a level open reads it, under a sweep of limits on the
// memory there is: each read holds the whole image with its levels, or has
// no pixels and says there is not enough memory, whichever step ran out
// (the decoder, the shared memory the pixels come back in, the levels);
// nothing throws.
bool TextureReadsWholeOrSaysNotEnoughMemory()
{
    // 4096 is 2^12, so the full chain has 13 levels: the base and 12 smaller ones down to 1 x 1.
    constexpr int kSide = 4096;  // decoded in a child; 13 levels
    constexpr rlim_t kMB = rlim_t{1} << 20;
    TempDir dir;
    const fs::path path = dir / "big.png";
    // One grey channel, 16 MiB raw. Being all zeros, it compresses to a small PNG.
    const std::vector<unsigned char> grey(static_cast<std::size_t>(kSide) * kSide, 0);
    if (stbi_write_png(path.c_str(), kSide, kSide, 1, grey.data(), kSide) == 0) return false;
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // inUse is the current process size in bytes. Each step's limit is this plus the room for that
    // step.
    const rlim_t inUse = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    rlimit saved{};
    // Only rlim_cur is lowered while the hard limit stays saved, so the limit can be raised back
    // after each read.
    getrlimit(RLIMIT_AS, &saved);
    int told = 0, whole = 0;
    // Room goes 16, 48, ... 400 MB, which is 13 reads. This spans a range where some reads are
    // expected to fail and some to succeed.
    for (rlim_t room = 16 * kMB; room <= 400 * kMB; room += 32 * kMB) {
        rlimit limit = saved;
        limit.rlim_cur = inUse + room;
        setrlimit(RLIMIT_AS, &limit);
        ReadTextureFile read = ReadTextureForCache(path.string(), kSide);
        // The limit is lifted right after the read, so the checks and string comparisons below do
        // not run under it.
        setrlimit(RLIMIT_AS, &saved);
        // "Whole" means pixels plus 12 levels below the base. "Told" means no pixels, outOfMemory
        // set, and this exact message. Any other mix, such as pixels with missing levels, fails
        // the sweep at once.
        if (read.image.pixels && read.mips.size() == 12) ++whole;
        else if (!read.image.pixels && read.image.outOfMemory &&
                 read.image.problem == "not enough memory to read big.png (4096 x 4096)")
            ++told;
        else return false;
    }
    // At least one of each outcome is required, so the sweep must really cross from too little
    // memory to enough.
    return told > 0 && whole > 0;
}

TEST(AssetCacheDeathTest, TextureWithoutMemoryIsToldAsSuch)
{
    if (qel::test::kAddressSanitizer || qel::test::kThreadSanitizer)
        GTEST_SKIP() << "a sanitizer's runtime cannot run under an address-space limit";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(TextureReadsWholeOrSaysNotEnoughMemory() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace qel
