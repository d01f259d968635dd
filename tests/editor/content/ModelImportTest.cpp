// Model import over hand-written OBJ, ASCII FBX and glTF files: what the
// baked ".qelmesh" holds (axes, units, node transforms, winding, colours), the
// model's texture, and the messages of every outcome.
#include "content/ModelImport.h"

#include "FileSizeLimit.h"
#include "GltfFiles.h"
#include "GridModels.h"
#include "ImageFiles.h"
#include "ImportFolders.h"
#include "TestSupport.h"
#include "content/ImportSizeCheck.h"
#include "content/AssetImport.h"
#include "world/MeshFile.h"
#include "world/ProjectFiles.h"

#include <assimp/texture.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <glm/glm.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;

using qel::ImportModel;
using qel::ImportResult;
using qel::MeshVertex;
using qel::test::ImportFolders;
using qel::test::ReadFile;
using qel::test::Tree;
using qel::test::WriteFile;

// Fixtures are looked up under the source tree, not the build folder, so each test copies what it
// needs into its own temporary source folder before importing.
const fs::path kFixtures = fs::path(QEL_SOURCE_DIR) / "tests/editor/content/fixtures/import";

// Copies the fixture (and its material file, if any) into the source folder.
std::string Fixture(const qel::test::ImportFolders& f, const std::string& name)
{
    // Copies the named file and a file of the same stem with ".mtl", when present, so an OBJ keeps
    // its material file beside it; overwriting lets a test call Fixture twice in one folder.
    for (const fs::path& file : {kFixtures / name, (kFixtures / name).replace_extension(".mtl")})
        if (fs::exists(file)) fs::copy_file(file, f.source / file.filename(), fs::copy_options::overwrite_existing);
    // Returns the copy's path, not the fixture's, so the import reads from the test's own source
    // folder.
    return (f.source / name).string();
}

// A baked mesh as read back, plus the axis-aligned box around its vertex positions.
struct Model
{
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    std::string texture;
    // The bounds start inverted at plus and minus 1e30 so the first vertex sets both; a mesh with
    // no vertices keeps them inverted.
    glm::vec3 lo{1e30f}, hi{-1e30f};
};

// The imported file read back as the engine reads it.
Model ReadBack(const ImportFolders& f, const ImportResult& r)
{
    Model m;
    // EXPECT rather than ASSERT because the helper returns a value; on a failed read the model
    // comes back empty and the caller's size checks fail instead.
    EXPECT_TRUE(qel::ReadMeshFile(f.InProject(r.assetPath).string(), m.vertices, m.indices, m.texture)) << r.message;
    // Widens lo and hi component by component, e.g. corners (0,0,0) and (2,1,0) give lo (0,0,0)
    // and hi (2,1,0).
    for (const MeshVertex& v : m.vertices) {
        m.lo = glm::min(m.lo, v.position);
        m.hi = glm::max(m.hi, v.position);
    }
    return m;
}

// Compares the three axes separately so a failure names the axis and the case given in what.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, const std::string& what)
{
    // Absolute tolerance, enough for positions and normals of a few metres after the import's
    // float transforms.
    constexpr float kTolerance = 1e-5f;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], kTolerance) << what << " axis " << i;
}

// Each triangle turns counter-clockwise towards the side its normals face.
void ExpectFacingAgreesWithNormals(const Model& m, const std::string& what)
{
    // Steps one triangle at a time; t + 2 < size skips a trailing partial triangle instead of
    // reading past the index list.
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const glm::vec3 a = m.vertices[m.indices[t]].position;
        const glm::vec3 b = m.vertices[m.indices[t + 1]].position;
        const glm::vec3 c = m.vertices[m.indices[t + 2]].position;
        // By the right-hand rule, (b - a) x (c - a) points to the side from which a, b, c run
        // counter-clockwise.
        const glm::vec3 facing = glm::cross(b - a, c - a);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_GT(glm::dot(facing, m.vertices[m.indices[t + k]].normal), 0.0f) << what << " triangle " << t / 3;
    }
}

// Writes a grey RGB PNG of the given size, creating parent folders first, for tests that need a
// real readable image.
void WritePng(const fs::path& path, int width, int height)
{
    fs::create_directories(path.parent_path());
    // Three bytes per pixel, all 120; the size is widened to size_t before multiplying so large
    // images do not overflow int.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3, 120);
    // The stride is width * 3 because rows are tightly packed; stbi_write_png returns 0 on
    // failure.
    ASSERT_NE(stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3), 0);
}

// ---- Geometry ------------------------------------------------------------------

TEST(ImportModel, CubeOfSixQuadsGivesTwelveTrianglesOfOwnVertices)
{
    // ImportFolders gives each test a fresh source folder and project folder, so names and counts
    // do not carry over between tests.
    ImportFolders f;
    const std::string source = Fixture(f, "Cube.obj");
    const ImportResult r = ImportModel(source, f.project);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.isModel);
    EXPECT_FALSE(r.isSound);
    // A model lands under Assets/Models with its source stem and the ".qelmesh" extension.
    EXPECT_EQ(r.assetPath, "Assets/Models/Cube.qelmesh");
    // 12 triangles from six quads, each split in two; the box is 2 m on every axis.
    EXPECT_EQ(r.message, "Imported model Assets/Models/Cube.qelmesh: 12 triangles, 2.00 x 2.00 x 2.00 m");

    const Model m = ReadBack(f, r);
    // 36 = 12 triangles x 3, so no vertex is shared between triangles, and the indices are simply
    // 0 to 35 in order.
    ASSERT_EQ(m.vertices.size(), 36u);
    ASSERT_EQ(m.indices.size(), 36u);
    for (uint32_t i = 0; i < 36; ++i) EXPECT_EQ(m.indices[i], i);
    EXPECT_EQ(m.texture, "");
    for (const MeshVertex& v : m.vertices) {
        EXPECT_EQ(v.uv, glm::vec2(0.0f)) << "no UVs in the file";
        EXPECT_EQ(v.color, glm::vec3(1.0f)) << "the loader's stand-in material counts as none";
    }
    // A cube's faces point outwards, so this also checks that no face was turned inside out.
    ExpectFacingAgreesWithNormals(m, "Cube.obj");

    // Importing the same file again does not overwrite: the new asset gets a "_2" suffix.
    EXPECT_EQ(ImportModel(source, f.project).assetPath, "Assets/Models/Cube_2.qelmesh");
}

