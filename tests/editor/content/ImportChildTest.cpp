// The process that reads a model: its memory bound, its end with the
// editor, and the staging folders of imports that no longer run.
#include "content/ModelImport.h"

#include "BinaryFbx.h"
#include "ImportFolders.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using qel::ImportModel;
using qel::ImportResult;
using qel::test::ImportFolders;
using qel::test::Tree;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// ---- Memory --------------------------------------------------------------------

TEST(ImportChild, AnArrayThatClaimsGigabytesEndsOutOfMemoryAndLeavesNothing)
{
    struct Case
    {
        std::uint32_t claimedDoubles;
        const char* message;
    };
    const Case cases[] = {
        {9, "Imported model Assets/Models/Triangle.qelmesh: 1 triangles, 1.00 x 1.00 x 0.00 m"},
        // 4 GiB of doubles, from a file of a few hundred bytes.
        {0x1FFFFFFE, "Could not import Triangle.fbx: the model file could not be read (the importer ran out of memory)"},
    };
    for (const Case& c : cases) {
        ImportFolders f;
        qel::test::WriteFile(f.InProject("Levels/Main.qel"), "{}");
        const ImportResult r =
            ImportModel(f.Source("Triangle.fbx", qel::test::TriangleFbxClaimingVertices(c.claimedDoubles)), f.project);
        if (c.claimedDoubles == 9) {
            EXPECT_TRUE(r.ok) << r.message;
            EXPECT_EQ(r.message, c.message);
            continue;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.assetPath, "");
        // Under the address sanitizer its allocator ends the child with a report of its own.
        EXPECT_EQ(r.message, kAddressSanitizer ? "Could not import Triangle.fbx: the model file could not be read "
                                                 "(the importer stopped: exit code 1)"
                                               : c.message);
        EXPECT_EQ(Tree(f.project), (std::vector<std::string>{"Levels", "Levels/Main.qel"}));
    }
}

} // namespace
