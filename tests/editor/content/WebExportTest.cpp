// The web page export: the encoding tables, the data block read back and
// compared with the project's files, and every refused or failing export.
#include "content/WebExport.h"

#include "TestSupport.h"
#include "content/ExportRun.h"
#include "core/Platform.h"
#include "world/SceneFile.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using qel::test::ReadFile;
using qel::test::TempDir;
using qel::test::WriteFile;

// A minimal template: one title element and a script whose data slot holds null between the two
// markers. Tests check that the text before the begin marker and after the end marker comes
// through unchanged, and that the null is replaced.
constexpr const char* kTemplate =
    "<!doctype html><html><head><title>Qel Game</title></head><body>\n"
    "<script>var data = /*QEL_GAME_DATA_BEGIN*/null/*QEL_GAME_DATA_END*/;</script>\n"
    "<p>tail</p></body></html>\n";
// BlockText finds these markers in the written page. They must match the markers inside kTemplate
// exactly, or find returns npos and the block offsets are wrong.
constexpr std::string_view kBegin = "/*QEL_GAME_DATA_BEGIN*/";
constexpr std::string_view kEnd = "/*QEL_GAME_DATA_END*/";

// An independent decoder, so the encoder's output is checked against something other than itself.
// Input must hold only alphabet characters and padding. Example "Zg==": Z is 25 and g is 32, so
// value is 25*64+32 = 1632 with 12 bits pending. One byte is emitted, 1632>>4 = 102, which is 'f'.
std::string Base64Decode(const std::string& text)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=') break;
        // Only the low pending bits are ever read through the 0xFF mask, so high bits lost as the
        // unsigned value wraps do no harm.
        value = (value << 6) | static_cast<unsigned>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    // Leftover bits below a full byte are the padding bits of the last group and are dropped.
    return out;
}

// The fixed seed makes each test's bytes the same on every run, so a failure reproduces. Each byte
// is the low eight bits of one draw, so zero and high bytes both occur.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

// Files left in a folder, for "nothing was written" checks.
std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    // The error_code form makes a missing folder list as empty instead of throwing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    // Sorted, so the result compares against expected vectors whatever order the directory
    // iterator yields.
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh temporary folder holding an empty project folder, an out folder and the
// template. The page is written as out/game.html.
class WebExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(Project());
        fs::create_directories(m_Dir / "out");
        // The template goes exactly where the second template candidate of Request points.
        WriteFile(TemplatePath(), kTemplate);
    }

    fs::path Project() const { return m_Dir / "project"; }
    fs::path TemplatePath() const { return m_Dir / "WebPlayer" / "qel_webplayer.html"; }
    fs::path Output() const { return m_Dir / "out" / "game.html"; }

    qel::WebExportRequest Request(const std::string& name = "TestWebGame") const
    {
        qel::WebExportRequest request;
        // An empty level. The page stores it under the name game.qel.
        request.sceneJson = "{\"entities\": []}";
        request.projectFolder = Project();
        request.outputPath = Output().string();
        request.gameName = name;
        // The first candidate never exists, so every export must fall through to the second.
        // Removing the second leaves no template at all.
        request.templateCandidates = {m_Dir / "missing" / "qel_webplayer.html", TemplatePath()};
        return request;
    }

    qel::WebExportReport Export(const std::string& name = "TestWebGame") { return qel::ExportWebPage(Request(name)); }

    // The text between the markers of the written page.
    std::string BlockText() const
    {
        const std::string page = ReadFile(Output());
        // Assumes the written page holds both markers. The block starts right after the begin
        // marker and runs up to the end marker.
        const std::size_t begin = page.find(kBegin) + kBegin.size();
        return page.substr(begin, page.find(kEnd) - begin);
    }

    // The data block read back as the page reads it: one JSON object, members in their written order.
    nlohmann::ordered_json DataBlock() const
    {
        // Parsing with exceptions off turns malformed text into a discarded value instead of
        // throwing, so the check below reports the block's start. ordered_json keeps members in
        // written order, which later checks rely on.
        const nlohmann::ordered_json data = nlohmann::ordered_json::parse(BlockText(), nullptr, false);
        EXPECT_TRUE(data.is_object()) << BlockText().substr(0, 200);
        return data;
    }

    TempDir m_Dir;
};

