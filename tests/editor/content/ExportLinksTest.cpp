// Links in the content folders that lead outside the project: both exports
// skip them, file and folder links alike, with the same warning.
#include "content/GameExport.h"
#include "content/WebExport.h"

#include "gameplay/ConsoleLog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using qel::test::ReadFile;
using qel::test::TempDir;
using qel::test::WriteFile;

constexpr const char* kSecret = "bytes from outside the project";

enum class Export { GameFolder, WebPage };
enum class Link { ToFile, ToFolder };

struct Outcome
{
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
        if (link == Link::ToFile) fs::create_symlink(m_Dir / "Elsewhere/secret.txt", LinkPath(link));
        else fs::create_directory_symlink(m_Dir / "Elsewhere", LinkPath(link));
    }

    Outcome Run(Export kind) const
    {
        Outcome outcome;
        const fs::path project = m_Dir / "Project";
        if (kind == Export::GameFolder) {
            qel::ClearConsole();
            testing::internal::CaptureStdout();
            const qel::GameExportResult r = qel::ExportGameFolder(
                "{}", project.string(), (m_Dir / "Game").string(), "TestGame", (m_Dir / "Tools/QelEngine").string());
            testing::internal::GetCapturedStdout();
            EXPECT_TRUE(r.ok) << r.message;
            for (const qel::ConsoleEntry& e : qel::ConsoleEntries())
                if (e.level == qel::kConsoleWarning) outcome.warnings.push_back(e.text);
            std::error_code ec;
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
            EXPECT_TRUE(report.ok) << report.message;
            outcome.warnings = report.warnings;
            // A file's base64 text starts on a whole group, so a carried
            // file shows as its own encoding.
            const std::string page = ReadFile(m_Dir / "page.html");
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
            fs::remove_all(m_Dir / "Game");
            fs::remove(LinkPath(Link::ToFile));
            fs::remove(LinkPath(Link::ToFolder));
            MakeLink(link);

            const Outcome outcome = Run(kind);
            EXPECT_FALSE(outcome.carriesSecret) << what;
            EXPECT_TRUE(outcome.carriesInside) << what;
            const std::string warning = "Export: skipped " + LinkPath(link).string() + ": the link leads outside the project";
            EXPECT_EQ(outcome.warnings, std::vector<std::string>{warning}) << what;
        }
    }
}

TEST_F(ExportLinks, AContentFolderThatIsALinkOutsideIsSkippedWholeByBothExports)
{
    fs::create_directory_symlink(m_Dir / "Elsewhere", m_Dir / "Project/Levels");
    for (const Export kind : {Export::GameFolder, Export::WebPage}) {
        const Outcome outcome = Run(kind);
        EXPECT_FALSE(outcome.carriesSecret);
        EXPECT_TRUE(outcome.carriesInside);
        EXPECT_EQ(outcome.warnings, std::vector<std::string>{"Export: skipped " + (m_Dir / "Project/Levels").string() +
                                                             ": the link leads outside the project"});
    }
}

} // namespace
