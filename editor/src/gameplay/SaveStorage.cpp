// The saved data's place and its bytes: a file written atomically in the
// game's own folder, or in the page entries of the browser's local storage.
#include "gameplay/SaveStorage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include "core/FileRead.h"
#include "world/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace qel {

namespace {

// Long enough for any real title, far below the file system's 255 bytes.
constexpr std::size_t kMaxFolderNameBytes = 64;

// Bytes of the UTF-8 sequence starting at text[at], or 0 when none starts
// there (a stray continuation byte, an overlong or surrogate form, a cut).
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) length = 2, code = lead & 0x1F, smallest = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, code = lead & 0x0F, smallest = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, code = lead & 0x07, smallest = 0x10000;
    else return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool IsKeptAscii(unsigned char c)
{
    constexpr std::string_view kKeptPunctuation = " -_.,+()'";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kKeptPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

// Stores set aside beside one: enough for every damaged store a player
// could meet, few enough to look through at once.
constexpr int kMaxSetAside = 1000;
constexpr const char* kNoNameAside = "a thousand stores are set aside beside it already";

// The name the nth store set aside beside place takes.
std::string AsideName(const SavePlace& place, int n) { return place.where + ".unreadable-" + std::to_string(n); }

// FNV-1a: a short, stable tag of a name.
std::uint32_t NameHash(const std::string& text)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

} // namespace

std::string SafeFolderName(const std::string& gameName)
{
    std::string safe;
    for (std::size_t at = 0; at < gameName.size();) {
        const std::size_t length = Utf8SequenceLength(gameName, at);
        const bool kept = length > 1 || (length == 1 && IsKeptAscii(static_cast<unsigned char>(gameName[at])));
        // Cut at a whole character, never inside one.
        if (safe.size() + std::max<std::size_t>(length, 1) > kMaxFolderNameBytes) break;
        safe += kept ? gameName.substr(at, length) : "_";
        at += std::max<std::size_t>(length, 1);
    }
    // No hidden folder, no "." or "..", no name the desktop trims.
    const std::size_t first = safe.find_first_not_of(". ");
    safe = first == std::string::npos ? std::string() : safe.substr(first, safe.find_last_not_of(". ") - first + 1);
    if (safe.empty()) safe = "Game";
    if (safe != gameName) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "-%08x", static_cast<unsigned>(NameHash(gameName)));
        safe += tag;
    }
    return safe;
}

SavePlace FolderSavePlace(const std::string& folder)
{
    return {(fs::u8path(folder) / kSavedDataFileName).u8string(), {}};
}

#ifdef __EMSCRIPTEN__
// ---- The page: the browser's local storage ---------------------------------------
// An entry holds text: each byte is stored as the character of that code,
// and an entry with any other character was not written here.

namespace {

// The entry's length in bytes; -1 when there is none, -2 when it holds
// other text, -3 when the storage cannot be reached.
EM_JS(int, qel_saved_length, (const char* key), {
    var text;
    try { text = window.localStorage.getItem(UTF8ToString(key)); } catch (e) { return -3; }
    if (text === null) return -1;
    for (var i = 0; i < text.length; i++) if (text.charCodeAt(i) > 255) return -2;
    return text.length;
});
EM_JS(void, qel_saved_copy, (const char* key, char* out, int length), {
    var text = window.localStorage.getItem(UTF8ToString(key)) || "";
    for (var i = 0; i < length && i < text.length; i++) HEAPU8[out + i] = text.charCodeAt(i);
});
// 1 when stored; 0 when the storage refused it (full, or switched off).
EM_JS(int, qel_saved_write, (const char* key, const char* bytes, int length), {
    var parts = [];
    var kChunk = 8192;
    for (var at = 0; at < length; at += kChunk)
        parts.push(String.fromCharCode.apply(null, HEAPU8.subarray(bytes + at, bytes + Math.min(length, at + kChunk))));
    try { window.localStorage.setItem(UTF8ToString(key), parts.join("")); } catch (e) { return 0; }
    return 1;
});
// 1 when the entry now lies under `to` alone; 0 when the storage refused
// the copy (full), and then nothing changed.
EM_JS(int, qel_saved_move, (const char* from, const char* to), {
    try {
        var text = window.localStorage.getItem(UTF8ToString(from));
        window.localStorage.setItem(UTF8ToString(to), text);
        window.localStorage.removeItem(UTF8ToString(from));
    } catch (e) { return 0; }
    return 1;
});
EM_JS(int, qel_saved_remove, (const char* key), {
    try { window.localStorage.removeItem(UTF8ToString(key)); } catch (e) { return 0; }
    return 1;
});
// The names after prefix of the entries that may hold a key, each ended by
// "\n", copied into out when they fit in capacity; their length.
EM_JS(int, qel_saved_key_names, (const char* prefix, char* out, int capacity), {
    var start = UTF8ToString(prefix);
    var escapedKey = new RegExp("^[A-Za-z0-9_%-]+$");
    var names = "";
    try {
        for (var i = 0; i < window.localStorage.length; i++) {
            var name = window.localStorage.key(i);
            if (name.startsWith(start) && escapedKey.test(name.substring(start.length)))
                names += name.substring(start.length) + "\n";
        }
    } catch (e) {
        return 0;
    }
    if (names.length <= capacity)
        for (var i = 0; i < names.length; i++) HEAPU8[out + i] = names.charCodeAt(i);
    return names.length;
});

constexpr const char* kStorageRefused = "the browser's storage refused it (full, or switched off for this page)";

bool IsKeptKeyByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string KeysPrefix(const SavePlace& place) { return place.where + "/"; }

// A key as the end of its entry's name: ASCII, never a "." (which the names
// of entries set aside hold).
std::string EscapedKey(const std::string& key)
{
    constexpr const char* kHex = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsKeptKeyByte(byte)) escaped += c;
        else escaped += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
    return escaped;
}

