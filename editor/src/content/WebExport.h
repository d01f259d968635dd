// Export as a web page: the web player page ("qel_webplayer.html") with the
// game written into it as one JSON data block between its two marker
// comments, and the helpers that build that block (base64, JSON escaping,
// whole-file reads). The editor's "Export for Web" runs ExportWebPage and
// shows its report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qel {

class ExportProgress;

// ---- Types --------------------------------------------------------------------

// The largest page the web player loads (it reads its data block a piece at
// a time, so no string of the page's size is made, but the browser's parser
// takes time that grows faster than the block), and the size above which a
// page takes long before its first frame: the export asks first.
constexpr std::uint64_t kWebPageLimitBytes = std::uint64_t{512} << 20;
constexpr std::uint64_t kWebPageSlowBytes = std::uint64_t{128} << 20;

struct WebExportRequest
{
    std::string sceneJson;                  // the level as a scene file: the page's "game.qel"
    std::filesystem::path projectFolder;    // whose content folders go into the page
    std::string outputPath;                 // UTF-8 path of the page to write
    std::string gameName;                   // the page's title and the data block's "name"
    // Where the player page is looked for, first existing entry wins.
    std::vector<std::filesystem::path> templateCandidates;
    // Optional: counts the page's bytes and stops the export when asked to.
    ExportProgress* progress = nullptr;
    // A larger page is refused before anything is written.
    std::uint64_t limitBytes = kWebPageLimitBytes;
    // A larger page is written only once the user agreed (largeConfirmed);
    // until then the export stops before writing and asks.
    std::uint64_t slowBytes = kWebPageSlowBytes;
    bool largeConfirmed = false;
};

// The result as the editor's message popup shows it (title, message), plus
// console warnings about project files left out of the page.
struct WebExportReport
{
    bool ok = false;
    std::string title;
    std::string message;
    bool cancelled = false;     // stopped on request; nothing was written
    bool askLarge = false;      // stopped to ask about a slow page (title, message); nothing was written
    std::uint64_t pageBytes = 0;  // the page's size, known before writing
    std::size_t fileCount = 0;  // members of "files", "game.qel" included
    std::vector<std::string> warnings;
};

// ---- Public functions -----------------------------------------------------------

// Standard base64 (RFC 4648, "+/" alphabet, "=" padding, no line breaks).
std::string Base64Encode(const std::string& bytes);

// A JSON string body: '"' and '\' behind a backslash, bytes 0x00-0x1F and
// '<' as "\u00xx" (lower-case hex, no short forms), every other byte as it
// is, so UTF-8 passes through and "</script>" can never appear.
std::string JsonEscape(const std::string& text);

// The file's whole content in binary mode; empty when it cannot be opened or read.
std::string ReadWholeFile(const std::filesystem::path& file);

// The player page's places, in lookup order: "WebPlayer" beside the
// executable, "WebPlayer" in the executable's parent folder, and (in a build
// that has a build-time assets folder) that folder's parent joined with "web/dist".
std::vector<std::filesystem::path> WebPlayerTemplateCandidates();

// Writes the page: the template's text up to and including the begin marker,
// the data block, the template from the end marker on, with the first
// "<title>Qel Game</title>" naming the game. The page is streamed to a new
// file beside the output and renamed over it when complete, so memory stays
// small whatever the project's size and a failed or cancelled export leaves
// no page behind, nor the folders it made for one. A page over the
// request's limit is refused, and one over its slow size stops to ask,
// before any byte is written. Never throws; every failure is a report. Every entry of the
// content folders left out has a warning, and the success text counts them.
WebExportReport ExportWebPage(const WebExportRequest& request);

} // namespace qel
