// Recovery copies on disk: the record's text and its strict reader, the
// claim of a fresh copy name under its lock, the sweep for copies of
// editors that no longer run, and the discarded and damaged names.
#include "content/RecoveryFile.h"

#include "world/ProjectFiles.h"
#include "world/SceneFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qel {

namespace {

constexpr const char* kCopyExtension = ".qelrecovery";
constexpr const char* kLockExtension = ".lock";
constexpr const char* kDamagedExtension = ".damaged";
constexpr const char* kDiscardedExtension = ".discarded";
constexpr const char* kMagic = "QelRecovery";
constexpr const char* kNeverSavedName = "Untitled";
constexpr const char* kLevelExtension = ".qel";
// Names tried for one process's copy (an older copy of a killed editor
// that had the same process id may hold the first).
constexpr int kMaxClaimTries = 1000;
// Times the folder is made again when it went while a name was claimed.
constexpr int kMaxFolderTries = 3;

// FNV-1a: catches a copy altered or cut inside its text.
std::uint64_t Checksum(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The latest copy time read: its date shows with a four-digit year in
// every time zone (9999-12-30 23:59:59 UTC).
constexpr std::int64_t kLatestCopyTime = 253402214399;

// Reads one '\n'-ended line from bytes at pos; none when no '\n' follows.
std::optional<std::string_view> NextLine(std::string_view bytes, std::size_t& pos)
{
    const std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = bytes.substr(pos, end - pos);
    pos = end + 1;
    return line;
}

// The text after "key " on the line; none when the line holds another key.
std::optional<std::string_view> Field(std::optional<std::string_view> line, std::string_view key)
{
    if (!line || line->size() <= key.size() || line->substr(0, key.size()) != key || (*line)[key.size()] != ' ')
        return std::nullopt;
    return line->substr(key.size() + 1);
}

// The whole text as a number of T; none for anything else (a sign, a
// space, trailing text, a value out of T's range).
template <typename T>
std::optional<T> WholeNumber(std::string_view text)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The space-separated parts of a field, as many as expected; none otherwise.
std::optional<std::vector<std::string_view>> Parts(std::optional<std::string_view> field, std::size_t count)
{
    if (!field) return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view rest = *field;
    for (std::size_t space; (space = rest.find(' ')) != std::string_view::npos; rest.remove_prefix(space + 1))
        parts.push_back(rest.substr(0, space));
    parts.push_back(rest);
    if (parts.size() != count) return std::nullopt;
    return parts;
}

bool SameFile(const std::string& a, const std::string& b)
{
    return CanonicalPath(fs::u8path(a)) == CanonicalPath(fs::u8path(b));
}

// A level file the editor could have saved in this project: a canonical
// absolute ".qel" path (as the writer records it) whose project, by the
// rule that derives a project from a level, is this one.
bool IsLevelOfProject(const std::string& projectFolder, const std::string& level)
{
    const fs::path path = fs::u8path(level);
    return path.is_absolute() && path.extension() == kLevelExtension && CanonicalPath(path) == path &&
           CanonicalPath(fs::u8path(ProjectFolderFromScene(level))) == CanonicalPath(fs::u8path(projectFolder));
}

// base + extension in folder, or base-2, base-3, ... when that is taken
// by a file that mayReplace (when given) does not allow to replace.
fs::path FreeName(const fs::path& folder, const std::string& base, const std::string& extension,
                  const std::function<bool(const fs::path&)>& mayReplace = nullptr)
{
    std::error_code ec;
    fs::path candidate = folder / (base + extension);
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)) && !(mayReplace && mayReplace(candidate)) &&
                    n < kMaxClaimTries;
         ++n)
        candidate = folder / (base + "-" + std::to_string(n) + extension);
    return candidate;
}

int OpenLock(const fs::path& lock, int flags)
{
    return ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | flags, 0644);
}

} // namespace

LevelFileStamp StampOfLevelFile(const std::string& path)
{
    LevelFileStamp stamp;
    std::error_code ec;
    const fs::path file = fs::u8path(path);
    if (path.empty() || !fs::is_regular_file(file, ec)) return stamp;
    const auto modified = fs::last_write_time(file, ec);
    if (ec) return stamp;
    const auto size = fs::file_size(file, ec);
    if (ec) return stamp;
    stamp.exists = true;
    stamp.modifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    stamp.size = size;
    return stamp;
}

