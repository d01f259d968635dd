// Recovery copies on disk: the record's text and its strict reader, the
// claim of a fresh copy name under its lock, the sweep for copies of
// editors that no longer run, and the discarded and damaged names.
#include "content/RecoveryFile.h"

#include "content/ProjectFiles.h"
#include "world/SceneFile.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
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
std::optional<std::string> Field(std::optional<std::string_view> line, std::string_view key)
{
    if (!line || line->size() <= key.size() || line->substr(0, key.size()) != key || (*line)[key.size()] != ' ')
        return std::nullopt;
    return std::string(line->substr(key.size() + 1));
}

bool SameFile(const std::string& a, const std::string& b)
{
    return CanonicalPath(fs::u8path(a)) == CanonicalPath(fs::u8path(b));
}

// base + extension in folder, or base-2, base-3, ... when that is taken.
fs::path FreeName(const fs::path& folder, const std::string& base, const std::string& extension)
{
    std::error_code ec;
    fs::path candidate = folder / (base + extension);
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)) && n < kMaxClaimTries; ++n)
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
    const std::optional<std::string> version = Field(NextLine(bytes, pos), kMagic);
    if (!version) return read;
    int format = 0;
    if (std::sscanf(version->c_str(), "%d", &format) != 1 || format < 1) return read;
    if (format > kRecoveryFormat) {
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

    const std::optional<std::string> time = Field(NextLine(bytes, pos), "time");
    const std::optional<std::string> pid = Field(NextLine(bytes, pos), "pid");
    const std::optional<std::string> file = Field(NextLine(bytes, pos), "file");
    const std::optional<std::string> text = Field(NextLine(bytes, pos), "text");
    if (!time || !pid || !file || !text) return read;
    int exists = 0;
    std::size_t textSize = 0;
    std::uint64_t checksum = 0;
    if (std::sscanf(time->c_str(), "%" SCNd64, &read.record.time) != 1 ||
        std::sscanf(pid->c_str(), "%ld", &read.record.pid) != 1 ||
        std::sscanf(file->c_str(), "%d %" SCNd64 " %" SCNu64, &exists, &read.record.levelFile.modifiedNs,
                    &read.record.levelFile.size) != 3 ||
        std::sscanf(text->c_str(), "%zu %" SCNx64, &textSize, &checksum) != 2)
        return read;
    read.record.levelFile.exists = exists != 0;
    const std::string_view sceneText = std::string_view(bytes).substr(pos);
    if (sceneText.size() != textSize || Checksum(sceneText) != checksum) return read;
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
        World parsed;
        if (read.status == RecoveryReadStatus::Ok && !SceneFromJson(parsed, read.sceneText, nullptr))
            read.status = RecoveryReadStatus::Damaged;
        if (read.status == RecoveryReadStatus::Ok) {
            if (level && (read.record.level.empty() || !SameFile(read.record.level, *level))) continue;
            OrphanedCopy found{std::move(claim), std::move(read.record), std::move(read.sceneText),
                               parsed.entities.size(), std::nullopt, false};
            World onDisk;
            if (!found.record.level.empty()) {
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
        const std::string what = read.status == RecoveryReadStatus::Newer
                                     ? " was written by a newer version of the editor"
                                     : " is damaged";
        scan.damaged.push_back({kept, "The recovery copy of " + name + what + " and was kept as " + kept.u8string() +
                                          "."});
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
    fs::rename(copy.claim->Copy(), folder / (name + kDiscardedExtension), ec);
    if (ec) return false;
    fs::remove(copy.claim->LockFile(), ec);
    copy.claim.reset();
    return true;
}

} // namespace qel
