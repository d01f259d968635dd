// Export as a web page: template lookup, the game data block and the page
// streamed beside its destination.
#include "content/WebExport.h"

#include "content/ExportRun.h"
#include "content/ExportScope.h"
#include "core/Assets.h"
#include "core/FileRead.h"
#include "core/Platform.h"
#include "world/AtomicFile.h"
#include "world/ProjectFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace qel {

namespace {

// ---- Types --------------------------------------------------------------------

constexpr const char* kTemplateFileName = "qel_webplayer.html";
constexpr std::string_view kBeginMarker = "/*QEL_GAME_DATA_BEGIN*/";
constexpr std::string_view kEndMarker = "/*QEL_GAME_DATA_END*/";
constexpr std::string_view kTitleElement = "<title>Qel Game</title>";
constexpr const char* kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Files are read and encoded in pieces of this size; a multiple of 3, so the
// pieces' base64 texts joined are the base64 text of the whole file.
constexpr std::size_t kReadChunkBytes = 3 * 256 * 1024;

// A project file that goes into the page.
struct Member
{
    std::string name;  // project-relative, "/"-separated, UTF-8
    fs::path file;
    std::uint64_t size = 0;  // when it was found
};

// The page being written: its first failure's reason kept, every write counted.
struct PageWriter
{
    PageWriter(const std::string& path, ExportProgress* counter) : out(path), progress(counter)
    {
        if (!out.Ok()) error = out.Error();
    }

    bool Ok() const { return out.Ok(); }

    void Write(std::string_view bytes)
    {
        if (!out.Ok()) return;
        if (!out.Write(bytes)) {
            error = out.Error();
            return;
        }
        if (progress != nullptr) progress->Add(bytes.size());
    }

    // The reason when the page could not be completed, else 0.
    int Commit()
    {
        if (error == 0 && !out.Commit()) error = out.Error() != 0 ? out.Error() : EIO;
        return error;
    }

    AtomicFileWriter out;
    ExportProgress* progress;
    int error = 0;
};

// ---- Helpers ------------------------------------------------------------------

void AppendBase64(std::string& out, const unsigned char* data, std::size_t size)
{
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    if (i == size) return;
    const bool two = size - i == 2;
    const unsigned v = (data[i] << 16) | (two ? data[i + 1] << 8 : 0);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += two ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
}

// Strict UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char c = byte(i);
        std::size_t length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (c < 0x80) length = 1;
        else if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned b = byte(i + k);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

// Without a trailing separator, so paths under it compare element by element.
fs::path FolderPath(fs::path folder)
{
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folder;
}

bool LiesInside(const fs::path& path, const fs::path& root)
{
    const fs::path relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

// An existing entry is any status but "not found"; a status that cannot be
// read at all is a file-system error.
bool EntryExists(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::none) FailStep("read the status of", path, ec);
    return fs::exists(status);
}

// The file holds the begin marker: it is an exported page (or the player's
// template), which would nest the old game inside the new page.
bool IsWebPage(const fs::path& file)
{
    constexpr std::size_t kScanChunkBytes = 256 * 1024;
    std::ifstream in(file, std::ios::binary);
    std::string buffer(kScanChunkBytes, '\0');
    std::size_t kept = 0;  // the tail of the previous chunk, where a marker may begin
    while (in) {
        in.read(buffer.data() + kept, static_cast<std::streamsize>(buffer.size() - kept));
        const std::size_t size = kept + static_cast<std::size_t>(in.gcount());
        const std::string_view text(buffer.data(), size);
        if (text.find(kBeginMarker) != std::string_view::npos) return true;
        kept = std::min(size, kBeginMarker.size() - 1);
        std::memmove(buffer.data(), buffer.data() + size - kept, kept);
    }
    return false;
}

// The content folders' files; every entry left out adds its console line to leftOut.
std::vector<Member> CollectMembers(const fs::path& projectFolder, std::vector<std::string>& leftOut)
{
    const fs::path project = FolderPath(projectFolder);
    std::error_code ec;
    const fs::path realProject = fs::weakly_canonical(project, ec);
    if (ec) FailStep("find the project folder", project, ec);

    std::vector<Member> members;
    for (const char* folderName : kExportContentFolders) {
        const fs::path folder = project / folderName;
        if (!fs::exists(fs::symlink_status(folder, ec))) continue;
        if (const ContentEntry root = InspectContentEntry(folder, realProject); !root.skipped.empty()) {
            leftOut.push_back(root.skipped);
            continue;
        }
        fs::recursive_directory_iterator it(folder, ec);
        if (ec) {
            leftOut.push_back(SkippedWarning(folder, "the folder cannot be opened (" + ec.message() + ")"));
            continue;
        }
        for (const fs::recursive_directory_iterator end; it != end;) {
            const fs::path& path = it->path();
            const ContentEntry entry = InspectContentEntry(path, realProject);
            // A loop is left out like a broken link; any other unreadable status stops the export.
            if (entry.target.type() == fs::file_type::none &&
                entry.error != std::errc::too_many_symbolic_link_levels)
                FailStep("read the status of", path, entry.error);
            if (!entry.skipped.empty()) {
                leftOut.push_back(entry.skipped);
            } else if (fs::is_directory(entry.target)) {
                // The walk goes into folders but not through links to them.
                if (entry.isLink)
                    leftOut.push_back(SkippedWarning(path, "the web page does not follow links to folders"));
            } else {
                const std::string name = path.lexically_relative(project).generic_string();
                const fs::path target = fs::weakly_canonical(path, ec);
                if (name.empty() || name.compare(0, 2, "..") == 0 || ec || !LiesInside(target, realProject)) {
                    leftOut.push_back("Web export skipped " + path.string() + ": it lies outside the project");
                } else if (!IsValidUtf8(name)) {
                    throw std::runtime_error("The file name of " + path.string() + " is not valid UTF-8");
                } else if (IsWebPage(path)) {
                    leftOut.push_back("Web export skipped " + path.string() + ": it is an exported web page");
                } else {
                    members.push_back({name, path, fs::file_size(path, ec)});
                }
            }
            it.increment(ec);
            if (ec) FailStep("read the folder", folder, ec);
        }
    }
    return members;
}

// The base64 text of everything `in` holds, written as it is read; nothing
// for an empty stream or a file that could not be opened.
void WriteBase64(std::istream& in, PageWriter& out)
{
    std::string chunk(kReadChunkBytes, '\0');
    std::string encoded;
    while (in && out.Ok()) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        encoded.clear();
        AppendBase64(encoded, reinterpret_cast<const unsigned char*>(chunk.data()), got);
        out.Write(encoded);
    }
}

