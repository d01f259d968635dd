// What both exports leave out of the content folders: links leading outside
// the project (file and folder links alike), broken and looping links, pipes,
// the page's folder links and unreadable files, each with its console line,
// and the success text's count of them.
#include "content/GameExport.h"
#include "content/WebExport.h"

#include "gameplay/ConsoleLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using qel::test::ReadFile;
using qel::test::TempDir;
using qel::test::WriteFile;

// The bytes of the file outside the project: finding them in an export means a link was followed.
constexpr const char* kSecret = "bytes from outside the project";

enum class Export { GameFolder, WebPage };
enum class Link { ToFile, ToFolder };

// carriesSecret and carriesInside tell whether the outside file and the ordinary project file
// showed up in the export.
struct Outcome
{
    bool ok = false;
    std::string message;
    std::vector<std::string> warnings;
    bool carriesSecret = false;
    bool carriesInside = false;
};

// The project holds one ordinary file and one link to something outside.
class ExportLinks : public testing::Test
{
protected:
    void SetUp() override
    {
        WriteFile(m_Dir / "Project/Assets/inside.txt", "inside");
        WriteFile(m_Dir / "Elsewhere/secret.txt", kSecret);
        WriteFile(m_Dir / "Tools/QelEngine", "program");
        WriteFile(m_Dir / "WebPlayer/qel_webplayer.html",
                  "<html><script>/*QEL_GAME_DATA_BEGIN*//*QEL_GAME_DATA_END*/</script></html>");
    }

    fs::path LinkPath(Link link) const
    {
        return m_Dir / "Project/Assets" / (link == Link::ToFile ? "secret.txt" : "Shared");
    }

    void MakeLink(Link link) const
    {
        // A file link and a folder link are made with different calls, but both lead to Elsewhere.
        if (link == Link::ToFile) fs::create_symlink(m_Dir / "Elsewhere/secret.txt", LinkPath(link));
        else fs::create_directory_symlink(m_Dir / "Elsewhere", LinkPath(link));
    }

    Outcome Run(Export kind) const
    {
        Outcome outcome;
        const fs::path project = m_Dir / "Project";
        if (kind == Export::GameFolder) {
            // The console is cleared first, so only this run's warnings are collected; stdout is
            // captured so that anything the export prints stays out of the test output.
            qel::ClearConsole();
            testing::internal::CaptureStdout();
            const qel::GameExportResult r = qel::ExportGameFolder(
                "{}", project.string(), (m_Dir / "Game").string(), "TestGame", (m_Dir / "Tools/QelEngine").string());
            testing::internal::GetCapturedStdout();
            outcome.ok = r.ok;
            outcome.message = r.message;
            for (const qel::ConsoleEntry& e : qel::ConsoleEntries())
                if (e.level == qel::kConsoleWarning) outcome.warnings.push_back(e.text);
            std::error_code ec;
            // Every regular file in the game folder is read and compared whole with the two known
            // contents.
            for (fs::recursive_directory_iterator it(m_Dir / "Game", ec), end; !ec && it != end; it.increment(ec)) {
                if (!it->is_regular_file()) continue;
                outcome.carriesSecret = outcome.carriesSecret || ReadFile(it->path()) == kSecret;
                outcome.carriesInside = outcome.carriesInside || ReadFile(it->path()) == "inside";
            }
        } else {
            qel::WebExportRequest request;
            request.sceneJson = "{}";
            request.projectFolder = project;
            request.outputPath = (m_Dir / "page.html").string();
            request.gameName = "TestWebGame";
            request.templateCandidates = {m_Dir / "WebPlayer/qel_webplayer.html"};
            const qel::WebExportReport report = qel::ExportWebPage(request);
            outcome.ok = report.ok;
            outcome.message = report.message;
            outcome.warnings = report.warnings;
            // A file's base64 text starts on a whole group, so a carried
            // file shows as its own encoding.
            const std::string page = ReadFile(m_Dir / "page.html");
            // This relies on the encoding of a file starting on a whole base64 group, as the
            // comment above says.
            outcome.carriesSecret = page.find(qel::Base64Encode(kSecret)) != std::string::npos;
            outcome.carriesInside = page.find(qel::Base64Encode("inside")) != std::string::npos;
        }
        return outcome;
    }

    TempDir m_Dir;
};

TEST_F(ExportLinks, ALinkLeadingOutsideIsSkippedWithOneWarningByBothExports)
{
    for (const Export kind : {Export::GameFolder, Export::WebPage}) {
        for (const Link link : {Link::ToFile, Link::ToFolder}) {
            const std::string what = std::string(kind == Export::GameFolder ? "game folder" : "web page") +
                                     (link == Link::ToFile ? ", file link" : ", folder link");
            // Each iteration starts without a game folder and without either link; fs::remove on a
            // path that is absent just returns false.
            fs::remove_all(m_Dir / "Game");
            fs::remove(LinkPath(Link::ToFile));
            fs::remove(LinkPath(Link::ToFolder));
            MakeLink(link);

            const Outcome outcome = Run(kind);
            EXPECT_TRUE(outcome.ok) << what << ": " << outcome.message;
            EXPECT_FALSE(outcome.carriesSecret) << what;
            EXPECT_TRUE(outcome.carriesInside) << what;
            const std::string warning = "Export: skipped " + LinkPath(link).string() + ": the link leads outside the project";
            // Exactly one warning is expected, naming the link itself and not its target.
            EXPECT_EQ(outcome.warnings, std::vector<std::string>{warning}) << what;
        }
    }
}