TEST(Base64Encode, Table)
{
    // The cases cover every input length mod 3: one byte gives two '=', two bytes give one, three
    // give none. The two binary cases include a zero byte and produce the alphabet's last two
    // characters, '+' and '/'.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xff\xfe", 3), "AP/+"},
        {std::string("\xfb\xff", 2), "+/8="},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(qel::Base64Encode(bytes), text) << text;
}

TEST(JsonEscape, Table)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"a\\b", "a\\\\b"},
        {"line\nnext", "line\\u000anext"},
        {"\t\r", "\\u0009\\u000d"},
        {std::string("\0\x1f", 2), "\\u0000\\u001f"},
        {"</script>", "\\u003c/script>"},
        {"\x7f", "\x7f"},
        {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"},
        {"\xff\x80", "\xff\x80"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(qel::JsonEscape(text), escaped) << escaped;
}

TEST(ReadWholeFile, BinaryMissingAndFolder)
{
    TempDir dir;
    // The NUL and CR LF bytes check that reading is binary, with no newline translation and no
    // stop at NUL.
    const std::string bytes = std::string("a\0b\r\nc", 6) + RandomBytes(1000, 1);
    WriteFile(dir / "data.bin", bytes);
    EXPECT_EQ(qel::ReadWholeFile(dir / "data.bin"), bytes);
    // A missing file and a folder both read as an empty string, the same as an empty file. The
    // damaged-template test relies on this.
    EXPECT_EQ(qel::ReadWholeFile(dir / "missing.bin"), "");
    EXPECT_EQ(qel::ReadWholeFile(dir.Path()), "");
}

TEST(WebPlayerTemplateCandidates, ExecutableFolderItsParentThenTheSourceTree)
{
    // The order is the executable's folder, then its parent, then a build-tree web/dist path only
    // when QEL_BUILD_ASSETS_DIR is a non-empty string.
    const std::vector<fs::path> candidates = qel::WebPlayerTemplateCandidates();
    const fs::path exeFolder = qel::Platform::GetExeFolder();
    ASSERT_GE(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], exeFolder / "WebPlayer" / "qel_webplayer.html");
    EXPECT_EQ(candidates[1], exeFolder.parent_path() / "WebPlayer" / "qel_webplayer.html");
    if (std::string(QEL_BUILD_ASSETS_DIR).empty()) {
        EXPECT_EQ(candidates.size(), 2u);
    } else {
        ASSERT_EQ(candidates.size(), 3u);
        EXPECT_EQ(candidates[2], fs::path(QEL_BUILD_ASSETS_DIR).parent_path() / "web" / "dist" / "qel_webplayer.html");
    }
}

