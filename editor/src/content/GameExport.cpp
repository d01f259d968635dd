// The game folder export: the checks made before writing, the program copy,
// "game.qel" and the recursive copy of the content folders.
#include "content/GameExport.h"

#include "content/ExportScope.h"
#include "content/ProjectFiles.h"
#include "core/FileDescriptor.h"
#include "core/FileRead.h"
#include "gameplay/ConsoleLog.h"
#include "world/AtomicFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace qel {

namespace {

// ---- Types ------------------------------------------------------------------

// What one folder copy needs to know about where it is.
struct CopyWalk
{
    fs::path projectRoot;           // weakly canonical
    std::vector<fs::path> onPath;   // canonical folders being copied, outermost first
    std::size_t leftOut = 0;        // entries skipped with a console line
};

// ---- Checks -----------------------------------------------------------------

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Why the game name cannot be a file beside "game.qel"; empty when it can.
std::string CheckGameName(const std::string& name)
{
    bool reserved = name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
                    EqualsIgnoringCase(name, "game.qel");
    for (const char* folder : kExportContentFolders) reserved = reserved || EqualsIgnoringCase(name, folder);
    if (!reserved) return {};
    return "The game name \"" + name + "\" cannot be used: it would take the place of the game's own files.";
}

std::string CheckOutputFolder(const fs::path& output, const fs::path& project)
{
    if (!LiesInProjectContent(output, project)) return {};
    return "The export folder " + output.string() +
           " is the project folder or lies in its Scripts, Prefabs, Levels or Assets folder. Choose a folder "
           "outside the project.";
}

// ---- Copies -----------------------------------------------------------------

// Throws the copy's failure with the system's reason (errno, or an I/O
// error when the failing step set none).
[[noreturn]] void FailCopy(const fs::path& from, const fs::path& to)
{
    const int error = errno != 0 ? errno : EIO;
    throw fs::filesystem_error("could not copy", from, to, std::error_code(error, std::generic_category()));
}

// Copies a regular file (through links) with its permission bits, replacing
// the target only once the copy is complete; a running program can so be
// replaced while it runs.
void CopyRegularFile(const fs::path& from, const fs::path& to)
{
    constexpr std::size_t kChunkBytes = 1 << 20;
    errno = 0;
    const FileDescriptor in(OpenRegularFile(from.string()));
    struct stat info {};
    if (in.Get() < 0 || ::fstat(in.Get(), &info) != 0) FailCopy(from, to);

    AtomicFileWriter out(to.string(), static_cast<int>(info.st_mode & 0777));
    if (!out.Ok()) FailCopy(from, to);
    std::vector<char> buffer(kChunkBytes);
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailCopy(from, to);
        if (n == 0) break;
        if (!out.Write(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) FailCopy(from, to);
    }
    if (!out.Commit()) FailCopy(from, to);
}

void CopyFolder(const fs::path& from, const fs::path& to, CopyWalk& walk);

void LeaveOut(CopyWalk& walk, const std::string& warning)
{
    ConsoleLog(kConsoleWarning, warning);
    ++walk.leftOut;
}

// One entry of a folder being copied; links are followed under the rules
// of the walk.
void CopyEntry(const fs::path& from, const fs::path& to, CopyWalk& walk)
{
    const ContentEntry entry = InspectContentEntry(from, walk.projectRoot);
    if (!entry.skipped.empty()) {
        LeaveOut(walk, entry.skipped);
        return;
    }
    if (fs::is_regular_file(entry.target)) {
        CopyRegularFile(from, to);
        return;
    }
    if (entry.isLink) {
        const fs::path real = CanonicalPath(from);
        if (std::find(walk.onPath.begin(), walk.onPath.end(), real) != walk.onPath.end() ||
            std::any_of(walk.onPath.begin(), walk.onPath.end(),
                        [&](const fs::path& p) { return IsWithinFolder(p, real); })) {
            LeaveOut(walk, SkippedWarning(from, "the link leads back into a folder being copied"));
            return;
        }
    }
    CopyFolder(from, to, walk);
}

void CopyFolder(const fs::path& from, const fs::path& to, CopyWalk& walk)
{
    fs::create_directories(to);
    walk.onPath.push_back(CanonicalPath(from));
    // Sorted, so a copy that fails fails at the same place every time.
    std::vector<fs::path> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(from)) entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) CopyEntry(entry, to / entry.filename(), walk);
    walk.onPath.pop_back();
}

// The program copy's file name: the game name and the program's own
// extension, when it has one.
std::string ProgramFileName(const fs::path& exe, const std::string& gameName)
{
    return gameName + exe.filename().extension().string();
}

GameExportResult Fail(std::string message)
{
    GameExportResult result;
    result.message = std::move(message);
    return result;
}

} // namespace

// ---- Export -----------------------------------------------------------------

GameExportResult ExportGameFolder(const std::string& sceneText, const std::string& projectFolder,
                                  const std::string& outputFolder, const std::string& gameName,
                                  const std::string& exePath)
{
    try {
        const fs::path folder = fs::u8path(outputFolder);
        const fs::path project = fs::u8path(projectFolder);
        const fs::path exe = fs::u8path(exePath);
        if (exePath.empty()) return Fail("The running program could not be found.");
        if (std::string why = CheckGameName(gameName); !why.empty()) return Fail(why);
        if (!outputFolder.empty()) {
            if (std::string why = CheckOutputFolder(folder, project); !why.empty()) return Fail(why);
        }
        const std::vector<std::string> outside = OutsideReferences(sceneText);
        for (const std::string& path : outside) ConsoleLog(kConsoleWarning, OutsideReferenceWarning(path));
        const std::string programName = ProgramFileName(exe, gameName);
        const fs::path program = folder / programName;
        std::error_code ec;
        if (CanonicalPath(program) == CanonicalPath(exe) || fs::equivalent(program, exe, ec))
            return Fail("The game would replace the running program " + exe.string() +
                        ". Choose another folder or game name.");

        fs::create_directories(folder);
        CopyRegularFile(exe, program);
        if (!WriteFileAtomically((folder / "game.qel").string(), sceneText))
            throw std::runtime_error("could not write game.qel");

        CopyWalk walk{CanonicalPath(project), {}};
        for (const char* name : kExportContentFolders) {
            const fs::path source = project / name;
            if (!fs::exists(fs::symlink_status(source, ec))) continue;
            CopyEntry(source, folder / name, walk);
        }

        GameExportResult result;
        result.ok = true;
        result.title = kGameExportedTitle;
        result.message = "Your game is ready in:\n" + folder.u8string() + "\n\nDouble-click " + programName +
                         " to play it. Send the whole folder to friends (zip it).";
        if (!outside.empty()) result.message += "\n\n" + OutsideReferencesNote(outside);
        if (walk.leftOut > 0) result.message += "\n\n" + LeftOutNote(walk.leftOut);
        return result;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}

} // namespace qel
