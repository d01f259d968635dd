// What a failed or cancelled export leaves and says, for both exports: a
// file in the way, a full or read-only disk and a stop asked for halfway
// leave no page, no game folder (or the old one exactly as it was) and no
// folder the export made, and a failure names the path and the system's
// reason.
#include "content/ExportRun.h"
#include "content/GameExport.h"
#include "content/WebExport.h"

#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

using qel::test::ReadFile;
using qel::test::TempDir;
using qel::test::WriteFile;

// The asset is 6 MiB (6291456 bytes), far larger than the 64 KiB disk, so copying it or writing a
// page fills that disk.
constexpr std::size_t kAssetBytes = 6 * 1024 * 1024;
constexpr std::size_t kTinyDiskBytes = 64 * 1024;

// Export picks which export Run starts; both report through the same Outcome.
enum class Export { GameFolder, WebPage };

// Outcome holds the fields that the game result and the web report have in common.
struct Outcome
{
    bool ok = false;
    bool cancelled = false;
    std::string message;
};

// Every entry below a folder (links not followed) with a file's bytes.
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    // Contents serves as a before-and-after snapshot of the whole temp folder.
    std::map<std::string, std::string> out;
    std::error_code ec;
    // The error_code overloads turn a missing folder into an empty map instead of an exception,
    // and the walk stops at the first error.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out[fs::relative(it->path(), folder).generic_string()] =
            it->is_regular_file() && !it->is_symlink() ? ReadFile(it->path()) : "<folder>";
    return out;
}

// A project with a script and a large asset, a program to copy and a page template.
class ExportFailures : public testing::Test
{
protected:
    void SetUp() override
    {
        WriteFile(Project() / "Scripts/Door.lua", "-- door");
        // big.bin is what makes the exports slow enough to stop halfway and large enough to hit
        // the size limits.
        WriteFile(Project() / "Assets/big.bin", std::string(kAssetBytes, 'a'));
        WriteFile(m_Dir / "Tools/QelEngine", "program");
        WriteFile(Template(), "<title>Qel Game</title><script>/*QEL_GAME_DATA_BEGIN*//*QEL_GAME_DATA_END*/</script>");
    }

    fs::path Project() const { return m_Dir / "Project"; }
    fs::path Template() const { return m_Dir / "WebPlayer/qel_webplayer.html"; }

    // The export's destination: the game folder, or the page.
    Outcome Run(Export kind, const fs::path& out, qel::ExportProgress* progress = nullptr) const
    {
        // The game export goes through BuildGameFolder, which also takes the progress object.
        if (kind == Export::GameFolder) {
            const qel::GameExportResult r = qel::BuildGameFolder("{}", Project().string(), out.string(), "TestGame",
                                                                 (m_Dir / "Tools/QelEngine").string(), progress);
            return {r.ok, r.cancelled, r.message};
        }
        qel::WebExportRequest request;
        request.sceneJson = "{}";
        request.projectFolder = Project();
        request.outputPath = out.string();
        request.gameName = "TestWebGame";
        // The template is given as the only candidate.
        request.templateCandidates = {Template()};
        request.progress = progress;
        const qel::WebExportReport r = qel::ExportWebPage(request);
        return {r.ok, r.cancelled, r.message};
    }

    // The file the failing write aimed at, as the message names it.
    static fs::path Written(Export kind, const fs::path& out)
    {
        // For the game folder, the write expected to fail is the copy of big.bin; for the web
        // page, it is the page itself.
        return kind == Export::GameFolder ? out / "Assets/big.bin" : out;
    }

    TempDir m_Dir;
};

TEST_F(ExportFailures, AStopHalfwayLeavesNothingNewAndAnOldExportAsItWas)
{
    for (const Export kind : {Export::GameFolder, Export::WebPage}) {
        for (const bool existed : {false, true}) {
            SCOPED_TRACE(std::string(kind == Export::GameFolder ? "game folder" : "page") +
                         (existed ? " over an old one" : ""));
            const fs::path root = m_Dir / "Out";
            fs::remove_all(root);
            // Neither new/ nor new/deeper exists on a first export, so the export has to create
            // them, and a cancelled export must take them away again.
            const fs::path out = root / "new/deeper" / (kind == Export::GameFolder ? "Game" : "game.html");
            if (existed) {
                // The first run, without progress, leaves an old export for the cancelled run to
                // leave untouched.
                ASSERT_TRUE(Run(kind, out).ok);
            }
            // The snapshot covers the project, the tools and any old export.
            const std::map<std::string, std::string> before = Contents(m_Dir.Path());

            // The callback refers to progress, which is why progress is an optional emplaced with
            // a reference-capturing lambda.
            std::optional<qel::ExportProgress> progress;
            std::uint64_t stoppedAt = 0;
            progress.emplace([&](std::uint64_t written) {
                // The callback cancels once the bytes written reach half of Total: with a Total of
                // 1000, it cancels at the first report of 500 or more. CancelRequested keeps
                // Cancel to a single call.
                if (written * 2 < progress->Total() || progress->CancelRequested()) return;
                stoppedAt = written;
                progress->Cancel();
            });
            const Outcome r = Run(kind, out, &*progress);
            EXPECT_TRUE(r.cancelled);
            EXPECT_FALSE(r.ok);
            // The stop must fall strictly between zero and Total, so the export really was halfway
            // through.
            EXPECT_GT(stoppedAt, 0u);
            EXPECT_LT(stoppedAt, progress->Total());
            // The whole temp folder must match the snapshot: an old export unchanged, and no
            // partial file.
            EXPECT_EQ(Contents(m_Dir.Path()), before);
            if (!existed) {
                EXPECT_FALSE(fs::exists(root)) << "the folders made for it stay";
            }
        }
    }
}