TEST_F(WebExport, DataBlockHoldsTheLevelAndEveryContentFile)
{
    // Files in each of the four exported folders, including a nested subfolder, an empty file and
    // a UTF-8 name. The test expects every one of them embedded.
    const std::map<std::string, std::string> files = {
        {"Scripts/Door.lua", "print('door')\n"},
        {"Scripts/sub/Deep.lua", "return {}\n"},
        {"Prefabs/Coin.qelprefab", "{}"},
        {"Levels/Two.qel", "{\"entities\": []}"},
        {"Assets/big.bin", RandomBytes(2 * 1024 * 1024 + 1, 2)},  // several read chunks
        {"Assets/empty.txt", ""},
        {"Assets/Gr\xc3\xbc\xc3\x9f" "e.txt", "umlaut"},
    };
    for (const auto& [name, bytes] : files) {
        fs::create_directories((Project() / name).parent_path());
        WriteFile(Project() / name, bytes);
    }
    // A file at the project root and one in an unlisted folder must both be left out. Only the
    // seven map entries plus the level are counted.
    WriteFile(Project() / "notes.txt", "root files stay out");
    fs::create_directories(Project() / "Other");
    WriteFile(Project() / "Other" / "x.txt", "other folders stay out");

    const qel::WebExportReport report = Export();
    ASSERT_TRUE(report.ok) << report.message;
    EXPECT_EQ(report.title, "Web game exported!");
    // The +1 is the level itself, stored as game.qel. Seven files plus it makes the 8 in the
    // message.
    EXPECT_EQ(report.fileCount, files.size() + 1);
    // The size is the written file's, in MB of 2^20 bytes.
    char size[32];
    // big.bin's 2,097,153 bytes encode to 4*699,051 = 2,796,204 characters, and
    // 2,796,204/1,048,576 is about 2.667. One decimal gives 2.7, and the small files do not change
    // it.
    std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(fs::file_size(Output())) / 1048576.0);
    EXPECT_EQ(std::string(size), "2.7 MB");
    // rfind at position 0 is a prefix check. The message begins with the saved path, size and
    // count, then a blank line.
    EXPECT_EQ(report.message.rfind("Saved " + Output().string() + " (2.7 MB, 8 files inside).\n\n", 0), 0u)
        << report.message;
    EXPECT_TRUE(report.warnings.empty());

    const nlohmann::ordered_json data = DataBlock();
    EXPECT_EQ(data["name"], "TestWebGame");
    const auto& members = data["files"];
    ASSERT_EQ(members.size(), files.size() + 1);
    // The level must come first, ahead of every project file.
    auto it = members.begin();
    EXPECT_EQ(it.key(), "game.qel");
    EXPECT_EQ(Base64Decode(it.value()), "{\"entities\": []}");
    std::vector<std::string> order;
    for (++it; it != members.end(); ++it) {
        // Only the top folder of each key is kept, for the order check below.
        order.push_back(it.key().substr(0, it.key().find('/')));
        ASSERT_EQ(files.count(it.key()), 1u) << it.key();
        // Each value must equal the encoder's output and also decode back to the file's exact
        // bytes.
        EXPECT_EQ(it.value().get<std::string>(), qel::Base64Encode(files.at(it.key())));
        EXPECT_EQ(Base64Decode(it.value()), files.at(it.key())) << it.key();
    }
    // Top folders must appear grouped as Scripts, Prefabs, Levels, then Assets. Order within a
    // folder is not checked here.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        const auto rank = [](const std::string& f) { return f == "Scripts" ? 0 : f == "Prefabs" ? 1 : f == "Levels" ? 2 : 3; };
        return rank(a) < rank(b);
    }));
    // Byte for byte: one object without whitespace, "name" then "files", the
    // level first, every name escaped and every value base64 (the UTF-8
    // name written as it is).
    std::string expected = "{\"name\":\"TestWebGame\",\"files\":{\"game.qel\":\"" +
                           qel::Base64Encode("{\"entities\": []}") + "\"";
    // Keys go through JsonEscape and values are the base64 of the file. Together with the braces
    // this rebuilds the whole block, so no whitespace or extra member can hide.
    for (it = std::next(members.begin()); it != members.end(); ++it)
        expected += ",\"" + qel::JsonEscape(it.key()) + "\":\"" + qel::Base64Encode(files.at(it.key())) + "\"";
    expected += "}}";
    EXPECT_EQ(BlockText(), expected);
    EXPECT_NE(expected.find("\"Assets/Gr\xc3\xbc\xc3\x9f" "e.txt\":\"dW1sYXV0\""), std::string::npos);
}

TEST_F(WebExport, TemplateAroundTheBlockIsKeptAndTheTitleNamesTheGame)
{
    ASSERT_TRUE(Export("Say \"<Hi>\"").ok);
    const std::string page = ReadFile(Output());
    const std::string expectedHead = "<!doctype html><html><head><title>Say \" Hi \"</title></head><body>\n"
                                     "<script>var data = /*QEL_GAME_DATA_BEGIN*/{\"name\":\"Say \\\"\\u003cHi>\\\"\",";
    EXPECT_EQ(page.rfind(expectedHead, 0), 0u) << page.substr(0, 200);
    // The block ends with the last value's closing quote and two braces, then the template's own
    // tail follows unchanged.
    const std::string tail = "\"}}/*QEL_GAME_DATA_END*/;</script>\n<p>tail</p></body></html>\n";
    EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
    // The template's null placeholder must be gone entirely, not left beside the data.
    EXPECT_EQ(page.find("null"), std::string::npos);
    EXPECT_EQ(DataBlock()["name"], "Say \"<Hi>\"");
}

