// The game folder export: the checks made before writing, the program copy,
// "game.qel" and the recursive copy of the content folders, all into a
// folder beside the destination that is moved in at the end. Nothing in
// that folder waits for the disk on its own: one sync of the file system
// puts the whole folder on disk before it moves in.
#include "content/GameExport.h"

#include "content/ExportRun.h"
#include "content/ExportScope.h"
#include "core/FileDescriptor.h"
#include "core/FileRead.h"
#include "gameplay/ConsoleLog.h"
#include "world/AtomicFile.h"
#include "world/ProjectFiles.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace qel {

namespace {

// ---- Types ------------------------------------------------------------------

// Where a copy is being built and where it will stand: messages name the
// place the user chose, never the folder beside it.
struct Places
{
    fs::path stage;
    fs::path shown;

    fs::path Shown(const fs::path& staged) const { return shown / staged.lexically_relative(stage); }
};

// What one folder copy needs to know about where it is.
struct CopyWalk
{
    fs::path projectRoot;           // weakly canonical
    Places places;
    ExportProgress* progress = nullptr;
    bool counting = false;          // only adds up the bytes a copy would write
    std::uint64_t bytes = 0;        // what the counting walk found
    std::vector<fs::path> onPath;   // canonical folders being copied, outermost first
    std::vector<std::string> leftOut;  // console lines for entries skipped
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

// Copies a regular file (through links) with its permission bits into the
// folder being built (synced with it as it moves in). `shownTo` names the
// target in a failure.
void CopyRegularFile(const fs::path& from, const fs::path& to, const fs::path& shownTo, ExportProgress* progress)
{
    constexpr std::size_t kChunkBytes = 1 << 20;
    errno = 0;
    const FileDescriptor in(OpenRegularFile(from.string()));
    struct stat info {};
    if (in.Get() < 0 || ::fstat(in.Get(), &info) != 0) FailStep("read", from, errno);

    AtomicFileWriter out(to.string(), static_cast<int>(info.st_mode & 0777), Durability::SyncedByMover);
    if (!out.Ok()) FailStep("write", shownTo, out.Error());
    std::vector<char> buffer(kChunkBytes);
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailStep("read", from, errno);
        if (n == 0) break;
        if (!out.Write(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) FailStep("write", shownTo, out.Error());
        if (progress != nullptr) progress->Add(static_cast<std::uint64_t>(n));
    }
    if (!out.Commit()) FailStep("write", shownTo, out.Error());
}

void CopyFolder(const fs::path& from, const fs::path& to, CopyWalk& walk);

void LeaveOut(CopyWalk& walk, const std::string& warning)
{
    if (!walk.counting) walk.leftOut.push_back(warning);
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
        std::error_code ec;
        if (walk.counting) walk.bytes += fs::file_size(from, ec);
        else CopyRegularFile(from, to, walk.places.Shown(to), walk.progress);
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

// The entries of a folder, sorted, so a copy that fails fails at the same
// place every time.
std::vector<fs::path> SortedEntries(const fs::path& folder)
{
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) FailStep("read the folder", folder, ec);
    std::sort(entries.begin(), entries.end());
    return entries;
}

void CopyFolder(const fs::path& from, const fs::path& to, CopyWalk& walk)
{
    std::error_code ec;
    if (!walk.counting && (fs::create_directories(to, ec), ec)) FailStep("create the folder", walk.places.Shown(to), ec);
    walk.onPath.push_back(CanonicalPath(from));
    for (const fs::path& entry : SortedEntries(from)) CopyEntry(entry, to / entry.filename(), walk);
    walk.onPath.pop_back();
}

// Carries what the old game folder holds and the new one lacks into the
// new one: files as second names of the same data where the system allows
// it, else as copies. Nothing of the old folder changes.
void CarryOver(const fs::path& old, const fs::path& fresh, const Places& places)
{
    for (const fs::path& entry : SortedEntries(old)) {
        const fs::path target = fresh / entry.filename();
        std::error_code ec;
        const fs::file_status there = fs::symlink_status(target, ec);
        const fs::file_status here = fs::symlink_status(entry, ec);
        if (fs::is_directory(here) && (!fs::exists(there) || fs::is_directory(there))) {
            if (!fs::exists(there) && (fs::create_directory(target, ec), ec))
                FailStep("create the folder", places.Shown(target), ec);
            CarryOver(entry, target, places);
            continue;
        }
        if (fs::exists(there) || ::linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, target.c_str(), 0) == 0) continue;
        if (fs::is_symlink(here)) {
            if (fs::copy_symlink(entry, target, ec), ec) FailStep("write", places.Shown(target), ec);
        } else if (fs::is_regular_file(here)) {
            CopyRegularFile(entry, target, places.Shown(target), nullptr);
        }
    }
}

// Every file and folder written on the file system that holds `folder` is
// on disk once this returns: one wait for the whole export, however many
// files it wrote.
void SyncFileSystem(const fs::path& folder, const fs::path& shown)
{
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0 || ::syncfs(fd.Get()) != 0) FailStep("write", shown, errno);
}