TEST(ImportModel, BakesAxesUnitsAndNodeTransformsIntoMetresYUp)
{
    // One fixture per case, with its expected triangle count and bounds in metres, Y up, after all
    // node transforms.
    struct Case
    {
        const char* file;
        std::size_t triangles;
        glm::vec3 lo, hi;
    };
    // Each bound is in engine space, so a file in centimetres or Z up must come out with the same
    // numbers as a plain metre file.
    const Case cases[] = {
        {"Quad.fbx", 2, {-1, 0, -1}, {1, 0, 1}},
        {"Centimetres.fbx", 2, {-1, 3, -1}, {1, 3, 1}},  // 200 cm wide, 300 cm up
        {"ZUp.fbx", 1, {0, 0, -2}, {1, 3, 0}},           // file z is up, file -y is front
        {"Mirrored.fbx", 1, {-1, 0, 5}, {0, 1, 5}},      // scale -1 on x under a parent at z 5
        {"LeftHanded.fbx", 1, {0, 0, -2}, {1, 1, -2}},   // file front is -z
        {"Instanced.fbx", 4, {-6, 0, -1}, {6, 0, 1}},    // one mesh, two places
        {"Tinted.obj", 1, {0, 0, 0}, {1, 1, 0}},
    };
    // A fresh ImportFolders per case, so every model is imported under its own name without a
    // suffix.
    for (const Case& c : cases) {
        ImportFolders f;
        const ImportResult r = ImportModel(Fixture(f, c.file), f.project);
        ASSERT_TRUE(r.ok) << c.file << ": " << r.message;
        const Model m = ReadBack(f, r);
        // Triangle count times three, because the baked mesh has three indices per triangle.
        EXPECT_EQ(m.indices.size(), c.triangles * 3) << c.file;
        ExpectNear(m.lo, c.lo, std::string(c.file) + " minimum");
        ExpectNear(m.hi, c.hi, std::string(c.file) + " maximum");
        ExpectFacingAgreesWithNormals(m, c.file);
        // Normals must be unit length even after scaled or mirrored node transforms.
        for (const MeshVertex& v : m.vertices) EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-5f) << c.file;
    }
}

// A negative scale reverses the winding, so the importer reorders corners to keep them
// counter-clockwise about the normal.
TEST(ImportModel, MirroredNodeSwapsTheSecondAndThirdCorner)
{
    ImportFolders f;
    // ReadBack fails the test if the import did not succeed, so no separate ok check is needed.
    const Model m = ReadBack(f, ImportModel(Fixture(f, "Mirrored.fbx"), f.project));
    ASSERT_EQ(m.vertices.size(), 3u);
    // The file's corners (0,0,0), (1,0,0), (0,1,0), mirrored in x, in the order 0, 2, 1.
    ExpectNear(m.vertices[0].position, {0, 0, 5}, "corner 0");
    // Traced: corners (0,0,5), (0,1,5), (-1,0,5) give (b - a) x (c - a) = (0,1,0) x (-1,0,0) =
    // (0,0,1), matching the normal checked below.
    ExpectNear(m.vertices[1].position, {0, 1, 5}, "corner 2");
    ExpectNear(m.vertices[2].position, {-1, 0, 5}, "corner 1");
    // The mirror in x keeps the file's +z normal, because a triangle in the xy plane mirrored in x
    // still faces z.
    for (const MeshVertex& v : m.vertices) ExpectNear(v.normal, {0, 0, 1}, "normal");
}

// Per-corner values come from the file rather than being computed; colours are the corner colour
// times the material colour.
TEST(ImportModel, CornerColoursUvsAndNormalsComeFromTheFile)
{
    ImportFolders f;
    const ImportResult r = ImportModel(Fixture(f, "Quad.fbx"), f.project);
    // The quad is flat in y, so its height reads 0.00.
    EXPECT_EQ(r.message, "Imported model Assets/Models/Quad.qelmesh: 2 triangles, 2.00 x 0.00 x 2.00 m");
    const Model m = ReadBack(f, r);
    // Two triangles, six corners, again unshared.
    ASSERT_EQ(m.vertices.size(), 6u);
    for (const MeshVertex& v : m.vertices) {
        // A grey corner of 0.5 times a red material (1,0,0) gives (0.5,0,0).
        ExpectNear(v.color, {0.5f, 0.0f, 0.0f}, "grey corners of a red material");
        ExpectNear(v.normal, {0, 1, 0}, "normal");
        // The file's UVs are the x and z of each corner, mapped to 0..1, unflipped.
        EXPECT_FLOAT_EQ(v.uv.x, (v.position.x + 1.0f) / 2.0f);
        // E.g. the corner at x = -1, z = 1 has uv (0, 1); a flip would give (0, 0).
        EXPECT_FLOAT_EQ(v.uv.y, (v.position.z + 1.0f) / 2.0f);
    }
}

// The shapes exporters write (shared or per-corner values in OBJ, FBX in
// both forms) are read to the same triangles.
TEST(ImportModel, EveryShapeOfOneModelBakesTheSameCorners)
{
    using qel::test::GridShape;
    // 41 is odd, so the grid cannot be all whole quads and the writer must emit one single
    // triangle.
    constexpr std::uint64_t kTriangles = 41;  // the last row cut short, its last quad halved
    // The welded OBJ comes first and is the reference the other three are compared with.
    const std::pair<GridShape, const char*> shapes[] = {{GridShape::WeldedObj, "Welded.obj"},
                                                        {GridShape::PerCornerObj, "PerCorner.obj"},
                                                        {GridShape::BinaryFbx, "Binary.fbx"},
                                                        {GridShape::TextFbx, "Text.fbx"}};
    ImportFolders f;
    std::vector<Model> models;
    // All four are written into one source folder and project; their distinct names keep their
    // asset paths apart.
    for (const auto& [shape, name] : shapes) {
        const fs::path source = f.source / name;
        qel::test::WriteGridModel(source, shape, kTriangles);
        const ImportResult r = ImportModel(source.string(), f.project);
        ASSERT_TRUE(r.ok) << name << ": " << r.message;
        // Only the triangle count in the message is checked, since the size part is the same for
        // all shapes.
        EXPECT_NE(r.message.find(": 41 triangles, "), std::string::npos) << r.message;
        models.push_back(ReadBack(f, r));
    }
    const Model& welded = models[0];
    // 41 x 3 = 123 corners, none shared, for every shape.
    ASSERT_EQ(welded.vertices.size(), kTriangles * 3);
    for (std::size_t i = 1; i < models.size(); ++i) {
        // Same size first, so the corner-by-corner loop below cannot index past a shorter model.
        ASSERT_EQ(models[i].vertices.size(), welded.vertices.size()) << shapes[i].second;
        // Corners are compared in order, so every shape must also bake its triangles in the same
        // sequence.
        for (std::size_t k = 0; k < welded.vertices.size(); ++k) {
            const MeshVertex& a = welded.vertices[k];
            const MeshVertex& b = models[i].vertices[k];
            const std::string what = std::string(shapes[i].second) + " corner " + std::to_string(k);
            ExpectNear(b.position, a.position, what + " position");
            ExpectNear(b.normal, a.normal, what + " normal");
            // The uv is padded to a vec3 with z 0 so the same tolerant comparison serves.
            ExpectNear(glm::vec3(b.uv, 0.0f), glm::vec3(a.uv, 0.0f), what + " uv");
        }
    }
}