TEST_F(ExportLinks, AContentFolderThatIsALinkOutsideIsSkippedWholeByBothExports)
{
    // The content folder itself is the link, so the whole folder is skipped with one warning.
    fs::create_directory_symlink(m_Dir / "Elsewhere", m_Dir / "Project/Levels");
    for (const Export kind : {Export::GameFolder, Export::WebPage}) {
        const Outcome outcome = Run(kind);
        EXPECT_TRUE(outcome.ok) << outcome.message;
        EXPECT_FALSE(outcome.carriesSecret);
        EXPECT_TRUE(outcome.carriesInside);
        EXPECT_EQ(outcome.warnings, std::vector<std::string>{"Export: skipped " + (m_Dir / "Project/Levels").string() +
                                                             ": the link leads outside the project"});
    }
}

// ---- Left out, with a reason ---------------------------------------------------

// One kind of entry an export may leave out, made in the project.
struct LeftOutCase
{
    const char* what;
    void (*make)(const fs::path& dir);
    // (entry relative to the project, reason) per console line
    std::vector<std::pair<std::string, std::string>> game;
    std::vector<std::pair<std::string, std::string>> web;
    // Only the game folder follows a folder link that stays inside the project, so only that case
    // names a file to check.
    const char* gameCopies;  // a file the game folder still holds, or null
};

// The baseline case: it leaves nothing out, so there are no warnings and no count.
void NoChange(const fs::path&) {}

void MakeFolderLinkInside(const fs::path& dir)
{
    WriteFile(dir / "Project/Notes/n.txt", "notes");
    // The link stays inside the project: the game folder copies Notes/n.txt through it, while the
    // page refuses to follow a folder link.
    fs::create_directory_symlink(dir / "Project/Notes", dir / "Project/Assets/Notes");
}

void MakeDanglingLink(const fs::path& dir)
{
    fs::create_symlink(dir / "missing.png", dir / "Project/Assets/gone.png");
}

void MakeLinkLoop(const fs::path& dir)
{
    fs::create_symlink(dir / "Project/Assets/b", dir / "Project/Assets/a");
    // a and b point at each other, so each gives its own "loops" line, and the count is 2.
    fs::create_symlink(dir / "Project/Assets/a", dir / "Project/Assets/b");
}

void MakeScriptsLinkingOutside(const fs::path& dir)
{
    fs::create_directory_symlink(dir / "Elsewhere", dir / "Project/Scripts");
}

void MakePipe(const fs::path& dir)
{
    // mkfifo with mode 0600 makes an entry that is neither a file nor a folder.
    ASSERT_EQ(::mkfifo((dir / "Project/Assets/pipe").c_str(), 0600), 0);
}