TEST_F(WebExport, EmptyProjectHoldsTheLevelOnly)
{
    const qel::WebExportReport report = Export();
    ASSERT_TRUE(report.ok);
    EXPECT_EQ(report.fileCount, 1u);
    // The message does not switch to a singular word for a single file.
    EXPECT_NE(report.message.find(", 1 files inside)."), std::string::npos);
    EXPECT_EQ(DataBlock()["files"].size(), 1u);
}

TEST_F(WebExport, TitleRule)
{
    // In the first case the template's title is expected in the page unchanged. In the second,
    // only the first of two identical titles changes, even though both come after the data block.
    const std::pair<std::string, std::string> cases[] = {
        // No title element: the template's own title stays.
        {"<title>Mine</title>/*QEL_GAME_DATA_BEGIN*//*QEL_GAME_DATA_END*/", "<title>Mine</title>"},
        // Two: only the first is replaced, wherever it stands.
        {"/*QEL_GAME_DATA_BEGIN*//*QEL_GAME_DATA_END*/<title>Qel Game</title><title>Qel Game</title>",
         "<title>TestWebGame</title><title>Qel Game</title>"},
    };
    for (const auto& [tmpl, expected] : cases) {
        // Each case rewrites the template and exports over the previous page at the same output
        // path.
        WriteFile(TemplatePath(), tmpl);
        ASSERT_TRUE(Export().ok);
        EXPECT_NE(ReadFile(Output()).find(expected), std::string::npos) << tmpl;
    }
}

TEST_F(WebExport, MissingTemplateWritesNothing)
{
    // With the second candidate gone, neither candidate exists.
    fs::remove(TemplatePath());
    const qel::WebExportReport report = Export();
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.title, "Web export needs the web player");
    EXPECT_EQ(report.message, "Could not find WebPlayer/qel_webplayer.html next to QelEngine.exe.\n\n"
                              "Keep the WebPlayer folder that came in the zip next to the exe.");
    // Refused before writing, so the out folder stays empty.
    EXPECT_TRUE(Listing(m_Dir / "out").empty());
}

TEST_F(WebExport, DamagedTemplatesWriteNothing)
{
    // Missing either marker, markers in the wrong order, or an empty file: each case gets the same
    // message naming the template path, and nothing is written.
    const std::string cases[] = {
        "<html>no markers</html>",
        "/*QEL_GAME_DATA_BEGIN*/ only the begin marker",
        "only the end marker /*QEL_GAME_DATA_END*/",
        "/*QEL_GAME_DATA_END*/ end before begin /*QEL_GAME_DATA_BEGIN*/",
        "",
    };
    for (const std::string& tmpl : cases) {
        WriteFile(TemplatePath(), tmpl);
        const qel::WebExportReport report = Export();
        EXPECT_FALSE(report.ok);
        EXPECT_EQ(report.title, "Web export failed");
        EXPECT_EQ(report.message, "The web player template is damaged (" + TemplatePath().string() + ").") << tmpl;
        EXPECT_TRUE(Listing(m_Dir / "out").empty()) << tmpl;
    }
    // A template that cannot be read (a folder) reads as empty: damaged too.
    fs::remove(TemplatePath());
    // The folder still exists at the candidate path, so it is chosen and reported as damaged
    // rather than as missing.
    fs::create_directories(TemplatePath());
    EXPECT_EQ(Export().message, "The web player template is damaged (" + TemplatePath().string() + ").");
}