// With no texture the material's diffuse colour becomes each vertex colour; with neither texture
// nor colour the vertices are white.
TEST(ImportModel, MaterialColourWithoutTextureTintsAndNoValueIsWhite)
{
    // Both imports share one project; Instanced.fbx has its own name, so the two do not collide.
    ImportFolders f;
    for (const MeshVertex& v : ReadBack(f, ImportModel(Fixture(f, "Tinted.obj"), f.project)).vertices)
        ExpectNear(v.color, {0.5f, 0.25f, 1.0f}, "Tinted.obj");
    for (const MeshVertex& v : ReadBack(f, ImportModel(Fixture(f, "Instanced.fbx"), f.project)).vertices)
        ExpectNear(v.color, {1, 1, 1}, "Instanced.fbx");
}

// The hint is added above 500 m: 500 exactly gets none, 600 gets it.
TEST(ImportModel, VeryLargeHintAboveFiveHundredMetres)
{
    struct Case
    {
        const char* extent;
        const char* message;
    };
    const Case cases[] = {
        {"500", "Imported model Assets/Models/Big.qelmesh: 1 triangles, 500.00 x 1.00 x 0.00 m"},
        {"600", "Imported model Assets/Models/Big.qelmesh: 1 triangles, 600.00 x 1.00 x 0.00 m"
                "  (very large - scale it down in Details)"},
    };
    for (const Case& c : cases) {
        ImportFolders f;
        // One triangle reaching c.extent along x and 1 along y, flat in z, so the size reads
        // extent x 1.00 x 0.00.
        const std::string obj = std::string("v 0 0 0\nv ") + c.extent + " 0 0\nv 0 1 0\nf 1 2 3\n";
        EXPECT_EQ(ImportModel(f.Source("Big.obj", obj), f.project).message, c.message);
    }
}

// ---- Failures ------------------------------------------------------------------

TEST(ImportModel, FilesWithoutTrianglesOrUnreadableWriteNothing)
{
    // Each case is a file that is refused, with either an exact message or only the prefix before
    // the loader's own text.
    struct Case
    {
        const char* file;
        const char* content;  // null: the fixture of that name
        const char* message;  // null: starts with "Could not read " + file + ": "
    };
    // Lights, lines and points, or an empty object, are read fine but hold no triangles, which
    // gets its own message.
    const Case cases[] = {
        {"Lamp.fbx", nullptr, "Lamp.fbx has no meshes Qel can use."},
        {"Lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\np 1\n", "Lines.obj has no meshes Qel can use."},
        {"Empty.obj", "# a model file with no geometry in it\no nothing\n", "Empty.obj has no meshes Qel can use."},
        {"junk.fbx", "this is not a model", nullptr},
        {"OutOfRange.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n", nullptr},
        {"missing.obj", "", nullptr},
    };
    // Each case runs in fresh folders so the empty-project check at the end sees only that case's
    // output.
    for (const Case& c : cases) {
        ImportFolders f;
        // The path is built for every case; an empty content string is never written, so
        // missing.obj does not exist.
        std::string source = (f.source / c.file).string();
        if (c.content == nullptr) source = Fixture(f, c.file);
        else if (*c.content != '\0') f.Source(c.file, c.content);
        // A face naming vertex 7 of three is a read failure, not a model without meshes.
        const ImportResult r = ImportModel(source, f.project);
        EXPECT_FALSE(r.ok) << c.file;
        EXPECT_TRUE(r.isModel) << c.file;
        // No asset path when nothing was written, unlike a failed write, which keeps its path.
        EXPECT_EQ(r.assetPath, "") << c.file;
        if (c.message != nullptr) {
            EXPECT_EQ(r.message, c.message);
        } else {
            const std::string prefix = std::string("Could not read ") + c.file + ": ";
            EXPECT_EQ(r.message.substr(0, prefix.size()), prefix) << r.message;
            EXPECT_GT(r.message.size(), prefix.size()) << "the loader's description follows";
        }
        // Nothing, not even an empty Assets folder, may be created for a refused file.
        EXPECT_TRUE(Tree(f.project).empty()) << c.file;
    }
}

// The reader is chosen by extension, so FBX text named .obj fails as OBJ rather than being
// sniffed.
TEST(ImportModel, AnObjFileIsReadOnlyAsObj)
{
    // FBX text under an OBJ name is not handed to the FBX reader.
    ImportFolders f;
    const std::string fbxText = ReadFile(kFixtures / "Quad.fbx");
    // f.Source writes the text into the source folder and returns its path.
    const ImportResult r = ImportModel(f.Source("Quad.obj", fbxText), f.project);
    EXPECT_FALSE(r.ok) << r.message;
    EXPECT_TRUE(Tree(f.project).empty());
}

// The check on the counted triangles happens after reading and before anything is written.
TEST(ImportModel, MoreTrianglesThanTheReaderTakesAreRefusedBeforeWriting)
{
    // One mesh of 10000 triangles placed 667 times: 6670000 triangles.
    constexpr int kTriangles = 10000;
    // 10000 x 667 = 6670000, just over 6666666; 666 places would give 6660000, under it.
    constexpr int kPlaces = 667;
    // The FBX text is built in memory, since a file this size is not kept as a fixture.
    std::ostringstream fbx;
    const std::string quad = ReadFile(kFixtures / "Quad.fbx");
    // Everything before Objects: is reused so the file keeps the quad's unit and axis settings.
    fbx << quad.substr(0, quad.find("Objects:"));  // header and settings: metres, Y up
    fbx << "Objects:  {\n\tGeometry: 1, \"Geometry::Strip\", \"Mesh\" {\n\t\tVertices: *" << (kTriangles + 2) * 3
        << " {\n\t\t\ta: ";
    // kTriangles + 2 vertices on a zigzag, x = i and y alternating 0 and 1, three coordinates
    // each.
    for (int i = 0; i < kTriangles + 2; ++i) fbx << (i ? "," : "") << i << "," << (i % 2) << ",0";
    fbx << "\n\t\t}\n\t\tPolygonVertexIndex: *" << kTriangles * 3 << " {\n\t\t\ta: ";
    // FBX ends each polygon with a negative index, -(i + 3) standing for i + 2, so every triangle
    // is i, i + 1, i + 2.
    for (int i = 0; i < kTriangles; ++i) fbx << (i ? "," : "") << i << "," << i + 1 << "," << -(i + 3);
    fbx << "\n\t\t}\n\t}\n";
    // 667 empty model nodes, ids 100 upwards, each to receive the one geometry.
    for (int p = 0; p < kPlaces; ++p) fbx << "\tModel: " << 100 + p << ", \"Model::P" << p << "\", \"Mesh\" {\n\t}\n";
    fbx << "}\nConnections:  {\n";
    // Each model is hung under the root (0) and the geometry 1 under each model, placing one mesh
    // 667 times.
    for (int p = 0; p < kPlaces; ++p) fbx << "\tC: \"OO\"," << 100 + p << ",0\n\tC: \"OO\",1," << 100 + p << "\n";
    fbx << "}\n";

    ImportFolders f;
    // The message reports the exact count after the loader expanded every placement.
    const ImportResult r = ImportModel(f.Source("Huge.fbx", fbx.str()), f.project);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.assetPath, "");
    EXPECT_EQ(r.message, "Huge.fbx has 6670000 triangles, more than the 6666666 a Qel model can hold.");
    EXPECT_TRUE(Tree(f.project).empty());
}