// The folder's entries (a rename into it) are on disk once this returns.
void SyncFolder(const fs::path& folder, const fs::path& shown)
{
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0 || ::fsync(fd.Get()) != 0) FailStep("move the game into", shown, errno);
}

// The game folder being built beside its place: created with the parent
// folders it needs, moved in by MoveIn; otherwise removed with them.
class GameFolderStage
{
public:
    explicit GameFolderStage(const fs::path& folder)
    {
        try {
            Create(folder);
        } catch (...) {
            Remove();
            throw;
        }
    }

    ~GameFolderStage() { Remove(); }

    GameFolderStage(const GameFolderStage&) = delete;
    GameFolderStage& operator=(const GameFolderStage&) = delete;

    const Places& Where() const { return m_Places; }

    // The built folder takes the game folder's place; an old one goes, once
    // what it held beyond the new export was carried over. The folder is on
    // disk before it moves in, and the move once this returns.
    void MoveIn()
    {
        if (m_Existed) CarryOver(m_Folder, m_Places.stage, m_Places);
        SyncFileSystem(m_Places.stage, m_Places.shown);
        if (!m_Existed) {
            if (std::rename(m_Places.stage.c_str(), m_Folder.c_str()) != 0)
                FailStep("move the game into", m_Places.shown, errno);
        } else {
            // The old folder steps aside, the new one takes its name, the old one goes.
            const fs::path aside = m_Places.stage.string() + "-old";
            if (std::rename(m_Folder.c_str(), aside.c_str()) != 0) FailStep("replace", m_Places.shown, errno);
            if (std::rename(m_Places.stage.c_str(), m_Folder.c_str()) != 0) {
                const int error = errno;
                std::rename(aside.c_str(), m_Folder.c_str());
                FailStep("replace", m_Places.shown, error);
            }
            m_Places.stage = aside;
        }
        m_Parents->Keep();  // the stage now holds the old folder, if any
        if (!m_Existed) m_Places.stage.clear();
        SyncFolder(m_Parent, m_Places.shown);
    }

private:
    void Create(const fs::path& folder)
    {
        m_Places.shown = folder;
        m_Folder = folder.lexically_normal();
        if (!m_Folder.has_filename()) m_Folder = m_Folder.parent_path();
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(m_Folder, ec))) {
            m_Folder = fs::canonical(m_Folder, ec);
            if (ec) FailStep("create the game folder", folder, ec);
        }
        const fs::file_status status = fs::status(m_Folder, ec);
        if (ec && status.type() != fs::file_type::not_found) FailStep("create the game folder", folder, ec);
        m_Existed = fs::is_directory(status);
        if (fs::exists(status) && !m_Existed) FailStep("create the game folder", folder, EEXIST);

        const fs::path parent = fs::absolute(m_Folder, ec).parent_path();
        m_Parent = parent;
        m_Parents.emplace(parent, ec);
        if (ec) FailStep("create the folder", parent, ec);
        constexpr int kMaxAttempts = 100;
        static std::atomic<unsigned> counter{0};
        for (int i = 0; i < kMaxAttempts && m_Places.stage.empty(); ++i) {
            const fs::path stage = parent / (".qel-export-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(counter++));
            if (::mkdir(stage.c_str(), 0777) == 0) m_Places.stage = stage;
            else if (errno != EEXIST) FailStep("create the game folder", folder, errno);
        }
        if (m_Places.stage.empty()) FailStep("create the game folder", folder, EEXIST);
    }

    void Remove()
    {
        std::error_code ec;
        if (!m_Places.stage.empty()) fs::remove_all(m_Places.stage, ec);
        m_Parents.reset();
    }

    Places m_Places;
    fs::path m_Folder;  // links resolved
    fs::path m_Parent;  // where the stage and the folder stand
    bool m_Existed = false;
    std::optional<CreatedFolders> m_Parents;
};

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