// The key whose escaped form is exactly `escaped`; nothing for any other text.
std::optional<std::string> UnescapedKey(const std::string& escaped)
{
    std::string key;
    for (std::size_t at = 0; at < escaped.size(); ++at) {
        if (escaped[at] != '%') {
            key += escaped[at];
            continue;
        }
        const auto hex = [&](std::size_t i) {
            const char c = i < escaped.size() ? escaped[i] : '\0';
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        const int high = hex(at + 1);
        const int low = hex(at + 2);
        if (high < 0 || low < 0) return std::nullopt;
        key += static_cast<char>(high * 16 + low);
        at += 2;
    }
    if (key.empty() || EscapedKey(key) != escaped) return std::nullopt;
    return key;
}

} // namespace

SavePlace GameSavePlace(const std::string& gameName) { return {gameName + "/" + kSavedDataFileName, {}}; }

SavedBytes ReadSavedBytes(const SavePlace& place, std::size_t maxBytes)
{
    SavedBytes read;
    if (place.where.empty()) return read;
    const int length = qel_saved_length(place.where.c_str());
    if (length == -1) return read;
    read.state = SavedBytes::State::Unusable;
    read.movable = length != -3;
    if (length == -3) read.error = "the browser's storage cannot be reached";
    else if (length == -2) read.error = "it holds text this game did not write";
    else if (static_cast<std::size_t>(length) > maxBytes) read.error = "it is larger than a game may keep";
    if (!read.error.empty()) return read;
    read.bytes.resize(static_cast<std::size_t>(length));
    qel_saved_copy(place.where.c_str(), read.bytes.data(), length);
    read.state = SavedBytes::State::Read;
    return read;
}

std::map<std::string, SavePlace> SavedKeyPlaces(const SavePlace& place)
{
    std::map<std::string, SavePlace> places;
    if (place.where.empty()) return places;
    const std::string prefix = KeysPrefix(place);
    std::string names(static_cast<std::size_t>(qel_saved_key_names(prefix.c_str(), nullptr, 0)), '\0');
    qel_saved_key_names(prefix.c_str(), names.data(), static_cast<int>(names.size()));
    for (std::size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string escaped = names.substr(at, end - at);
        if (std::optional<std::string> key = UnescapedKey(escaped)) places[*key] = {prefix + escaped, {}};
    }
    return places;
}

// Chromium hands each tab's process its own copy of the local storage,
// brought up to date a moment after another tab writes, and no lock makes
// that copy current: a whole store written back from it would drop what
// another tab saved meanwhile. Each key in an entry of its own, a write
// sets only the entries this run changed, and the browser keeps every
// tab's last write of each.
bool WriteSavedChanges(const SavePlace& place, std::string_view, const SavedChanges& changes, std::string& error)
{
    const std::string prefix = KeysPrefix(place);
    const bool storeKept = qel_saved_length(place.where.c_str()) != -1;
    for (const auto& [key, value] : changes) {
        const std::string entry = prefix + EscapedKey(key);
        int stored = 0;
        if (value) stored = qel_saved_write(entry.c_str(), value->data(), static_cast<int>(value->size()));
        // An empty entry hides the key the store's own entry still holds.
        else if (storeKept) stored = qel_saved_write(entry.c_str(), "", 0);
        else stored = qel_saved_remove(entry.c_str());
        if (stored != 1) {
            error = kStorageRefused;
            return false;
        }
    }
    return true;
}

bool RemoveSavedBytes(const SavePlace& place, std::string& error)
{
    if (place.where.empty()) return true;
    bool removed = qel_saved_remove(place.where.c_str()) == 1;
    for (const auto& [key, keyPlace] : SavedKeyPlaces(place))
        removed = qel_saved_remove(keyPlace.where.c_str()) == 1 && removed;
    if (removed) return true;
    error = kStorageRefused;
    return false;
}