// A cheap scan of the text refuses these before the loader reads them, so the message says "at
// least".
TEST(ImportModel, FilesWhoseCheapCountIsOverTheLimitsAreRefusedUnread)
{
    const std::uint64_t over = 6666666 + 1;
    // A face of n corners makes n - 2 triangles, so over + 2 corners make exactly over.
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";  // one face of over + 2 corners, on one long line
    for (std::uint64_t i = 0; i < over + 2; ++i) obj += " 1";
    const std::string quad = ReadFile(kFixtures / "Quad.fbx");
    // "PolygonVertexIndex: *4" is 22 characters; it is replaced so the header claims 30000000
    // indices while only the quad's few follow.
    const std::string claimed = quad.substr(0, quad.find("PolygonVertexIndex: *4")) + "PolygonVertexIndex: *30000000" +
                                quad.substr(quad.find("PolygonVertexIndex: *4") + 22);
    const std::pair<const char*, std::string> cases[] = {
        {"Long.obj", obj},
        {"Claimed.fbx", claimed},  // the header's count, not the three indices that follow
    };
    // 30000000 claimed indices over three corners give 10000000 triangles.
    const char* const messages[] = {
        "Long.obj has at least 6666667 triangles, more than the 6666666 a Qel model can hold.",
        "Claimed.fbx has at least 10000000 triangles, more than the 6666666 a Qel model can hold.",
    };
    // Indexed loop because cases and messages are parallel arrays.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ImportFolders f;
        const ImportResult r = ImportModel(f.Source(cases[i].first, cases[i].second), f.project);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, messages[i]);
        EXPECT_TRUE(Tree(f.project).empty());
    }
}

// CheapTriangleCount reads only face lines or index-array headers, never the geometry.
TEST(ImportModel, CheapCountsOfEveryForm)
{
    ImportFolders f;
    // Binary FBX: the array's name, its type code and its little-endian length.
    const std::string binary = std::string("Kaydara FBX Binary  \0\x1a\0", 23) + "\x12PolygonVertexIndexi" +
                               std::string("\x30\x75\0\0\x01\0\0\0", 8);
    const std::pair<const char*, std::string> cases[] = {
        {"Faces.obj", "f 1 2 3\nf\t1 2 3 4\r\nfo 1 2 3\n# f 1 2 3\nf 1 2\nvn 0 1 0\nf 1 2 3 4 5"},
        {"Two.fbx", ReadFile(kFixtures / "Quad.fbx") + ReadFile(kFixtures / "Quad.fbx")},
        {"Binary.fbx", binary},
        {"Empty.obj", ""},
    };
    // Faces.obj: "f 1 2 3" is 1, the tab-separated quad with CRLF is 2, "fo", the comment and "vn"
    // are not faces, the two-corner face adds 0, and the five-corner face is 3; the binary case's
    // declared length over three.
    const std::uint64_t counts[] = {1 + 2 + 3, 2, 30000 / 3, 0};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(qel::CheapTriangleCount(f.Source(cases[i].first, cases[i].second)), counts[i]) << cases[i].first;
    // A missing file counts as 0 rather than failing.
    EXPECT_EQ(qel::CheapTriangleCount((f.source / "Missing.obj").string()), 0u);
}

// A write failure keeps the asset path so the message can name the file that could not be written.
TEST(ImportModel, UnwritableModelKeepsItsPath)
{
    ImportFolders f;
    // A plain file where the Assets/Models folder must go makes the write fail.
    WriteFile(f.InProject("Assets/Models"), "a file where the folder should be");
    const ImportResult r = ImportModel(Fixture(f, "Cube.obj"), f.project);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.assetPath, "Assets/Models/Cube.qelmesh");
    EXPECT_EQ(r.message, "Could not write " + qel::ResolveProjectPath(f.project, r.assetPath) + ": " +
                             f.InProject("Assets/Models").string() + " is a file, not a folder");
    // Only what was there before remains; no .qelmesh or partial file is left.
    EXPECT_EQ(Tree(f.project), (std::vector<std::string>{"Assets", "Assets/Models"}));
}

// ---- Textures ------------------------------------------------------------------

TEST(ImportModel, EmbeddedTextureIsWrittenUnderTheModelsName)
{
    // Chair.fbx carries its texture inside; it is written as a separate file named after the model
    // and the texture.
    ImportFolders f;
    const std::string source = Fixture(f, "Chair.fbx");
    const ImportResult r = ImportModel(source, f.project);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Imported model Assets/Models/Chair.qelmesh: 2 triangles, 2.00 x 0.00 x 2.00 m, texture "
                         "Assets/Textures/Chair_Wood.png");
    const Model m = ReadBack(f, r);
    EXPECT_EQ(m.texture, "Assets/Textures/Chair_Wood.png");
    // A textured material's colour is not copied into the vertices.
    for (const MeshVertex& v : m.vertices) ExpectNear(v.color, {1, 1, 1}, "textured faces are never tinted");

    // The bytes are the file's own: a 2 x 1 PNG.
    const std::string png = f.InProject(m.texture).string();
    // 72 bytes is the embedded file's size, so the bytes are copied as they are, not decoded and
    // re-encoded.
    EXPECT_EQ(fs::file_size(png), 72u);
    int w = 0, h = 0, n = 0;
    // Decoded to three channels: 2 x 1 pixels give six bytes.
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 6), (std::vector<unsigned char>{200, 100, 50, 10, 20, 30}));
    stbi_image_free(pixels);

    const ImportResult again = ImportModel(source, f.project);
    // The second import gets the suffix on both the model and its texture, so neither overwrites
    // the first.
    EXPECT_EQ(again.assetPath, "Assets/Models/Chair_2.qelmesh");
    EXPECT_EQ(ReadBack(f, again).texture, "Assets/Textures/Chair_Wood_2.png");
}