// One member of "files": a comma before all but the first, the escaped name, the base64 value.
void WriteMember(const std::string& name, std::istream& in, bool first, PageWriter& out)
{
    out.Write(std::string(first ? "" : ",") + "\"" + JsonEscape(name) + "\":\"");
    WriteBase64(in, out);
    out.Write("\"");
}

// "<title>" + the game's name with its angle brackets as spaces + "</title>".
std::string TitleElement(const std::string& gameName)
{
    std::string title = gameName;
    std::replace(title.begin(), title.end(), '<', ' ');
    std::replace(title.begin(), title.end(), '>', ' ');
    return "<title>" + title + "</title>";
}

bool ReplaceFirst(std::string& text, std::string_view what, const std::string& with)
{
    const std::size_t at = text.find(what);
    if (at == std::string::npos) return false;
    text.replace(at, what.size(), with);
    return true;
}

// The length of the base64 text of `bytes` bytes.
std::uint64_t Base64Size(std::uint64_t bytes) { return (bytes + 2) / 3 * 4; }

WebExportReport Failure(std::string message)
{
    WebExportReport report;
    report.title = "Web export failed";
    report.message = std::move(message);
    return report;
}

WebExportReport Export(const WebExportRequest& request)
{
    const auto found = std::find_if(request.templateCandidates.begin(), request.templateCandidates.end(), EntryExists);
    if (found == request.templateCandidates.end()) {
        WebExportReport report;
        report.title = "Web export needs the web player";
        report.message = "Could not find WebPlayer/qel_webplayer.html next to QelEngine.exe.\n\n"
                         "Keep the WebPlayer folder that came in the zip next to the exe.";
        return report;
    }
    const fs::path& templatePath = *found;
    const fs::path output = fs::path(request.outputPath);
    // The page's folder decides: a page in the project root would be as much a part of the project.
    if (LiesInProjectContent(CanonicalPath(output).parent_path(), request.projectFolder))
        return Failure("The page " + request.outputPath +
                       " would lie in the project folder or its Scripts, Prefabs, Levels or Assets folder. Choose a "
                       "folder outside the project.");
    std::error_code ec;
    if (fs::equivalent(output, templatePath, ec))
        return Failure("The page would replace the web player template (" + templatePath.string() + ").");

    const std::string page = ReadWholeFile(templatePath);
    const std::size_t begin = page.find(kBeginMarker);
    const std::size_t end = page.find(kEndMarker);
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return Failure("The web player template is damaged (" + templatePath.string() + ").");

    WebExportReport report;
    const std::vector<std::string> outside = OutsideReferences(request.sceneJson);
    for (const std::string& path : outside) report.warnings.push_back(OutsideReferenceWarning(path));
    std::vector<std::string> leftOut;
    const std::vector<Member> members = CollectMembers(request.projectFolder, leftOut);

    // The block holds no '<', so the first title element is in the prefix or the suffix.
    std::string prefix = page.substr(0, begin + kBeginMarker.size());
    std::string suffix = page.substr(end);
    const std::string title = TitleElement(request.gameName);
    if (!ReplaceFirst(prefix, kTitleElement, title)) ReplaceFirst(suffix, kTitleElement, title);

    const std::string head = "{\"name\":\"" + JsonEscape(request.gameName) + "\",\"files\":{";
    // Each member is a comma (but the first), its quoted name, a colon and its quoted value.
    std::uint64_t total = prefix.size() + head.size() + std::string_view("\"game.qel\":\"\"").size() +
                          Base64Size(request.sceneJson.size()) + std::string_view("}}").size() + suffix.size();
    for (const Member& member : members)
        total += JsonEscape(member.name).size() + std::string_view(",\"\":\"\"").size() + Base64Size(member.size);
    report.pageBytes = total;
    if (total > request.limitBytes) {
        WebExportReport refused = Failure(
            "The page would be " + Megabytes(total) + ", more than the " + Megabytes(request.limitBytes) +
            " a browser can load, so nothing was written.\n\nUse File > Export Game (Linux)... to export a game "
            "folder instead, or leave large assets out of the project.");
        refused.title = "Game too large for a web page";
        refused.pageBytes = total;
        return refused;
    }
    if (total > request.slowBytes && !request.largeConfirmed) {
        report.askLarge = true;
        report.title = "Large web page";
        report.message = "The page will be " + Megabytes(total) +
                         ". Browsers take a long time (minutes on a slow machine) to open a page this large "
                         "before its first frame, and need several times its size in memory.\n\nExport it anyway?";
        return report;
    }
    if (request.progress != nullptr) request.progress->SetTotal(total);
    std::optional<CreatedFolders> folders;
    if (output.has_parent_path()) {
        folders.emplace(output.parent_path(), ec);
        if (ec) return Failure(FailureText("create the folder", output.parent_path(), ec.value()));
    }
    PageWriter out(request.outputPath, request.progress);
    out.Write(prefix);
    // The data block: one JSON object with no whitespace, "game.qel" first.
    out.Write(head);
    std::istringstream level(request.sceneJson);
    WriteMember("game.qel", level, true, out);
    for (const Member& member : members) {
        if (!out.Ok()) break;
        std::ifstream file;
        errno = 0;
        if (IsRegularFile(member.file.string())) file.open(member.file, std::ios::binary);
        const int openError = errno;
        // Still a member, empty, so the page's file count stays what the walk found.
        if (!file.is_open())
            leftOut.push_back("Export: could not read " + member.file.string() + ": " +
                              (openError != 0 ? std::generic_category().message(openError) : "it is no longer a file") +
                              "; the page holds it empty");
        WriteMember(member.name, file, false, out);
    }
    out.Write("}}");
    out.Write(suffix);
    if (request.progress != nullptr) request.progress->Check();
    if (const int error = out.Commit(); error != 0) return Failure(FailureText("write", request.outputPath, error));
    if (folders) folders->Keep();
    const std::uintmax_t size = fs::file_size(output, ec);

    report.ok = true;
    report.warnings.insert(report.warnings.end(), leftOut.begin(), leftOut.end());
    report.fileCount = members.size() + 1;
    report.title = "Web game exported!";
    report.message = "Saved " + request.outputPath + " (" + Megabytes(ec ? 0 : size) + ", " +
                     std::to_string(report.fileCount) +
                     " files inside).\n\nOpen it in Chrome, Edge or Firefox to play, or zip it and upload it to a "
                     "web game hosting site as an HTML game that is played in the browser.";
    if (!outside.empty()) report.message += "\n\n" + OutsideReferencesNote(outside);
    if (!leftOut.empty()) report.message += "\n\n" + LeftOutNote(leftOut.size());
    return report;
}

} // namespace