TEST_F(WebExport, PageOverTheBrowsersLimitIsRefusedBeforeAnyByteIsWritten)
{
    // A sparse asset: its size without its bytes on disk.
    const fs::path asset = Project() / "Assets" / "huge.bin";
    fs::create_directories(asset.parent_path());
    { std::ofstream(asset, std::ios::binary).put('x'); }
    // Base64 makes 3 bytes into 4 characters. With q = limit/4 (rounded down), 3q+1 bytes encode
    // to 4(q+1) characters, which is more than the limit. So the assets alone push the page over
    // it.
    fs::resize_file(asset, qel::kWebPageLimitBytes / 4 * 3 + 1);
    qel::WebExportRequest request = Request();
    // The output folder does not exist yet. An empty out folder afterwards shows that not even the
    // folder was created.
    request.outputPath = (m_Dir / "out" / "new" / "game.html").string();
    // The large-page confirmation is set, yet the hard limit still refuses the export and does not
    // ask.
    request.largeConfirmed = true;
    const qel::WebExportReport report = qel::ExportWebPage(request);
    EXPECT_FALSE(report.ok);
    EXPECT_FALSE(report.askLarge);
    EXPECT_EQ(report.title, "Game too large for a web page");
    EXPECT_GT(report.pageBytes, qel::kWebPageLimitBytes);
    // The size, the limit and the way out.
    EXPECT_NE(report.message.find("would be " + qel::Megabytes(report.pageBytes)), std::string::npos) << report.message;
    EXPECT_NE(report.message.find(qel::Megabytes(qel::kWebPageLimitBytes)), std::string::npos) << report.message;
    EXPECT_NE(report.message.find("Export Game"), std::string::npos) << report.message;
    EXPECT_TRUE(Listing(m_Dir / "out").empty());
}

TEST_F(WebExport, SlowPageAsksFirstAndIsWrittenOnceAgreed)
{
    WriteFile(Project() / "Assets" / "a.bin", RandomBytes(3000, 4));
    qel::WebExportRequest request = Request();
    // A low threshold for a slow page. The 3000 random bytes encode to 4000 characters, so the
    // page passes it and the first export only asks.
    request.slowBytes = 2000;
    const qel::WebExportReport asked = qel::ExportWebPage(request);
    EXPECT_FALSE(asked.ok);
    EXPECT_TRUE(asked.askLarge);
    EXPECT_NE(asked.message.find(qel::Megabytes(asked.pageBytes)), std::string::npos) << asked.message;
    EXPECT_TRUE(Listing(m_Dir / "out").empty());

    request.largeConfirmed = true;
    const qel::WebExportReport written = qel::ExportWebPage(request);
    ASSERT_TRUE(written.ok) << written.message;
    EXPECT_FALSE(written.askLarge);
    // The size known before writing is the page's.
    EXPECT_EQ(written.pageBytes, asked.pageBytes);
    EXPECT_EQ(fs::file_size(Output()), written.pageBytes);
}

TEST_F(WebExport, SizeKnownBeforeWritingIsThePagesForEscapedNames)
{
    // These names grow when escaped, so the size worked out before writing must count the escaped
    // lengths to equal the written file's size.
    WriteFile(Project() / "Scripts" / "quote\"and<angle.lua", "-- x");
    WriteFile(Project() / "Assets" / "two.bin", "ab");
    const qel::WebExportReport report = Export("Name \"with\" <brackets>");
    ASSERT_TRUE(report.ok) << report.message;
    EXPECT_EQ(fs::file_size(Output()), report.pageBytes);
}

TEST_F(WebExport, OutputOverTheTemplateIsRefused)
{
    // A bare request whose only template candidate is also the output path.
    qel::WebExportRequest request;
    request.projectFolder = Project();
    request.outputPath = TemplatePath().string();
    request.gameName = "G";
    request.templateCandidates = {TemplatePath()};
    const qel::WebExportReport report = qel::ExportWebPage(request);
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.title, "Web export failed");
    // The template must be byte for byte the same after the refusal.
    EXPECT_EQ(ReadFile(TemplatePath()), kTemplate);
}

TEST_F(WebExport, UnwritablePageIsReportedAndLeavesNoTemporaryFile)
{
    // The output path is taken by a folder, so the page cannot be written there.
    fs::create_directories(Output());  // a folder where the page should go
    const qel::WebExportReport report = Export();
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.title, "Web export failed");
    EXPECT_EQ(report.message, "Could not write " + Output().string() + ": Is a directory.");
    // Only that folder remains, so no temporary file is left beside it.
    EXPECT_EQ(Listing(m_Dir / "out"), std::vector<std::string>{"game.html"});
}