bool SetAsideSavedBytes(const SavePlace& place, std::string& aside, std::string& error)
{
    for (int n = 1; n <= kMaxSetAside; ++n) {
        const std::string name = AsideName(place, n);
        if (qel_saved_length(name.c_str()) != -1) continue;
        if (qel_saved_move(place.where.c_str(), name.c_str()) != 1) {
            error = kStorageRefused;
            return false;
        }
        aside = name;
        return true;
    }
    error = kNoNameAside;
    return false;
}

void WithSavePlaceLocked(const SavePlace&, bool, const std::function<void()>& use) { use(); }

#else
// ---- Native: a file in the game's folder -----------------------------------------

namespace {

// XDG's data home: an absolute $XDG_DATA_HOME, else ~/.local/share; empty
// without a home folder (a relative path counts as none, as XDG says).
std::string DataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share";
    return {};
}

// How long a copy of the game waits for another's read and write of the
// store (a few milliseconds each) before it goes on without the lock.
constexpr auto kLockWait = std::chrono::seconds(2);
constexpr auto kLockRetry = std::chrono::milliseconds(1);

// An exclusive lock on a folder for as long as it lives (none when the
// folder cannot be opened or stays locked past kLockWait).
class FolderLock
{
public:
    explicit FolderLock(const char* folder) : m_Fd(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        const auto giveUp = std::chrono::steady_clock::now() + kLockWait;
        while (m_Fd >= 0 && ::flock(m_Fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(kLockRetry);
    }
    ~FolderLock()
    {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_Fd;
};

// Why the entry at path (lstat'ed into st) is no store file; empty for a regular file.
const char* NotAStoreFile(const struct stat& st)
{
    if (S_ISREG(st.st_mode)) return "";
    if (S_ISLNK(st.st_mode)) return "it is a link, and saved data is never read or written through one";
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    return "it is not a regular file";
}

} // namespace

SavePlace GameSavePlace(const std::string& gameName)
{
    const std::string home = DataHome();
    if (home.empty()) return {{}, "neither HOME nor XDG_DATA_HOME names a folder to keep it in"};
    return FolderSavePlace((fs::u8path(home) / "qel-games" / fs::u8path(SafeFolderName(gameName))).u8string());
}

SavedBytes ReadSavedBytes(const SavePlace& place, std::size_t maxBytes)
{
    SavedBytes read;
    if (place.where.empty()) return read;
    struct stat st {};
    if (::lstat(place.where.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return read;
        read.state = SavedBytes::State::Unusable;
        read.error = std::strerror(errno);
        return read;
    }
    read.state = SavedBytes::State::Unusable;
    read.movable = S_ISREG(st.st_mode);
    read.error = NotAStoreFile(st);
    if (read.error.empty() && static_cast<std::uint64_t>(st.st_size) > maxBytes)
        read.error = "it is larger than a game may keep";
    if (!read.error.empty()) return read;
    FileRead file = ReadFileBytes(place.where);
    if (!file.ok) {
        read.error = file.error.empty() ? file.systemText : file.error;
        if (read.error.empty()) read.error = "it could not be opened";
        return read;
    }
    if (file.text.size() > maxBytes) {
        read.error = "it is larger than a game may keep";
        return read;
    }
    read.state = SavedBytes::State::Read;
    read.bytes = std::move(file.text);
    return read;
}

std::map<std::string, SavePlace> SavedKeyPlaces(const SavePlace&) { return {}; }

bool WriteSavedChanges(const SavePlace& place, std::string_view wholeText, const SavedChanges&, std::string& error)
{
    std::error_code ec;
    fs::create_directories(fs::u8path(place.where).parent_path(), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    struct stat st {};
    if (::lstat(place.where.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        error = NotAStoreFile(st);
        return false;
    }
    if (WriteFileAtomically(place.where, wholeText)) return true;
    error = std::strerror(errno);
    return false;
}

bool RemoveSavedBytes(const SavePlace& place, std::string& error)
{
    struct stat st {};
    if (place.where.empty() || ::lstat(place.where.c_str(), &st) != 0) return true;
    // A folder in its place is the user's: never removed with its contents.
    if (S_ISDIR(st.st_mode)) {
        error = NotAStoreFile(st);
        return false;
    }
    if (::unlink(place.where.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

bool SetAsideSavedBytes(const SavePlace& place, std::string& aside, std::string& error)
{
    for (int n = 1; n <= kMaxSetAside; ++n) {
        const std::string name = AsideName(place, n);
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0) continue;
        if (errno != ENOENT || ::rename(place.where.c_str(), name.c_str()) != 0) {
            error = std::strerror(errno);
            return false;
        }
        aside = name;
        return true;
    }
    error = kNoNameAside;
    return false;
}

void WithSavePlaceLocked(const SavePlace& place, bool createFolder, const std::function<void()>& use)
{
    if (place.where.empty()) return use();
    const fs::path folder = fs::u8path(place.where).parent_path();
    std::error_code ec;
    if (createFolder) fs::create_directories(folder, ec);
    const FolderLock lock(folder.c_str());
    use();
}
#endif

} // namespace qel