// Crate.obj names its texture by a Windows absolute path; the lookup falls back to the file name
// inside the model's textures folder.
TEST(ImportModel, TextureNamedByAWindowsPathIsFoundInTheTexturesFolder)
{
    ImportFolders f;
    // Only the textures subfolder holds the image, so finding it shows that fallback.
    WritePng(f.source / "textures/wood.png", 4, 4);
    const ImportResult r = ImportModel(Fixture(f, "Crate.obj"), f.project);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Imported model Assets/Models/Crate.qelmesh: 2 triangles, 2.00 x 0.00 x 2.00 m, texture "
                         "Assets/Textures/wood.png");
    const Model m = ReadBack(f, r);
    EXPECT_EQ(m.texture, "Assets/Textures/wood.png");
    // The texture is copied byte for byte.
    EXPECT_EQ(ReadFile(f.InProject(m.texture)), ReadFile(f.source / "textures/wood.png"));
    for (const MeshVertex& v : m.vertices) ExpectNear(v.color, {1, 1, 1}, "red material, but textured");
}

// Without the image the import still succeeds; the message names the reference as written in the
// file.
TEST(ImportModel, MissingTextureLeavesTheModelUntexturedAndWhite)
{
    ImportFolders f;
    const ImportResult r = ImportModel(Fixture(f, "Crate.obj"), f.project);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Imported model Assets/Models/Crate.qelmesh: 2 triangles, 2.00 x 0.00 x 2.00 m, texture not "
                         "found: C:\\Art\\wood.png");
    const Model m = ReadBack(f, r);
    EXPECT_EQ(m.texture, "");
    for (const MeshVertex& v : m.vertices) ExpectNear(v.color, {1, 1, 1}, "textured faces are never tinted");
    // No Textures folder is created when no texture is copied.
    EXPECT_EQ(Tree(f.project), (std::vector<std::string>{"Assets", "Assets/Models", "Assets/Models/Crate.qelmesh"}));
}

TEST(ImportModel, EachTextureIsLookedForOncePerImport)
{
    // Three materials name the same file, which is not an image: it is
    // opened once, not once per mesh.
    ImportFolders f;
    // Content that is not an image makes each lookup fail, so a lookup without caching would open
    // it again for every material.
    WriteFile(f.source / "textures/wood.png", "not an image");
    std::string obj = "mtllib Planks.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    std::string mtl;
    for (const char* name : {"A", "B", "C"}) {
        obj += std::string("usemtl ") + name + "\nf 1 2 3\n";
        mtl += std::string("newmtl ") + name + "\nmap_Kd wood.png\n";
    }
    WriteFile(f.source / "Planks.mtl", mtl);
    // f.Source writes the OBJ last, after its material file.
    const std::string source = f.Source("Planks.obj", obj);

    // Non-blocking, so the read loop below ends with -1 once the queued events are drained.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes are watched too: identical events in a row would be merged.
    ASSERT_GE(::inotify_add_watch(watch, (f.source / "textures").c_str(), IN_OPEN | IN_CLOSE), 0);
    const ImportResult r = ImportModel(source, f.project);
    // Events from the whole import are queued and read only after it returns.
    int opens = 0;
    // Aligned for inotify_event because records are read in place from the buffer.
    alignas(inotify_event) char buffer[4096];
    // Each read returns one or more whole records; the inner loop walks them.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Only opens naming wood.png count; len > 0 means the record carries a file name.
            opens += (event->mask & IN_OPEN) && event->len > 0 && std::strcmp(event->name, "wood.png") == 0;
            // Each record is the fixed header followed by len bytes of name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    ::close(watch);

    EXPECT_TRUE(r.ok) << r.message;
    // Three triangles, one per material, so nine indices: the failed texture drops no geometry.
    EXPECT_EQ(ReadBack(f, r).indices.size(), 9u);
    // One open for three materials: the lookup result is kept for the rest of the import.
    EXPECT_EQ(opens, 1);
}

// Opens of files in folder (by any process) while body runs.
template <typename Body>
std::vector<std::string> OpensIn(const fs::path& folder, Body&& body)
{
    // EXPECT rather than ASSERT because the helper returns a value.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    // IN_ACCESS as well as IN_OPEN, so a read through a descriptor opened before watching still
    // counts.
    EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE), 0);
    // Body runs on this thread; its events wait in the queue until read below.
    body();
    std::vector<std::string> opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Opens and reads both count; close events are only watched.
            if ((event->mask & (IN_OPEN | IN_ACCESS)) && event->len > 0) opened.push_back(event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    ::close(watch);
    return opened;
}

// A reference leading outside the model's folder is reported but its file is neither opened nor
// copied.
TEST(ImportModel, TexturesOutsideTheModelsFolderAreNeitherReadNorCopied)
{
    struct Case
    {
        const char* what;
        std::string reference;  // as the material file names it
        const char* note;       // the message's texture note before the reference
    };
    constexpr const char* kOutside = "outside the model's folder, not copied: ";
    // Seven iterations, one per case; the cases are rebuilt each time because their paths depend
    // on this iteration's f.dir.
    for (int i = 0; i < 7; ++i) {
        ImportFolders f;
        // The secret image is a real PNG, so only the folder rule can keep it out.
        const fs::path secret = f.dir / "Private" / "secret.png";
        WritePng(secret, 2, 2);
        // link.png sits inside the source folder but points to the file outside.
        fs::create_symlink(secret, f.source / "link.png");
        fs::create_directories(f.source / "textures");
        // textures/shared is a folder link out to Private, so a path through it looks local.
        fs::create_directory_symlink(f.dir / "Private", f.source / "textures" / "shared");
        const Case cases[] = {
            {"climbing out", "../Private/secret.png", kOutside},
            {"Windows separators", "..\\Private\\secret.png", kOutside},
            {"an absolute path", secret.string(), kOutside},
            {"a link to a file outside", "link.png", kOutside},
            {"a link to a folder outside", "textures/shared/secret.png", kOutside},
            {"climbing out to no file", "../Private/none.png", "not found: "},
            {"an absolute path to a folder", (f.dir / "Private").string(), "not found: "},
        };
        // Picks this iteration's case from the rebuilt array.
        const Case& c = cases[i];
        WriteFile(f.source / "Box.mtl", "newmtl Paint\nmap_Kd " + c.reference + "\n");
        const std::string source = f.Source("Box.obj", "mtllib Box.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Paint\nf 1 2 3\n");

        ImportResult r;
        // Watches the Private folder, so any open of the secret by the import shows up.
        const std::vector<std::string> opened = OpensIn(f.dir / "Private", [&] { r = ImportModel(source, f.project); });
        // A refused texture does not fail the import; the model is written untextured.
        ASSERT_TRUE(r.ok) << c.what << ": " << r.message;
        // The last two cases have no file to refuse and read as not found instead.
        EXPECT_EQ(r.message, "Imported model Assets/Models/Box.qelmesh: 1 triangles, 1.00 x 1.00 x 0.00 m, texture " +
                                 std::string(c.note) + c.reference)
            << c.what;
        // No file in Private is opened, including to check that it exists.
        EXPECT_EQ(opened, std::vector<std::string>{}) << c.what;
        // Only the mesh is written; no texture is copied.
        EXPECT_EQ(Tree(f.project), (std::vector<std::string>{"Assets", "Assets/Models", "Assets/Models/Box.qelmesh"}))
            << c.what;
        // The baked mesh names no texture.
        EXPECT_EQ(ReadBack(f, r).texture, "") << c.what;
    }
}