TEST_F(WebExport, ExportingAgainReplacesThePageAndCreatesMissingFolders)
{
    ASSERT_TRUE(Export().ok);
    fs::create_directories(Project() / "Scripts");
    WriteFile(Project() / "Scripts" / "New.lua", "-- new");
    ASSERT_TRUE(Export().ok);
    // The level plus New.lua.
    EXPECT_EQ(DataBlock()["files"].size(), 2u);
    // Exporting again replaces game.html; no second or temporary file appears.
    EXPECT_EQ(Listing(m_Dir / "out"), std::vector<std::string>{"game.html"});

    // No game name and no level text are set. The output lies two folders deep in folders that do
    // not exist, and the export creates them.
    qel::WebExportRequest request;
    request.projectFolder = Project();
    request.outputPath = (m_Dir / "new" / "deeper" / "page.html").string();
    request.templateCandidates = {TemplatePath()};
    EXPECT_TRUE(qel::ExportWebPage(request).ok);
    EXPECT_TRUE(fs::is_regular_file(request.outputPath));
}

TEST_F(WebExport, LinksLeadingOutOfTheProjectAreSkippedWithAWarning)
{
    fs::create_directories(Project() / "Assets");
    WriteFile(m_Dir / "secret.txt", "outside");
    WriteFile(Project() / "Assets" / "inside.txt", "inside");
    // A file link leading outside the project is skipped with a warning.
    fs::create_symlink(m_Dir / "secret.txt", Project() / "Assets" / "leak.txt");
    // A file link whose target is inside the project is embedded under the link's own name.
    fs::create_symlink(Project() / "Assets" / "inside.txt", Project() / "Assets" / "alias.txt");
    // A folder link back up the tree is not walked into.
    fs::create_directory_symlink(Project(), Project() / "Assets" / "loop");

    const qel::WebExportReport report = Export();
    ASSERT_TRUE(report.ok) << report.message;
    std::vector<std::string> warnings = report.warnings;
    // Sorted, since the walk's order is not part of the rule.
    std::sort(warnings.begin(), warnings.end());
    const fs::path assets = Project() / "Assets";
    // Each warning names the native path of the Assets folder, then a '/' and the entry's name.
    const std::string skipped = "Export: skipped " + assets.string() + "/";
    EXPECT_EQ(warnings, (std::vector<std::string>{skipped + "leak.txt: the link leads outside the project",
                                                  skipped + "loop: the web page does not follow links to folders"}));
    const auto files = DataBlock()["files"];
    // The level, inside.txt and alias.txt.
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(Base64Decode(files["Assets/alias.txt"]), "inside");
    EXPECT_FALSE(files.contains("Assets/leak.txt"));
}

TEST_F(WebExport, FileNameThatIsNotUtf8StopsTheExport)
{
    fs::create_directories(Project() / "Assets");
    // The 0xff byte makes the name invalid UTF-8. This stops the whole export rather than skipping
    // the file.
    WriteFile(Project() / "Assets" / "bad\xff.txt", "x");
    const qel::WebExportReport report = Export();
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.title, "Web export failed");
    EXPECT_NE(report.message.find("bad\xff.txt"), std::string::npos);
    EXPECT_NE(report.message.find("not valid UTF-8"), std::string::npos);
    EXPECT_TRUE(Listing(m_Dir / "out").empty());
}

// ---- What never goes into a page ------------------------------------------------

