// Free names, extensions, file names, the project copy and file-system
// errors of import.
#include "content/ImportPaths.h"

#include "core/FileDescriptor.h"
#include "world/ProjectFiles.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qel {

namespace {

// What a copy ran into: the error, and whether the source caused it.
struct CopyOutcome
{
    std::error_code error;
    bool atSource = false;
};

// Copies source to a new file at target: errc::file_exists, with nothing
// touched, when something is there already. A file it made but could not
// fill is removed.
CopyOutcome CopyToNewFile(const std::string& source, const fs::path& target)
{
    constexpr std::size_t kCopyChunk = std::size_t{1} << 20;
    // The copy goes through sendfile in chunks of 1 << 20 = 1,048,576 bytes, repeated until the
    // source is used up.
    const FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) return {LastSystemError(), true};
    // O_EXCL makes the open fail with EEXIST when any entry is already at target, so nothing there
    // is touched; LastSystemError turns that into errc::file_exists, the one answer that makes the
    // claim try the next name.
    FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.Get() < 0) return {LastSystemError()};
    CopyOutcome outcome;
    for (;;) {
        const ssize_t sent = ::sendfile(out.Get(), in.Get(), nullptr, kCopyChunk);
        // A positive count may be followed by more bytes and EINTR is retried; zero is the end of
        // the source.
        if (sent > 0 || (sent < 0 && errno == EINTR)) continue;
        // sendfile names no side: EIO is the reading's, every other error the writing's.
        if (sent < 0) outcome = {LastSystemError(), errno == EIO};
        break;
    }
    // Close can report a failed write late, so its error counts unless an earlier one is already
    // kept.
    if (out.Close() != 0 && !outcome.error) outcome.error = LastSystemError();
    // The half-made file goes so its name is free again and no broken copy stays in the project.
    if (outcome.error) ::unlink(target.c_str());
    return outcome;
}

// name + "_" + counter, or name alone for counter 1.
std::string Numbered(const std::string& name, std::int64_t counter)
{
    // Numbered("Rock", 3) gives "Rock_3"; Numbered("Rock", 1) gives "Rock".
    return counter == 1 ? name : name + "_" + std::to_string(counter);
}

} // namespace

std::error_code LastSystemError() { return {errno, std::generic_category()}; }

std::string ClaimAssetPath(const std::string& projectFolder, const std::string& folder, const std::string& name,
                           const std::string& extension, const ClaimName& claim, std::int64_t first)
{
    // The loop has no bound: it ends only with a free, claimed candidate or with the
    // filesystem_error that fs::exists throws.
    for (std::int64_t n = first;; ++n) {
        const std::string candidate = folder + "/" + Numbered(name, n) + extension;
        // Existence is checked against the project, while claim writes below the target's write
        // root.
        if (!fs::exists(ResolveProjectPath(projectFolder, candidate)) && claim(candidate)) return candidate;
    }
}

std::string ClaimAssetPathFrom(const std::string& projectFolder, const std::string& assetPath,
                               const ClaimName& claim)
{
    // Counters are written without leading zeros and start at 2.
    constexpr std::size_t kMaxCounterDigits = 18;
    const fs::path path(assetPath);
    std::string name = path.stem().string();
    std::int64_t first = 1;
    const std::size_t underscore = name.rfind('_');
    const std::string digits = underscore == std::string::npos ? std::string() : name.substr(underscore + 1);
    // The suffix counts only as 1 to 18 digits, no leading zero, value 2 or more; 18 digits fit an
    // int64, so stoll cannot overflow. "Rock_2" starts at 2 with name "Rock"; "Rock_02" or
    // "Rock_1" keep the whole stem and start at 1.
    if (!digits.empty() && digits.size() <= kMaxCounterDigits && digits[0] != '0' &&
        digits.find_first_not_of("0123456789") == std::string::npos && std::stoll(digits) >= 2) {
        first = std::stoll(digits);
        name.resize(underscore);
    }
    return ClaimAssetPath(projectFolder, path.parent_path().generic_string(), name, path.extension().string(), claim,
                          first);
}

std::string LowerCaseExtension(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    // The cast to unsigned char keeps bytes above 127 defined for tolower.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

std::string NotARegularFile(const std::string& path)
{
    std::error_code ec;
    // fs::status follows links, so a link to a regular file passes.
    const fs::file_status status = fs::status(path, ec);
    if (ec) return ec.message();
    if (status.type() == fs::file_type::regular) return {};
    if (status.type() == fs::file_type::directory) return std::make_error_code(std::errc::is_a_directory).message();
    return "not a regular file";
}

void CopyIntoProject(const std::string& source, const ImportTarget& target, const std::string& folder,
                     const std::string& name, const std::string& extension, ImportResult& result)
{
    const fs::path where(target.FileFor(folder));
    std::error_code folderError;  // told when the copy fails: a folder that is not there stops it
    // The folders made are kept so a failed copy can take them back.
    const std::vector<fs::path> made = CreateFolders(where, folderError);
    CopyOutcome copy;
    try {
        // The claim passes a name on only for file_exists; success or any other error settles it,
        // and copy keeps the last outcome.
        result.assetPath = ClaimAssetPath(target.project, folder, name, extension, [&](const std::string& candidate) {
            copy = CopyToNewFile(source, target.FileFor(candidate));
            return copy.error != std::errc::file_exists;
        });
    } catch (const fs::filesystem_error&) {
        RemoveCreatedFolders(made);
        throw;
    }
    result.ok = !copy.error;
    if (result.ok) return;
    RemoveCreatedFolders(made);
    // folderError wins over the copy's error because a folder that could not be made is why the
    // copy failed.
    result.message = copy.atSource ? "Could not copy " + source + ": " + copy.error.message()
                                   : "Could not copy " + FileNameOf(source) + " into " +
                                         ResolveProjectPath(target.project, folder) + ": " +
                                         WriteErrorText(where / name, folderError ? folderError : copy.error);
}

std::vector<fs::path> CreateFolders(const fs::path& folder, std::error_code& error)
{
    std::vector<fs::path> missing;
    // Walks up from folder until the root, where parent_path is the path itself; lstat does not
    // follow links, and the walk stops at the first entry that exists or whose check fails other
    // than with ENOENT.
    for (fs::path p = folder; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
        struct stat entry {};
        if (::lstat(p.c_str(), &entry) == 0 || errno != ENOENT) break;
        missing.push_back(p);
    }
    error.clear();
    fs::create_directories(folder, error);
    std::vector<fs::path> made;
    // Outermost first, each missing path is recorded only while it is now a real folder; the first
    // that is not ends the list.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(*it, ec))) break;
        made.push_back(*it);
    }
    return made;
}

void RemoveCreatedFolders(const std::vector<fs::path>& folders)
{
    // rmdir fails on a folder that is not empty, and that failure is ignored, so folders holding
    // other files stay.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) ::rmdir(it->c_str());
}

std::string CouldNotImport(const std::string& source, const fs::filesystem_error& error)
{
    return "Could not import " + FileNameOf(source) + ": " + error.path1().string() + ": " + error.code().message();
}

} // namespace qel