// Pipes, folders and devices are treated as absent whether named as material file or texture, and
// the import still succeeds.
TEST(ImportModel, FilesAModelNamesThatAreNotRegularFilesCountAsMissing)
{
    // Each is named as the material file or as the texture; a pipe is never
    // opened (with no writer it would block whoever opened it).
    struct Case
    {
        const char* what;
        std::string mtllib;  // the material file the model names
        std::string mapKd;   // the texture its material names
        const char* note;    // what the message adds after the size
    };
    // Cases with an empty texture name have no material to read, so no texture note is added.
    const Case cases[] = {
        {"a missing material file", "none.mtl", "", ""},
        {"a pipe as material file", "pipe.mtl", "", ""},
        {"a folder as material file", "folder.mtl", "", ""},
        {"/dev/zero as material file", "/dev/zero", "", ""},
        {"a link to a pipe as material file", "link.mtl", "", ""},
        {"a pipe as texture", "Box.mtl", "pipe.png", ", texture not found: pipe.png"},
        {"a folder as texture", "Box.mtl", "folder.png", ", texture not found: folder.png"},
        {"/dev/zero as texture", "Box.mtl", "/dev/zero", ", texture not found: /dev/zero"},
    };
    // Each case gets fresh folders with the same pipes, folders and links, and only the OBJ's and
    // material's names change.
    for (const Case& c : cases) {
        ImportFolders f;
        // Fifo makes a named pipe at the path; Opens is read at the end and must stay 0.
        const qel::test::Fifo materialPipe(f.source / "pipe.mtl");
        const qel::test::Fifo texturePipe(f.source / "pipe.png");
        // link.mtl is a link to the pipe, so following links must still check what the target is.
        fs::create_symlink(f.source / "pipe.mtl", f.source / "link.mtl");
        // Folders with file-like names, to check they are not taken as files.
        fs::create_directories(f.source / "folder.mtl");
        fs::create_directories(f.source / "folder.png");
        // The material is red, but the vertex colours are not checked here.
        WriteFile(f.source / "Box.mtl", "newmtl Paint\nKd 1 0 0\nmap_Kd " + c.mapKd + "\n");
        const std::string source =
            f.Source("Box.obj", "mtllib " + c.mtllib + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Paint\nf 1 2 3\n");
        const ImportResult r = ImportModel(source, f.project);
        // The model is still imported when its material file cannot be used.
        ASSERT_TRUE(r.ok) << c.what << ": " << r.message;
        EXPECT_EQ(r.message, "Imported model Assets/Models/Box.qelmesh: 1 triangles, 1.00 x 1.00 x 0.00 m" +
                                 std::string(c.note))
            << c.what;
        EXPECT_EQ(ReadBack(f, r).texture, "") << c.what;
        // Neither pipe may be opened, even just to test it.
        EXPECT_EQ(materialPipe.Opens() + texturePipe.Opens(), 0) << c.what;
    }
}

// A link whose target is still inside the model's folder is allowed, unlike the links in the test
// above.
TEST(ImportModelTexture, ALinkThatStaysInsideTheModelsFolderIsFollowed)
{
    ImportFolders f;
    WritePng(f.source / "art" / "wood.png", 2, 2);
    fs::create_directories(f.source / "textures");
    fs::create_symlink(f.source / "art" / "wood.png", f.source / "textures" / "wood.png");
    // With no embedded data the reference's file name is looked for in the textures folder, and
    // the link there is followed and copied.
    EXPECT_EQ(qel::ImportModelTexture("..\\elsewhere\\wood.png", nullptr, f.source, "Crate", f.project),
              "Assets/Textures/wood.png");
}

// ---- glTF ----------------------------------------------------------------------

using qel::test::GltfData;
using qel::test::GltfModel;

// Embedded data URIs, files beside the .gltf, and a .glb must bake the same triangle, colour and
// uvs.
TEST(ImportModel, EveryGltfFormCarriesItsTrianglesBaseColourAndTexture)
{
    // One 2 x 2 PNG is used for every textured case so the copied bytes can be compared.
    const std::string png = qel::test::WholeImage(qel::test::ImageFormat::Png, 2, 2);
    struct Case
    {
        const char* what;
        GltfData data;
        bool textured;
        const char* texture;  // the texture's path in the project
    };
    // The side-by-side case is named from its image file; the embedded ones end in "_" like an
    // empty reference in EmbeddedDataNamesAndExtensions.
    const Case cases[] = {
        {"data: URIs, colour", GltfData::Embedded, false, ""},
        {"data: URIs, texture", GltfData::Embedded, true, "Assets/Textures/Box_.png"},
        {"files beside it, colour", GltfData::SideBySide, false, ""},
        {"files beside it, texture", GltfData::SideBySide, true, "Assets/Textures/Box.png"},
        {"a .glb, colour", GltfData::Glb, false, ""},
        {"a .glb, texture", GltfData::Glb, true, "Assets/Textures/Box_.png"},
    };
    // glTF's v runs top down, so each v becomes 1 - v: (0,0) reads back as (0,1).
    const glm::vec2 flippedUvs[] = {{0, 1}, {1, 1}, {0, 0}};  // glTF's rows run top down
    for (const Case& c : cases) {
        ImportFolders f;
        GltfModel model;
        // The base colour's alpha is not compared; only rgb reaches the vertices.
        model.baseColour = {0.5f, 0.25f, 1.0f, 1.0f};
        if (c.textured) model.image = png;
        const fs::path source = qel::test::WriteGltf(f.source, "Box", c.data, model);
        // ImportAsset, the general entry, must recognise each glTF form as a model.
        const ImportResult r = qel::ImportAsset(source.string(), f.project);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.message;
        EXPECT_TRUE(r.isModel) << c.what;
        const std::string note = c.textured ? std::string(", texture ") + c.texture : "";
        EXPECT_EQ(r.message, "Imported model Assets/Models/Box.qelmesh: 1 triangles, 2.00 x 1.00 x 0.00 m" + note)
            << c.what;

        const Model m = ReadBack(f, r);
        // Three corners per triangle, none shared.
        ASSERT_EQ(m.vertices.size(), 3u * qel::test::kGltfTriangles) << c.what;
        ExpectNear(m.lo, {0, 0, 0}, c.what);
        ExpectNear(m.hi, {2, 1, 0}, c.what);
        ExpectFacingAgreesWithNormals(m, c.what);
        EXPECT_EQ(m.texture, c.texture) << c.what;
        for (std::size_t k = 0; k < m.vertices.size(); ++k) {
            // Textured faces are never tinted, as with FBX.
            ExpectNear(m.vertices[k].color, c.textured ? glm::vec3(1.0f) : glm::vec3(0.5f, 0.25f, 1.0f), c.what);
            // Exact comparison, since 1 - v of 0 or 1 is exact in float.
            EXPECT_EQ(m.vertices[k].uv, flippedUvs[k]) << c.what;
        }
        if (c.textured) {
            // The texture is copied byte for byte, whether it came from a data URI, a file or the
            // .glb's binary chunk.
            EXPECT_EQ(ReadFile(f.InProject(c.texture)), png) << c.what;
        }
    }
}

// Any damage makes the import fail with the loader's read error and leaves the project empty.
TEST(ImportModel, ADamagedGltfIsAFileThatCouldNotBeReadAndWritesNothing)
{
    struct Case
    {
        const char* file;
        GltfData data;
        std::function<void(const fs::path& model)> damage;
    };
    // Halving a file cuts its JSON or binary data mid-way.
    const auto cut = [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); };
    // Returns a damage step that swaps the first occurrence of from for to in the model file.
    const auto replace = [](const std::string& from, const std::string& to) {
        return [from, to](const fs::path& model) {
            std::string text = ReadFile(model);
            text.replace(text.find(from), from.size(), to);
            WriteFile(model, text);
        };
    };
    // Cuts, a removed buffer, a wrong version, an accessor count past its buffer, and a changed
    // .glb magic.
    const Case cases[] = {
        {"Box.gltf", GltfData::Embedded, cut},
        {"Box.glb", GltfData::Glb, cut},
        {"Box.gltf", GltfData::SideBySide, [&](const fs::path& model) { cut(model.parent_path() / "Box.bin"); }},
        {"Box.gltf", GltfData::SideBySide, [](const fs::path& model) { fs::remove(model.parent_path() / "Box.bin"); }},
        {"Box.gltf", GltfData::Embedded, replace("\"2.0\"", "\"1.0\"")},
        {"Box.gltf", GltfData::Embedded, replace("\"count\":3", "\"count\":300")},
        {"Box.glb", GltfData::Glb, replace("glTF", "gLTF")},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Several cases share a file name, so the trace says which one failed.
        SCOPED_TRACE("case " + std::to_string(i));
        ImportFolders f;
        const fs::path source = qel::test::WriteGltf(f.source, "Box", c.data);
        // Damage is applied after writing a valid model, so each case changes only one thing.
        c.damage(source);
        const ImportResult r = ImportModel(source.string(), f.project);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.isModel);
        EXPECT_EQ(r.assetPath, "");
        const std::string prefix = std::string("Could not read ") + c.file + ": ";
        EXPECT_EQ(r.message.substr(0, prefix.size()), prefix) << r.message;
        EXPECT_GT(r.message.size(), prefix.size()) << "the loader's description follows";
        EXPECT_TRUE(Tree(f.project).empty());
    }
}