std::string RecoveryHeader(const RecoveryRecord& record, std::string_view sceneText)
{
    char numbers[256];
    std::snprintf(numbers, sizeof(numbers),
                  "time %" PRId64 "\npid %ld\nfile %d %" PRId64 " %" PRIu64 "\ntext %zu %016" PRIx64 "\n",
                  record.time, record.pid, record.levelFile.exists ? 1 : 0, record.levelFile.modifiedNs,
                  record.levelFile.size, sceneText.size(), Checksum(sceneText));
    // The path's length first: a path may hold any byte, a line end too.
    return std::string(kMagic) + " " + std::to_string(kRecoveryFormat) + "\nlevel " +
           std::to_string(record.level.size()) + " " + record.level + "\n" + numbers;
}

RecoveryRead ParseRecoveryCopy(const std::string& bytes)
{
    RecoveryRead read;
    std::size_t pos = 0;
    const std::optional<std::string_view> version = Field(NextLine(bytes, pos), kMagic);
    const std::optional<int> format = version ? WholeNumber<int>(*version) : std::nullopt;
    if (!format || *format < 1) return read;
    if (*format > kRecoveryFormat) {
        read.status = RecoveryReadStatus::Newer;
        return read;
    }
    // "level <length> <path>\n"
    constexpr std::string_view kLevelKey = "level ";
    if (std::string_view(bytes).substr(pos, kLevelKey.size()) != kLevelKey) return read;
    std::size_t pathStart = pos + kLevelKey.size();
    std::size_t length = 0;
    const std::size_t digits = pathStart;
    for (; pathStart < bytes.size() && bytes[pathStart] >= '0' && bytes[pathStart] <= '9'; ++pathStart) {
        if (length > bytes.size()) return read;
        length = length * 10 + static_cast<std::size_t>(bytes[pathStart] - '0');
    }
    if (pathStart == digits || pathStart >= bytes.size() || bytes[pathStart] != ' ') return read;
    ++pathStart;
    if (length >= bytes.size() - pathStart || bytes[pathStart + length] != '\n') return read;
    read.record.level = bytes.substr(pathStart, length);
    pos = pathStart + length + 1;
    // No file name holds a NUL.
    if (read.record.level.find('\0') != std::string::npos) return read;

    const std::optional<std::string_view> time = Field(NextLine(bytes, pos), "time");
    const std::optional<std::string_view> pid = Field(NextLine(bytes, pos), "pid");
    const auto file = Parts(Field(NextLine(bytes, pos), "file"), 3);
    // The text's length and checksum are checked with the whole record below.
    const std::optional<std::string_view> text = Field(NextLine(bytes, pos), "text");
    if (!time || !pid || !file || !text) return read;
    const auto copyTime = WholeNumber<std::int64_t>(*time);
    const auto process = WholeNumber<pid_t>(*pid);
    const auto exists = WholeNumber<int>((*file)[0]);
    const auto modified = WholeNumber<std::int64_t>((*file)[1]);
    const auto size = WholeNumber<std::uint64_t>((*file)[2]);
    if (!copyTime || *copyTime < 0 || *copyTime > kLatestCopyTime || !process || *process <= 0 || !exists ||
        *exists < 0 || *exists > 1 || !modified || !size)
        return read;
    read.record.time = *copyTime;
    read.record.pid = *process;
    read.record.levelFile = {*exists == 1, *modified, *size};
    // A file that was not there has no time and no size.
    if (!read.record.levelFile.exists && read.record.levelFile != LevelFileStamp{}) return read;
    // Exactly what the writer writes: the record printed again from what
    // was read, with the text's length and checksum.
    const std::string_view sceneText = std::string_view(bytes).substr(pos);
    if (RecoveryHeader(read.record, sceneText) != std::string_view(bytes).substr(0, pos)) return read;
    read.sceneText = std::string(sceneText);
    read.status = RecoveryReadStatus::Ok;
    return read;
}

fs::path RecoveryFolder(const std::string& projectFolder) { return fs::u8path(projectFolder) / kRecoveryFolderName; }

fs::path RecoveryClaim::LockFile() const { return fs::path(m_Copy).replace_extension(kLockExtension); }

void RecoveryClaim::RemoveFiles() const
{
    std::error_code ec;
    fs::remove(m_Copy, ec);
    fs::remove(LockFile(), ec);
    // The project is left as it was found when no other copy is there.
    fs::remove(m_Copy.parent_path(), ec);
}