TEST_F(WebExport, PagesInsideTheProjectAreRefused)
{
    // Paths in the project folder or its exported folders, including ones that reach them through
    // "..": Assets/../page.html lands in the project folder and Other/../Levels/x.html in Levels.
    const char* const inside[] = {"page.html",           "Levels/page.html",     "Scripts/sub/page.html",
                                  "Prefabs/page.html",   "Assets/Web/page.html", "Assets/../page.html",
                                  "Other/../Levels/x.html"};
    for (const char* place : inside) {
        qel::WebExportRequest request = Request();
        request.outputPath = (Project() / place).string();
        const qel::WebExportReport report = qel::ExportWebPage(request);
        EXPECT_FALSE(report.ok) << place;
        EXPECT_EQ(report.title, "Web export failed");
        EXPECT_EQ(report.message, "The page " + request.outputPath +
                                      " would lie in the project folder or its Scripts, Prefabs, Levels or Assets "
                                      "folder. Choose a folder outside the project.");
        // The project must still be empty, so no page and no folder was created by a refused
        // export.
        EXPECT_EQ(Listing(Project()), std::vector<std::string>{}) << place;
    }
    // A folder of the project that is never exported may hold the page.
    qel::WebExportRequest request = Request();
    // Builds is not an exported folder, so a page there is allowed.
    request.outputPath = (Project() / "Builds/page.html").string();
    EXPECT_TRUE(qel::ExportWebPage(request).ok);
}

TEST_F(WebExport, AnOldPageInTheProjectIsLeftOut)
{
    WriteFile(Project() / "Scripts/Door.lua", "print('door')\n");
    ASSERT_TRUE(Export().ok);
    const std::uintmax_t size = fs::file_size(Output());
    const fs::path old = Project() / "Assets/Web/game.html";
    fs::create_directories(old.parent_path());
    // A copy of the exported page placed in an exported folder.
    fs::copy_file(Output(), old);

    const qel::WebExportReport report = Export();
    ASSERT_TRUE(report.ok) << report.message;
    // Same size as the first page, so the old page was not embedded.
    EXPECT_EQ(fs::file_size(Output()), size);
    EXPECT_EQ(report.fileCount, 2u);
    std::vector<std::string> names;
    const nlohmann::ordered_json data = DataBlock();
    for (const auto& member : data["files"].items()) names.push_back(member.key());
    EXPECT_EQ(names, (std::vector<std::string>{"game.qel", "Scripts/Door.lua"}));
    EXPECT_EQ(report.warnings, std::vector<std::string>{"Web export skipped " + old.string() +
                                                        ": it is an exported web page"});
}

TEST_F(WebExport, FilesTheLevelNamesOutsideTheProjectAreListedAndLeftOut)
{
    // Evil.lua exists but lies outside the project. photo.png is only named by the level and never
    // written.
    WriteFile(m_Dir / "Outside/Evil.lua", "print('not in the project')\n");
    WriteFile(Project() / "Scripts/Door.lua", "print('door')\n");
    qel::World world;
    qel::Entity door;
    door.id = 1;
    door.script = "Scripts/Door.lua";
    qel::Entity evil;
    evil.id = 2;
    // A relative path leading out of the project.
    evil.script = "../Outside/Evil.lua";
    evil.mesh = qel::MeshComponent{};
    // An absolute path outside the project.
    evil.mesh->texture = (m_Dir / "Outside/photo.png").string();
    world.ReplaceEntities({door, evil}, world.nextId);
    qel::WebExportRequest request = Request();
    request.sceneJson = qel::SceneToJson(world);

    const qel::WebExportReport report = qel::ExportWebPage(request);
    ASSERT_TRUE(report.ok) << report.message;
    const std::string photo = (m_Dir / "Outside/photo.png").string();
    // The message lists the outside files in the level's entity order, after a blank line.
    EXPECT_NE(report.message.find("\n\n2 files outside the project are not included: ../Outside/Evil.lua, " + photo),
              std::string::npos)
        << report.message;
    EXPECT_EQ(report.warnings, (std::vector<std::string>{
                                   "Export: ../Outside/Evil.lua lies outside the project and is not included",
                                   "Export: " + photo + " lies outside the project and is not included"}));
    std::vector<std::string> names;
    const nlohmann::ordered_json data = DataBlock();
    for (const auto& member : data["files"].items()) names.push_back(member.key());
    EXPECT_EQ(names, (std::vector<std::string>{"game.qel", "Scripts/Door.lua"}));
    // The outside script's content appears nowhere in the page.
    EXPECT_EQ(ReadFile(Output()).find(qel::Base64Encode("not in the project")), std::string::npos);
}

} // namespace