TEST_F(ExportFailures, AFailureNamesThePathAndTheSystemsReasonAndLeavesNothing)
{
    struct Case
    {
        const char* name;
        Export kind;
        // Prepares the failure; gives the message expected, empty to skip the case.
        std::function<std::string(const fs::path& out)> prepare;
        bool fileSizeLimit = false;
    };
    const Case cases[] = {
        {"a file in place of the game folder", Export::GameFolder,
         [&](const fs::path& out) {
             // A file standing where the game folder goes makes creating that folder fail with
             // "File exists".
             WriteFile(out, "in the way");
             return "Could not create the game folder " + out.string() + ": File exists.";
         }},
        {"a file in place of its parent", Export::GameFolder,
         [&](const fs::path& out) {
             // The parent path "sub" is a file, so the failure names the parent, not the game
             // folder.
             WriteFile(out.parent_path(), "in the way");
             return "Could not create the folder " + out.parent_path().string() + ": Not a directory.";
         }},
        {"a folder in place of the page", Export::WebPage,
         [&](const fs::path& out) {
             // A folder stands where the page file goes.
             fs::create_directories(out);
             return "Could not write " + out.string() + ": Is a directory.";
         }},
        {"a full disk (a file size limit)", Export::GameFolder,
         [&](const fs::path& out) {
             return "Could not write " + Written(Export::GameFolder, out).string() + ": File too large.";
         },
         true},
        {"a full disk (a file size limit)", Export::WebPage,
         [&](const fs::path& out) {
             return "Could not write " + out.string() + ": File too large.";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.kind == Export::GameFolder ? ", game folder" : ", page"));
        const fs::path root = m_Dir / "Out";
        fs::remove_all(root);
        const fs::path out = root / "sub" / (c.kind == Export::GameFolder ? "Game" : "game.html");
        const std::string expected = c.prepare(out);
        const std::map<std::string, std::string> before = Contents(m_Dir.Path());
        Outcome r;
        {
            std::optional<qel::test::FileSizeLimit> limit;
            // The limit is 3 MiB, half the asset, so the write fails with "File too large".
            if (c.fileSizeLimit) limit.emplace(kAssetBytes / 2);
            r = Run(c.kind, out);
        }
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(r.message, expected);
        // The thing placed in the way is part of the snapshot, so the export must neither remove
        // it nor leave anything beside it.
        EXPECT_EQ(Contents(m_Dir.Path()), before);
    }
}

TEST_F(ExportFailures, AFullOrReadOnlyDiskSaysSoAndLeavesItEmpty)
{
    struct Case
    {
        Export kind;
        bool readOnly;
        const char* reason;
    };
    const Case cases[] = {
        {Export::GameFolder, false, "No space left on device"},
        {Export::WebPage, false, "No space left on device"},
        {Export::GameFolder, true, "Read-only file system"},
        {Export::WebPage, true, "Read-only file system"},
    };
    for (const Case& c : cases) {
        const fs::path disk = m_Dir / "Disk";
        const fs::path out = disk / (c.kind == Export::GameFolder ? "Game" : "game.html");
        // The outcome, then whether the disk was left empty.
        const std::optional<std::string> answer = qel::test::OnOwnDisk(disk, kTinyDiskBytes, c.readOnly, [&] {
            const Outcome r = Run(c.kind, out);
            return std::string(r.ok ? "ok: " : "failed: ") + r.message + "\n" +
                   (Contents(disk).empty() ? "empty" : "not empty");
        });
        if (!answer) GTEST_SKIP() << "this machine lets no test mount a disk of its own";
        // On a read-only disk, the game export already fails at creating its folder; on a full
        // disk, both exports fail at a write.
        const std::string action = c.readOnly && c.kind == Export::GameFolder ? "create the game folder " : "write ";
        const fs::path named = c.readOnly ? out : Written(c.kind, out);
        // Whatever the cause, the failure text ends with "." and the disk is left empty.
        EXPECT_EQ(*answer, "failed: Could not " + action + named.string() + ": " + c.reason + ".\nempty");
    }
}

} // namespace
