// Desktop services against the stub zenity and xdg-open: the arguments each
// call passes, what comes back, the Documents folder lookup and the error box.
#include "core/Log.h"
#include "core/Platform.h"
#include "core/Process.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace Platform = qel::Platform;
using Args = std::vector<std::string>;
using qel::test::StubCalls;

// These are the filter arguments every scene dialog passes to zenity: scene files first, then a
// catch-all.
const Args kSceneFilterArgs = {
    "--file-filter=Qel Scene (*.qel) | *.qel",
    "--file-filter=All files (*.*) | *",
};
// Each extension is spelled letter by letter as a bracketed pair, so the glob matches either case.
// For example, "*.[pP][nN][gG]" matches both a.png and a.PNG, and the digit in mp3 needs no
// brackets.
const Args kModelsFilterArgs = {
    "--file-filter=Models, textures & sounds (*.fbx;*.obj;*.gltf;*.glb;*.png;*.jpg;*.jpeg;*.tga;*.bmp;*.wav;*.mp3;"
    "*.flac) | *.[fF][bB][xX] *.[oO][bB][jJ] *.[gG][lL][tT][fF] *.[gG][lL][bB] *.[pP][nN][gG] *.[jJ][pP][gG] "
    "*.[jJ][pP][eE][gG] *.[tT][gG][aA] *.[bB][mM][pP] "
    "*.[wW][aA][vV] *.[mM][pP]3 *.[fF][lL][aA][cC]",
    "--file-filter=Models (*.fbx;*.obj;*.gltf;*.glb) | *.[fF][bB][xX] *.[oO][bB][jJ] *.[gG][lL][tT][fF] "
    "*.[gG][lL][bB]",
    "--file-filter=Textures (*.png;*.jpg;*.jpeg;*.tga;*.bmp) | *.[pP][nN][gG] *.[jJ][pP][gG] *.[jJ][pP][eE][gG] "
    "*.[tT][gG][aA] *.[bB][mM][pP]",
    "--file-filter=Sounds (*.wav;*.mp3;*.flac) | *.[wW][aA][vV] *.[mM][pP]3 *.[fF][lL][aA][cC]",
    "--file-filter=All files (*.*) | *",
};
const Args kWebFilterArgs = {"--file-filter=Web page (*.html) | *.html"};