std::vector<std::string> SortedWarnings(const fs::path& project,
                                        const std::vector<std::pair<std::string, std::string>>& lines)
{
    std::vector<std::string> out;
    for (const auto& [entry, reason] : lines)
        out.push_back("Export: skipped " + (project / entry).string() + ": " + reason);
    // The expected lines are sorted, like the warnings, because the order of the walk is not part
    // of the check.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(ExportLinks, EveryEntryLeftOutHasAConsoleLineWithItsReasonAndTheSuccessTextCountsThem)
{
    const LeftOutCase cases[] = {
        {"nothing left out", NoChange, {}, {}, nullptr},
        {"folder link inside the project", MakeFolderLinkInside, {},
         {{"Assets/Notes", "the web page does not follow links to folders"}}, "Assets/Notes/n.txt"},
        {"dangling link", MakeDanglingLink, {{"Assets/gone.png", "its target does not exist"}},
         {{"Assets/gone.png", "its target does not exist"}}, nullptr},
        {"link loop", MakeLinkLoop, {{"Assets/a", "the link loops"}, {"Assets/b", "the link loops"}},
         {{"Assets/a", "the link loops"}, {"Assets/b", "the link loops"}}, nullptr},
        {"content folder linking outside", MakeScriptsLinkingOutside,
         {{"Scripts", "the link leads outside the project"}}, {{"Scripts", "the link leads outside the project"}},
         nullptr},
        {"named pipe", MakePipe, {{"Assets/pipe", "not a file or folder"}}, {{"Assets/pipe", "not a file or folder"}},
         nullptr},
    };
    const fs::path project = m_Dir / "Project";
    for (const LeftOutCase& c : cases) {
        // The project is rebuilt for every case, so entries from an earlier case cannot add lines.
        fs::remove_all(project);
        fs::remove_all(m_Dir / "Game");
        WriteFile(project / "Assets/inside.txt", "inside");
        c.make(m_Dir.Path());
        for (const Export kind : {Export::GameFolder, Export::WebPage}) {
            const std::string what =
                std::string(c.what) + (kind == Export::GameFolder ? ", game folder" : ", web page");
            const auto& lines = kind == Export::GameFolder ? c.game : c.web;
            Outcome outcome = Run(kind);
            ASSERT_TRUE(outcome.ok) << what << ": " << outcome.message;
            EXPECT_TRUE(outcome.carriesInside) << what;
            std::sort(outcome.warnings.begin(), outcome.warnings.end());
            EXPECT_EQ(outcome.warnings, SortedWarnings(project, lines)) << what;
            // The count is singular for one entry and plural above that; these cases have 0, 1 or
            // 2 entries.
            const std::string note = lines.empty()      ? ""
                                     : lines.size() == 1 ? "\n\n1 file or folder was left out (see Console)."
                                                         : "\n\n2 files or folders were left out (see Console).";
            // The count ends the text, once; an export that leaves nothing out says nothing more.
            const std::size_t said = outcome.message.find("left out");
            // find and rfind agree only when "left out" appears at most once.
            EXPECT_EQ(said, outcome.message.rfind("left out")) << what;
            EXPECT_EQ(said == std::string::npos, note.empty()) << what << ": " << outcome.message;
            // An empty note makes this compare the empty tail with "", so a message with no count
            // passes.
            EXPECT_EQ(outcome.message.substr(outcome.message.size() - note.size()), note) << what;
            if (kind == Export::GameFolder && c.gameCopies != nullptr) {
                EXPECT_EQ(ReadFile(m_Dir / "Game" / c.gameCopies), "notes") << what;
            }
        }
    }
}

TEST_F(ExportLinks, AnUnreadableFileFailsTheGameExportAndIsCarriedEmptyInThePage)
{
    const fs::path locked = m_Dir / "Project/Assets/locked.txt";
    WriteFile(locked, "locked");
    // A file with no permissions cannot be read, unless the user is root; the access check then
    // skips the test.
    fs::permissions(locked, fs::perms::none);
    if (::access(locked.c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads every file";

    const Outcome game = Run(Export::GameFolder);
    EXPECT_FALSE(game.ok);
    // The game export stops on the unreadable file, and its message names the file and the
    // system's reason.
    EXPECT_NE(game.message.find(locked.string()), std::string::npos) << game.message;
    EXPECT_NE(game.message.find("Permission denied"), std::string::npos) << game.message;

    const Outcome web = Run(Export::WebPage);
    ASSERT_TRUE(web.ok) << web.message;
    EXPECT_EQ(web.warnings, std::vector<std::string>{"Export: could not read " + locked.string() +
                                                     ": Permission denied; the page holds it empty"});
    EXPECT_NE(web.message.find(", 3 files inside)."), std::string::npos) << web.message;
    EXPECT_EQ(web.message.substr(web.message.rfind("\n\n")), "\n\n1 file or folder was left out (see Console).");
    // The page keeps the unreadable file's path, with an empty string as its data.
    EXPECT_NE(ReadFile(m_Dir / "page.html").find("\"Assets/locked.txt\":\"\""), std::string::npos);
}

TEST_F(ExportLinks, AnEntryWhoseStatusCannotBeReadIsSkippedByTheGameAndStopsThePage)
{
    // A folder that can be listed but not searched: its entries' status cannot be read.
    const fs::path folder = m_Dir / "Project/Assets/Listed";
    WriteFile(folder / "hidden.txt", "hidden");
    // With read only and no search (x) permission, the folder can be listed, but its entries
    // cannot be looked up.
    fs::permissions(folder, fs::perms::owner_read);
    if (::access((folder / "hidden.txt").c_str(), F_OK) == 0) GTEST_SKIP() << "this user searches every folder";

    const Outcome game = Run(Export::GameFolder);
    // Full rights are restored after each run, and taken away again before the page run.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_TRUE(game.ok) << game.message;
    EXPECT_EQ(game.warnings, std::vector<std::string>{"Export: skipped " + (folder / "hidden.txt").string() +
                                                      ": its status cannot be read (Permission denied)"});
    EXPECT_EQ(game.message.substr(game.message.rfind("\n\n")), "\n\n1 file or folder was left out (see Console).");

    fs::permissions(folder, fs::perms::owner_read);
    const Outcome web = Run(Export::WebPage);
    fs::permissions(folder, fs::perms::owner_all);
    // Here the two exports differ: the game export skips the entry with a warning, while the page
    // export fails and names the entry and the reason.
    EXPECT_FALSE(web.ok);
    EXPECT_NE(web.message.find("Permission denied"), std::string::npos) << web.message;
    EXPECT_NE(web.message.find((folder / "hidden.txt").string()), std::string::npos) << web.message;
}

} // namespace