std::unique_ptr<RecoveryClaim> ClaimRecoveryCopy(const std::string& projectFolder)
{
    const fs::path folder = RecoveryFolder(projectFolder);
    std::error_code ec;
    // The folder's own error tells why (a read-only project), not the lock's.
    const auto makeFolder = [&] {
        if (fs::create_directories(folder, ec) || !ec) return true;
        errno = ec.value();
        return false;
    };
    if (!makeFolder()) return nullptr;
    const std::string base = "editor-" + std::to_string(::getpid());
    int folderTries = 0;
    for (int n = 1; n <= kMaxClaimTries; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        const fs::path copy = folder / (name + kCopyExtension);
        if (fs::exists(fs::symlink_status(copy, ec))) continue;
        // A new lock file is nobody else's; an existing one may be a killed
        // writer's whose copy is gone, or a copy being claimed right now.
        const int lock = OpenLock(folder / (name + kLockExtension), O_CREAT | O_EXCL);
        if (lock < 0 && errno == ENOENT && folderTries++ < kMaxFolderTries) {
            // Another editor removed the folder as its last copy went.
            if (!makeFolder()) return nullptr;
            --n;
            continue;
        }
        if (lock < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        ::flock(lock, LOCK_EX | LOCK_NB);
        return std::make_unique<RecoveryClaim>(copy, lock);
    }
    return nullptr;
}

std::string RecoveryLevelName(const RecoveryRecord& record)
{
    return record.level.empty() ? "a level never saved" : FileNameOf(record.level);
}

RecoveryScan FindOrphanedCopies(const std::string& projectFolder, const std::optional<std::string>& level)
{
    RecoveryScan scan;
    const fs::path folder = RecoveryFolder(projectFolder);
    std::error_code ec;
    std::vector<fs::path> copies;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == kCopyExtension && fs::is_regular_file(it->symlink_status(ec)))
            copies.push_back(it->path());
    for (const fs::path& copy : copies) {
        const fs::path lockPath = fs::path(copy).replace_extension(kLockExtension);
        const int lock = OpenLock(lockPath, O_CREAT);
        if (lock < 0) continue;
        auto claim = std::make_unique<RecoveryClaim>(copy, lock);
        // Held: its editor runs (or another one is offering it right now).
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) continue;
        std::string bytes;
        if (!ReadTextFile(copy, bytes)) {
            // Removed by its writer just now: the lock file this made goes too.
            if (!fs::exists(copy, ec)) fs::remove(lockPath, ec);
            continue;
        }
        RecoveryRead read = ParseRecoveryCopy(bytes);
        // The newer editor that wrote it finds it where it was.
        if (read.status == RecoveryReadStatus::Newer) continue;
        World parsed;
        if (read.status == RecoveryReadStatus::Ok && !SceneFromJson(parsed, read.sceneText, nullptr))
            read.status = RecoveryReadStatus::Damaged;
        if (read.status == RecoveryReadStatus::Ok) {
            if (level && (read.record.level.empty() || !SameFile(read.record.level, *level))) continue;
            OrphanedCopy found{std::move(claim), std::move(read.record), std::move(read.sceneText),
                               parsed.entities.size(), std::nullopt, false, false};
            found.levelOfProject = IsLevelOfProject(projectFolder, found.record.level);
            // Only a level of this project is read: a copy is no way to make
            // the editor open files elsewhere.
            World onDisk;
            if (found.levelOfProject) {
                if (LoadSceneFile(onDisk, found.record.level, nullptr)) found.fileObjects = onDisk.entities.size();
                found.changedOnDisk = StampOfLevelFile(found.record.level) != found.record.levelFile;
            }
            scan.orphaned.push_back(std::move(found));
            continue;
        }
        const fs::path kept = FreeName(folder, copy.stem().string(), kDamagedExtension);
        fs::rename(copy, kept, ec);
        if (ec) continue;
        fs::remove(lockPath, ec);
        const std::string name = read.record.level.empty() ? std::string("a level") : FileNameOf(read.record.level);
        scan.damaged.push_back({kept, "The recovery copy of " + name + " is damaged and was kept as " +
                                          kept.u8string() + "."});
    }
    std::stable_sort(scan.orphaned.begin(), scan.orphaned.end(),
                     [](const OrphanedCopy& a, const OrphanedCopy& b) { return a.record.time > b.record.time; });
    return scan;
}

bool DiscardRecoveryCopy(OrphanedCopy& copy)
{
    const std::string name = copy.record.level.empty() ? kNeverSavedName : FileNameOf(copy.record.level);
    const fs::path folder = copy.claim->Copy().parent_path();
    std::error_code ec;
    // An earlier discarded copy of the same level gives its name up; one of
    // another level of the same file name keeps it.
    const auto sameLevel = [&copy](const fs::path& earlier) {
        std::string bytes;
        if (!ReadTextFile(earlier, bytes)) return false;
        const RecoveryRead read = ParseRecoveryCopy(bytes);
        return read.status == RecoveryReadStatus::Ok && read.record.level == copy.record.level;
    };
    fs::rename(copy.claim->Copy(), FreeName(folder, name, kDiscardedExtension, sameLevel), ec);
    if (ec) return false;
    fs::remove(copy.claim->LockFile(), ec);
    copy.claim.reset();
    return true;
}

} // namespace qel