// Join concatenates the argument lists in order, so expected command lines can be built from the
// shared filter pieces.
Args Join(std::initializer_list<Args> parts)
{
    Args all;
    for (const Args& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Paths that a shell or an option parser would split or misread.
std::vector<std::string> AwkwardNames()
{
    // The names cover a space, both quote kinds, a leading dash, non-ASCII text and a
    // 300-character name.
    return {"with space", "quote\"d it's", "-dash", "Уровень レベル ü", std::string(300, 'a')};
}

// Each test runs inside its own temporary folder, which holds the stub log and a fake home.
class PlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* path = std::getenv("PATH");
        // The stub folder goes first on PATH so that zenity and xdg-open resolve to the stubs.
        // When PATH is unset, "/usr/bin:/bin" keeps the standard tools reachable.
        m_Env.Set("PATH", std::string(QEL_STUB_DIR) + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        m_Env.Set("QEL_STUB_LOG", StubLog().string());
        // HOME points into the temporary folder, so the Documents lookup reads only files the test
        // writes. XDG_CONFIG_HOME is unset so the lookup falls back to HOME/.config. The two reply
        // variables are unset so the stub answers with its default cancel.
        m_Env.Set("HOME", Home().string());
        m_Env.Unset("XDG_CONFIG_HOME");
        m_Env.Unset("QEL_STUB_ZENITY_OUTPUT");
        m_Env.Unset("QEL_STUB_ZENITY_EXIT");
        // The home folder is created because several tests write config files beneath it.
        fs::create_directories(Home());
    }

    fs::path StubLog() const { return m_Dir / "stub-log"; }
    fs::path Home() const { return m_Dir / "home"; }

    // The stub zenity exits with this code and prints this output on every later call, until Reply
    // is called again.
    void Reply(int exitCode, const std::string& output)
    {
        m_Env.Set("QEL_STUB_ZENITY_EXIT", std::to_string(exitCode));
        m_Env.Set("QEL_STUB_ZENITY_OUTPUT", output);
    }

    // Calls returns the arguments of each recorded call to the named stub, in call order.
    // ClearCalls removes the log so the next Calls sees only later calls.
    std::vector<Args> Calls(const std::string& name) const { return StubCalls(StubLog(), name); }
    void ClearCalls() const { fs::remove_all(StubLog()); }

    // Launches are never waited on by the engine; the test waits for the
    // stub so its record is complete.
    static void WaitForLaunch()
    {
        int status = 0;
        // waitpid(-1) waits for any child. It returns -1 when there is none, which fails the
        // assertion.
        ASSERT_GT(::waitpid(-1, &status, 0), 0);
        qel::ReapChildren();
    }

    qel::test::TempDir m_Dir;
    qel::test::ScopedEnv m_Env;
};

struct DialogCase
{
    const char* name;
    std::function<std::optional<std::string>()> open;
    Args expected;
};

TEST_F(PlatformTest, DialogsPassTitleFiltersAndProposedPath)
{
    // Open dialogs treat the proposal as a folder and end it with one "/": "/p/My Game/Levels"
    // becomes "--filename=/p/My Game/Levels/", while "/p/Levels/" stays as it is. An empty
    // proposal leaves out --filename entirely. Save dialogs add --save and --confirm-overwrite. A
    // null title gives a bare "--title=".
    const DialogCase cases[] = {
        {"open scene", [] { return Platform::OpenFileDialog("Open scene", "/p/My Game/Levels", false); },
         Join({{"--file-selection", "--title=Open scene"}, kSceneFilterArgs, {"--filename=/p/My Game/Levels/"}})},
        {"open in folder with separator", [] { return Platform::OpenFileDialog("Open scene", "/p/Levels/", false); },
         Join({{"--file-selection", "--title=Open scene"}, kSceneFilterArgs, {"--filename=/p/Levels/"}})},
        {"import without folder", [] { return Platform::OpenFileDialog("Import model or texture", "", true); },
         Join({{"--file-selection", "--title=Import model or texture"}, kModelsFilterArgs})},
        {"save scene", [] { return Platform::SaveSceneDialog("Save scene", "/p/Levels/Level 1.qel"); },
         Join({{"--file-selection", "--save", "--confirm-overwrite", "--title=Save scene"}, kSceneFilterArgs,
               {"--filename=/p/Levels/Level 1.qel"}})},
        {"save scene without proposal", [] { return Platform::SaveSceneDialog("Save scene", ""); },
         Join({{"--file-selection", "--save", "--confirm-overwrite", "--title=Save scene"}, kSceneFilterArgs})},
        {"save web page", [] { return Platform::SaveWebPageDialog("Save web page", "/p/Export/game.html"); },
         Join({{"--file-selection", "--save", "--confirm-overwrite", "--title=Save web page"}, kWebFilterArgs,
               {"--filename=/p/Export/game.html"}})},
        {"folder", [] { return Platform::BrowseForFolder("Choose where to export your game"); },
         {"--file-selection", "--directory", "--title=Choose where to export your game"}},
        {"folder without title", [] { return Platform::BrowseForFolder(nullptr); },
         {"--file-selection", "--directory", "--title="}},
    };
    for (const DialogCase& c : cases) {
        // The log is cleared per case so that each comparison sees exactly the one zenity call
        // that case made.
        ClearCalls();
        EXPECT_FALSE(c.open().has_value()) << c.name;  // the stub cancels
        EXPECT_EQ(Calls("zenity"), std::vector<Args>{c.expected}) << c.name;
    }
}

TEST_F(PlatformTest, ProposedPathsArriveWholeAndAbsolute)
{
    // Relative proposals are expected to resolve against the current directory, not the test
    // folder.
    const fs::path cwd = fs::current_path();
    for (const std::string& name : AwkwardNames()) {
        // For "with space" this gives "with space/with space.qel", which must reach zenity as one
        // argument.
        const std::string relative = name + "/" + name + ".qel";
        const std::string absolute = (m_Dir / relative).string();
        const std::pair<std::string, std::string> proposals[] = {
            {absolute, absolute},
            {relative, (cwd / relative).string()},
        };
        // The save dialog passes the file path unchanged, while the open dialog treats the same
        // path as a folder and appends "/".
        for (const auto& [given, expected] : proposals) {
            ClearCalls();
            Platform::SaveSceneDialog("Save scene", given);
            Platform::OpenFileDialog("Open scene", given, false);
            const std::vector<Args> calls = Calls("zenity");
            // Exactly two calls are expected, one per dialog; any extra zenity prompt would make
            // the count three.
            ASSERT_EQ(calls.size(), 2u) << given;
            EXPECT_EQ(calls[0].back(), "--filename=" + expected);
            EXPECT_EQ(calls[1].back(), "--filename=" + expected + "/");
        }
    }
}

TEST_F(PlatformTest, ChosenPathComesBackWhole)
{
    for (const std::string& name : AwkwardNames()) {
        // The chosen name has a space before ".qel", so the reply must come back byte for byte,
        // with nothing trimmed or split.
        const std::string chosen = (m_Dir / name / (name + " .qel")).string();
        Reply(0, chosen);
        EXPECT_EQ(Platform::OpenFileDialog("Open scene", "", false), chosen);
        EXPECT_EQ(Platform::SaveSceneDialog("Save scene", ""), chosen);
        EXPECT_EQ(Platform::BrowseForFolder("Folder"), chosen);
    }
}

TEST_F(PlatformTest, CancelAndFailureYieldNoValue)
{
    // A non-zero exit yields no value even when a path was printed, and exit 0 with empty output
    // yields no value as well.
    const std::pair<int, std::string> replies[] = {
        {1, ""}, {1, "/tmp/x.qel"}, {0, ""}, {5, "/tmp/x.qel"}, {255, "/tmp/x.qel"},
    };
    for (const auto& [code, output] : replies) {
        Reply(code, output);
        EXPECT_FALSE(Platform::OpenFileDialog("Open scene", "", true)) << code << " " << output;
        EXPECT_FALSE(Platform::SaveSceneDialog("Save scene", "/tmp/a.qel")) << code << " " << output;
        EXPECT_FALSE(Platform::SaveWebPageDialog("Save", "/tmp/a.html")) << code << " " << output;
        EXPECT_FALSE(Platform::BrowseForFolder("Folder")) << code << " " << output;
    }
}

TEST_F(PlatformTest, SaveAppendsTheDefaultExtension)
{
    // The typed name has no extension, so each save dialog appends its own default: ".qel" for
    // scenes, ".html" for web pages. An extension the user typed, such as ".txt", is kept.
    const std::string typed = (m_Dir / "level").string();
    Reply(0, typed);
    EXPECT_EQ(Platform::SaveSceneDialog("Save scene", ""), typed + ".qel");
    EXPECT_EQ(Platform::SaveWebPageDialog("Save", ""), typed + ".html");
    // There are only two calls and no "--question", because neither completed name exists yet.
    EXPECT_EQ(Calls("zenity").size(), 2u);  // no replace question: nothing exists

    Reply(0, typed + ".txt");
    EXPECT_EQ(Platform::SaveSceneDialog("Save scene", ""), typed + ".txt");
}

TEST_F(PlatformTest, SaveAsksBeforeReplacingTheCompletedName)
{
    // The typed name "my level" does not exist, so zenity's own overwrite check has nothing to
    // ask. Only after ".qel" is appended does the engine ask a second zenity question. The stub's
    // exit 0 also serves as the yes, so the completed name is returned.
    qel::test::WriteFile(m_Dir / "my level.qel", "{}");
    const std::string typed = (m_Dir / "my level").string();
    Reply(0, typed);
    EXPECT_EQ(Platform::SaveSceneDialog("Save scene", ""), typed + ".qel");
    const std::vector<Args> calls = Calls("zenity");
    ASSERT_EQ(calls.size(), 2u);
    // --no-markup makes zenity show the file name literally, and the question names the completed
    // file, not the typed one.
    EXPECT_EQ(calls[1], (Args{"--question", "--no-markup", "--title=Save scene",
                              "--text=A file named \"my level.qel\" already exists. Do you want to replace it?"}));
}

TEST_F(PlatformTest, WithoutZenityThereAreNoNativeDialogs)
{
    // With the stub on PATH, dialogs are available. With PATH pointing to an empty folder they are
    // not, and the dialog returns nothing without running zenity at all.
    EXPECT_TRUE(Platform::HasNativeDialogs());
    qel::test::TempDir emptyBin;
    m_Env.Set("PATH", emptyBin.Path().string());
    EXPECT_FALSE(Platform::HasNativeDialogs());
    EXPECT_FALSE(Platform::OpenFileDialog("Open scene", "", false));
    EXPECT_TRUE(Calls("zenity").empty());
}

TEST_F(PlatformTest, DialogIsAttachedToTheCurrentWindow)
{
    // The GL context supplies a current window. The dialog then carries "--attach=" followed by a
    // positive window id, plus "--modal", after its three base arguments.
    qel::test::GlContext context;
    ASSERT_TRUE(context.Ok());
    Platform::BrowseForFolder("Folder");
    const std::vector<Args> calls = Calls("zenity");
    ASSERT_EQ(calls.size(), 1u);
    const Args& args = calls[0];
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[3].rfind("--attach=", 0), 0u);
    // substr(9) skips the nine characters of "--attach=" to leave just the window id.
    EXPECT_GT(std::stoul(args[3].substr(9)), 0ul);
    EXPECT_EQ(args[4], "--modal");
}