GameExportResult BuildGameFolder(const std::string& sceneText, const std::string& projectFolder,
                                 const std::string& outputFolder, const std::string& gameName,
                                 const std::string& exePath, ExportProgress* progress)
{
    std::vector<std::string> warnings;
    CopyWalk walk;
    const auto finish = [&](GameExportResult result) {
        result.warnings = warnings;
        result.warnings.insert(result.warnings.end(), walk.leftOut.begin(), walk.leftOut.end());
        return result;
    };
    try {
        const fs::path folder = fs::u8path(outputFolder);
        const fs::path project = fs::u8path(projectFolder);
        const fs::path exe = fs::u8path(exePath);
        if (exePath.empty()) return Fail("The running program could not be found.");
        if (std::string why = CheckGameName(gameName); !why.empty()) return Fail(why);
        if (outputFolder.empty())
            return Fail("Could not create the game folder: no folder was given (" +
                        std::generic_category().message(EINVAL) + ").");
        if (std::string why = CheckOutputFolder(folder, project); !why.empty()) return Fail(why);
        const std::vector<std::string> outside = OutsideReferences(sceneText);
        for (const std::string& path : outside) warnings.push_back(OutsideReferenceWarning(path));
        const std::string programName = ProgramFileName(exe, gameName);
        std::error_code ec;
        if (CanonicalPath(folder / programName) == CanonicalPath(exe) || fs::equivalent(folder / programName, exe, ec))
            return finish(Fail("The game would replace the running program " + exe.string() +
                               ". Choose another folder or game name."));

        walk.projectRoot = CanonicalPath(project);
        walk.progress = progress;
        const auto copyContent = [&](const fs::path& into) {
            for (const char* name : kExportContentFolders) {
                const fs::path source = project / name;
                if (!fs::exists(fs::symlink_status(source, ec))) continue;
                CopyEntry(source, into / name, walk);
            }
        };
        if (progress != nullptr) {
            walk.counting = true;
            copyContent({});
            walk.counting = false;
            progress->SetTotal(walk.bytes + fs::file_size(exe, ec) + sceneText.size());
        }

        GameFolderStage stage(folder);
        walk.places = stage.Where();
        const fs::path built = stage.Where().stage;
        CopyRegularFile(exe, built / programName, folder / programName, progress);
        if (!WriteFileAtomically((built / "game.qel").string(), sceneText, Durability::SyncedByMover))
            FailStep("write", folder / "game.qel", errno);
        if (progress != nullptr) progress->Add(sceneText.size());
        copyContent(built);
        if (progress != nullptr) progress->Check();
        stage.MoveIn();

        GameExportResult result;
        result.ok = true;
        result.title = kGameExportedTitle;
        result.message = "Your game is ready in:\n" + folder.u8string() + "\n\nDouble-click " + programName +
                         " to play it. Send the whole folder to friends (zip it).";
        if (!outside.empty()) result.message += "\n\n" + OutsideReferencesNote(outside);
        if (!walk.leftOut.empty()) result.message += "\n\n" + LeftOutNote(walk.leftOut.size());
        return finish(result);
    } catch (const ExportCancelled&) {
        GameExportResult result = Fail("The export was cancelled.");
        result.cancelled = true;
        return result;
    } catch (const std::exception& e) {
        return finish(Fail(ExportErrorText(e)));
    }
}

GameExportResult ExportGameFolder(const std::string& sceneText, const std::string& projectFolder,
                                  const std::string& outputFolder, const std::string& gameName,
                                  const std::string& exePath)
{
    GameExportResult result = BuildGameFolder(sceneText, projectFolder, outputFolder, gameName, exePath);
    for (const std::string& warning : result.warnings) ConsoleLog(kConsoleWarning, warning);
    return result;
}

} // namespace qel