// A buffer outside the folder fails the import; an image outside is only skipped and reported.
TEST(ImportModel, GltfBuffersAndImagesOutsideTheModelsFolderAreNeitherReadNorCopied)
{
    struct Case
    {
        const char* what;
        bool buffer;  // the URI names the buffer, else the image
        std::string uri;
        // The buffer's read failure ends so (the loader looks for a buffer at
        // an absolute path inside the model's folder, and finds none); the
        // image's note.
        const char* message;
    };
    // Ends the read error for a buffer refused by the folder rule.
    constexpr const char* kNotRead = " (outside the model's folder, not read)";
    // The note put before the image's URI in the success message.
    constexpr const char* kNotCopied = ", texture outside the model's folder, not copied: ";
    // Six iterations, one per case; rebuilt each time because the absolute paths use this f.dir.
    for (int i = 0; i < 6; ++i) {
        ImportFolders f;
        const fs::path secret = f.dir / "Private" / "secret";
        fs::create_directories(secret.parent_path());
        // shared is a link inside the source folder to the folder outside.
        fs::create_directory_symlink(f.dir / "Private", f.source / "shared");
        const Case cases[] = {
            {"a buffer climbing out", true, "../Private/secret.bin", kNotRead},
            {"a buffer through a link to a folder outside", true, "shared/secret.bin", kNotRead},
            {"a buffer at an absolute path", true, secret.string() + ".bin", ".bin\""},
            {"an image climbing out", false, "../Private/secret.png", kNotCopied},
            {"an image through a link to a folder outside", false, "shared/secret.png", kNotCopied},
            {"an image at an absolute path", false, secret.string() + ".png", kNotCopied},
        };
        const Case& c = cases[i];
        GltfModel model;
        model.image = qel::test::WholeImage(qel::test::ImageFormat::Png, 2, 2);
        (c.buffer ? model.bufferUri : model.imageUri) = c.uri;
        const fs::path source = qel::test::WriteGltf(f.source, "Box", GltfData::SideBySide, model);

        ImportResult r;
        const std::vector<std::string> opened =
            OpensIn(f.dir / "Private", [&] { r = ImportModel(source.string(), f.project); });
        // Whether or not the import fails, nothing in Private is opened.
        EXPECT_EQ(opened, std::vector<std::string>{}) << c.what;
        if (c.buffer) {
            EXPECT_FALSE(r.ok) << c.what;
            // rfind at position 0 tests that the message starts with the prefix.
            EXPECT_EQ(r.message.rfind("Could not read Box.gltf: ", 0), 0u) << c.what << ": " << r.message;
            const std::string end = c.message;
            // min keeps substr in range when the message is shorter than the expected end.
            EXPECT_EQ(r.message.substr(r.message.size() - std::min(r.message.size(), end.size())), end)
                << c.what << ": " << r.message;
            EXPECT_TRUE(Tree(f.project).empty()) << c.what;
        } else {
            // A skipped image still leaves a valid model.
            ASSERT_TRUE(r.ok) << c.what << ": " << r.message;
            EXPECT_EQ(r.message, "Imported model Assets/Models/Box.qelmesh: 1 triangles, 2.00 x 1.00 x 0.00 m" +
                                     std::string(c.message) + c.uri)
                << c.what;
            // Only the mesh is written; the outside image is not copied.
            EXPECT_EQ(Tree(f.project),
                      (std::vector<std::string>{"Assets", "Assets/Models", "Assets/Models/Box.qelmesh"}))
                << c.what;
        }
    }
}