// ---- Public functions -----------------------------------------------------------

std::string Base64Encode(const std::string& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    AppendBase64(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return out;
}

std::string JsonEscape(const std::string& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || c == '<') {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string ReadWholeFile(const fs::path& file)
{
    return ReadFileBytes(file.string()).text;
}

std::vector<fs::path> WebPlayerTemplateCandidates()
{
    const fs::path exeFolder = FolderPath(Platform::GetExeFolder());
    std::vector<fs::path> candidates = {
        exeFolder / "WebPlayer" / kTemplateFileName,
        exeFolder.parent_path() / "WebPlayer" / kTemplateFileName,
    };
    // Without a build-time folder the last place would be relative to the
    // working folder: it is left out.
    const fs::path assets = FolderPath(BuildAssetsFolder());
    if (!assets.empty()) candidates.push_back(assets.parent_path() / "web" / "dist" / kTemplateFileName);
    return candidates;
}

WebExportReport ExportWebPage(const WebExportRequest& request)
{
    try {
        return Export(request);
    } catch (const ExportCancelled&) {
        WebExportReport report = Failure("The export was cancelled.");
        report.cancelled = true;
        return report;
    } catch (const std::exception& e) {
        return Failure(ExportErrorText(e));
    } catch (...) {
        return Failure("Unknown error");
    }
}

} // namespace qel