struct DocumentsCase
{
    const char* name;
    std::optional<std::string> userDirs;  // "~" stands for the home folder
    std::string expected;
};

std::string WithHome(std::string text, const std::string& home)
{
    // Each "~" is replaced with the home path. The search resumes after the inserted text, so a
    // "~" inside the home path is never replaced again. For example, with home "/t/h", "~/Docs"
    // becomes "/t/h/Docs".
    for (std::size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at + home.size()))
        text.replace(at, 1, home);
    return text;
}

TEST_F(PlatformTest, DocumentsFolderFromUserDirs)
{
    // The default "~/Documents" is used when the file is missing, when the entry is commented out,
    // relative or empty, when the value equals home, or when the value uses $HOMEWORK, since only
    // an exact $HOME is expanded. Values may be in double quotes, single quotes or none; leading
    // spaces and CRLF line ends are accepted; double-quoted values unescape backslashes; and a
    // later line overrides an earlier one.
    const DocumentsCase cases[] = {
        {"no file", std::nullopt, "~/Documents"},
        {"home relative", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "~/Dokumente"},
        {"full file",
         "# This file is written by xdg-user-dirs-update\n"
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "  XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
         "~/Docs"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs"},
        {"equal to home", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", "~/Documents"},
        {"equal to home with separator", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "~/Documents"},
        {"home spelled out", "XDG_DOCUMENTS_DIR=\"~/.\"\n", "~/Documents"},
        {"escapes", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\" \\\\ \\$x\"\n", "~/My \"Docs\" \\ $x"},
        {"single quotes", "XDG_DOCUMENTS_DIR='/srv/my docs'\n", "/srv/my docs"},
        {"non-ASCII", "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n", "~/Документы"},
        {"unquoted", "XDG_DOCUMENTS_DIR=$HOME/Plain\n", "~/Plain"},
        {"CRLF line end", "XDG_DOCUMENTS_DIR=\"$HOME/Win\"\r\n", "~/Win"},
        {"last line wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", "~/B"},
        {"commented out", "# XDG_DOCUMENTS_DIR=\"$HOME/Nope\"\n", "~/Documents"},
        {"relative value ignored", "XDG_DOCUMENTS_DIR=\"Docs\"\n", "~/Documents"},
        {"other variable ignored", "XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", "~/Documents"},
        {"empty value", "XDG_DOCUMENTS_DIR=\"\"\n", "~/Documents"},
    };
    const std::string home = Home().string();
    const fs::path file = Home() / ".config" / "user-dirs.dirs";
    for (const DocumentsCase& c : cases) {
        // The config folder is removed before every case so no file from the previous case leaks
        // in. The "no file" case depends on this.
        fs::remove_all(Home() / ".config");
        // Only "~" is replaced here, so "$HOME" stays literal in the file and is left for the
        // engine to expand.
        if (c.userDirs) qel::test::WriteFile(file, WithHome(*c.userDirs, home));
        EXPECT_EQ(Platform::GetDocumentsFolder(), WithHome(c.expected, home)) << c.name;
    }
}

TEST_F(PlatformTest, DocumentsFolderHonoursConfigHome)
{
    // An absolute XDG_CONFIG_HOME takes precedence over HOME/.config. A relative one is ignored,
    // so the lookup falls back to the file under home.
    const fs::path config = m_Dir / "config";
    qel::test::WriteFile(config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/elsewhere\"\n");
    qel::test::WriteFile(Home() / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/default\"\n");
    m_Env.Set("XDG_CONFIG_HOME", config.string());
    EXPECT_EQ(Platform::GetDocumentsFolder(), "/srv/elsewhere");
    m_Env.Set("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
    EXPECT_EQ(Platform::GetDocumentsFolder(), "/srv/default");
}

TEST_F(PlatformTest, DocumentsFolderWhenUserDirsIsNotAFile)
{
    // A folder sits where the file would be, so there is nothing to read and the lookup falls back
    // to HOME/Documents.
    fs::create_directories(Home() / ".config" / "user-dirs.dirs");
    EXPECT_EQ(Platform::GetDocumentsFolder(), (Home() / "Documents").string());
}

TEST_F(PlatformTest, DocumentsFolderWithoutHomeIsTheExeFolder)
{
    // An unset HOME and an empty HOME both make the exe folder the Documents folder.
    m_Env.Unset("HOME");
    EXPECT_EQ(Platform::GetDocumentsFolder(), Platform::GetExeFolder());
    m_Env.Set("HOME", "");
    EXPECT_EQ(Platform::GetDocumentsFolder(), Platform::GetExeFolder());
}

struct OpenCase
{
    const char* name;
    std::function<void()> open;
    std::string expected;
};

TEST_F(PlatformTest, OpeningPassesOneAbsolutePathToXdgOpen)
{
    const fs::path cwd = fs::current_path();
    const std::string odd = (m_Dir / "Скрипт \"q\" it's.lua").string();
    const OpenCase cases[] = {
        {"folder", [] { Platform::ShellOpen("/tmp/My Game/Export"); }, "/tmp/My Game/Export"},
        {"dash relative", [] { Platform::ShellOpen("-notes dir"); }, (cwd / "-notes dir").string()},
        {"address", [] { Platform::ShellOpen("https://example.org/a b"); }, "https://example.org/a b"},
        {"not an address", [] { Platform::ShellOpen("a:b://c"); }, (cwd / "a:b://c").string()},
        {"script relative", [] { Platform::OpenInTextEditor("Scripts/My Script.lua"); },
         (cwd / "Scripts/My Script.lua").string()},
        {"script awkward", [&] { Platform::OpenInTextEditor(odd); }, odd},
        {"script dash", [] { Platform::OpenInTextEditor("-x.lua"); }, (cwd / "-x.lua").string()},
    };
    for (const OpenCase& c : cases) {
        ClearCalls();
        c.open();
        // The test waits here so that the stub has finished writing its record before it is read.
        WaitForLaunch();
        EXPECT_EQ(Calls("xdg-open"), std::vector<Args>{{c.expected}}) << c.name;
    }
    // Opening a script in the text editor also goes through xdg-open, so zenity is never run by
    // any of these cases.
    EXPECT_TRUE(Calls("zenity").empty());
}

TEST_F(PlatformTest, OpeningNothingStartsNothing)
{
    Platform::ShellOpen("");
    Platform::OpenInTextEditor("");
    int status = 0;
    // With WNOHANG, a result of -1 means no child process exists at all, so nothing was started.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_TRUE(Calls("xdg-open").empty());
}

TEST(PlatformExe, PathAndFolderOfTheRunningProgram)
{
    // The path must name the same file as /proc/self/exe and carry the test binary's name, and the
    // exe folder is its parent directory.
    const std::string exe = Platform::GetExePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(fs::equivalent(exe, "/proc/self/exe"));
    EXPECT_EQ(fs::path(exe).filename(), "test_engine_core");
    EXPECT_EQ(Platform::GetExeFolder(), fs::path(exe).parent_path().string());
}

TEST_F(PlatformTest, ErrorBoxLogsAndShowsOneMessage)
{
    testing::internal::CaptureStderr();
    // The message is logged to stderr as "title: message" and also shown once through zenity
    // --error with --no-markup. The "{}" is not treated as a placeholder, and "-x" stays inside
    // the --text argument rather than becoming an option.
    qel::ShowErrorBox("Qel Engine could not start", "<b>no</b> {} -x");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[Qel][error] Qel Engine could not start: <b>no</b> {} -x\n");
    EXPECT_EQ(Calls("zenity"), (std::vector<Args>{{"--error", "--no-markup", "--title=Qel Engine could not start",
                                                   "--text=<b>no</b> {} -x"}}));
}

} // namespace