// ---- Loader crashes ------------------------------------------------------------

TEST(ImportModel, AFileThatCrashesTheLoaderIsAFailedResultAndLeavesNothing)
{
    // Invalid base64 in an embedded image (a double free in the loader) and a
    // model connected to itself (endless recursion).
    for (const char* name : {"BadBase64.fbx", "SelfConnected.fbx"}) {
        // Each crash case runs in fresh folders.
        ImportFolders f;
        // A level already in the project must be left as it is by a crashed import.
        WriteFile(f.InProject("Levels/Main.qel"), "{}");
        const ImportResult r = ImportModel(Fixture(f, name), f.project);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_TRUE(r.isModel);
        EXPECT_EQ(r.assetPath, "");
        // The crash message differs from a read failure's "Could not read", and ends with the
        // importer's description in parentheses.
        const std::string expected =
            std::string("Could not import ") + name + ": the model file could not be read (the importer stopped: ";
        EXPECT_EQ(r.message.substr(0, expected.size()), expected) << r.message;
        // Checks the closing parenthesis so the description is not cut off.
        EXPECT_EQ(r.message.back(), ')');
        // Nothing new, not even an empty Assets folder, remains.
        EXPECT_EQ(Tree(f.project), (std::vector<std::string>{"Levels", "Levels/Main.qel"})) << name;
    }
}

// ---- Model textures directly ---------------------------------------------------

// Embedded data the way the loader hands it over (the texture frees pcData).
std::unique_ptr<aiTexture> Compressed(const std::string& bytes)
{
    // With mHeight left 0 the texture is compressed data and mWidth is its byte count.
    auto texture = std::make_unique<aiTexture>();
    texture->mWidth = static_cast<unsigned>(bytes.size());
    // Allocated as a char array and filled byte for byte, as the loader's compressed data is.
    texture->pcData = reinterpret_cast<aiTexel*>(new char[bytes.size()]);
    std::memcpy(texture->pcData, bytes.data(), bytes.size());
    return texture;
}

// The reference's file name and extension name the written texture; the data bytes are written
// unchanged.
TEST(ImportModelTexture, EmbeddedDataNamesAndExtensions)
{
    struct Case
    {
        const char* reference;
        const char* path;
    };
    // Extensions are lowercased; an unknown one or none becomes .png, and an empty reference
    // leaves the name "Chair_".
    const Case cases[] = {
        {"Wood.jpg", "Assets/Textures/Chair_Wood.jpg"},
        {"C:\\Art\\Wood.JPG", "Assets/Textures/Chair_Wood.jpg"},
        {"Wood.dds", "Assets/Textures/Chair_Wood.png"},
        {"Wood", "Assets/Textures/Chair_Wood.png"},
        {"", "Assets/Textures/Chair_.png"},
    };
    for (const Case& c : cases) {
        ImportFolders f;
        const auto texture = Compressed("compressed image bytes");
        EXPECT_EQ(qel::ImportModelTexture(c.reference, texture.get(), f.source, "Chair", f.project), c.path)
            << c.reference;
        // Even under a .png name the bytes are the ones given, not re-encoded.
        EXPECT_EQ(ReadFile(f.InProject(c.path)), "compressed image bytes");
    }
}

TEST(ImportModelTexture, RawTexelsAreEncodedAsPng)
{
    ImportFolders f;
    // Raw texels: mHeight is nonzero, so the data is width x height texels, not a compressed file.
    aiTexture texture;
    texture.mWidth = 2;
    texture.mHeight = 1;
    // Two texels, the first opaque, the second half transparent.
    texture.pcData = new aiTexel[2]{{1, 2, 3, 255}, {10, 20, 30, 128}};  // b, g, r, a
    const std::string path = qel::ImportModelTexture("Wood.jpg", &texture, f.source, "Chair", f.project);
    // Raw texels are always encoded as PNG, whatever extension the reference has.
    EXPECT_EQ(path, "Assets/Textures/Chair_Wood.png");
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load(f.InProject(path).c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    // Read back as r, g, b, a: the blue-first texel (1,2,3,255) becomes (3,2,1,255).
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 8),
              (std::vector<unsigned char>{3, 2, 1, 255, 30, 20, 10, 128}));
    stbi_image_free(pixels);
}

// A failed write of embedded data returns "" and removes the partial file; a file on disk is then
// used if one exists.
TEST(ImportModelTexture, FailedEmbeddedWriteLeavesNoFileAndFallsBackToFiles)
{
    ImportFolders f;
    const auto texture = Compressed(std::string(8192, 'x'));
    {
        // FileSizeLimit caps written file sizes while in scope, so the 8192-byte texture cannot be
        // written.
        qel::test::FileSizeLimit limit(1024);
        EXPECT_EQ(qel::ImportModelTexture("Wood.png", texture.get(), f.source, "Chair", f.project), "");
    }
    // The textures folder holds nothing after the failure.
    EXPECT_EQ(Tree(f.InProject("Assets/Textures")), std::vector<std::string>{});

    // The on-disk file is small enough to copy under the same limit.
    WritePng(f.source / "Wood.png", 2, 2);
    {
        qel::test::FileSizeLimit limit(1024);
        // A copied file keeps its own name, without the model's "Chair_" prefix.
        EXPECT_EQ(qel::ImportModelTexture("Wood.png", texture.get(), f.source, "Chair", f.project),
                  "Assets/Textures/Wood.png");
    }
}

// Each candidate location is tried in turn, and one whose content is not a readable image is
// skipped.
TEST(ImportModelTexture, UnreadableCandidatesArePassedOver)
{
    ImportFolders f;
    WriteFile(f.source / "wood.tif", "II*\0 a TIFF the image reader does not know");
    // A .tif name holding PNG data is accepted: content, not extension, decides.
    WritePng(f.source / "textures/wood.tif", 2, 2);  // PNG data: the header decides
    EXPECT_EQ(qel::ImportModelTexture("wood.tif", nullptr, f.source, "Crate", f.project), "Assets/Textures/wood.tif");
    // A reference found nowhere returns "" and copies nothing.
    EXPECT_EQ(qel::ImportModelTexture("nowhere.png", nullptr, f.source, "Crate", f.project), "");
    // An empty reference returns "" without any lookup result.
    EXPECT_EQ(qel::ImportModelTexture("", nullptr, f.source, "Crate", f.project), "");
}

} // namespace
