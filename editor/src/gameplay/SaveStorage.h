// Where a game's saved data is kept and the reading, writing, removing and
// setting aside of its bytes there, one copy of the game at a time:
// natively one file in a folder of the game's own, replaced atomically, in
// the web page entries of the browser's local storage, one per key beside
// the store's own entry (which pages saved before keys had entries of
// their own). The only place saved data differs between the two.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

// The store's file name, natively in its folder; in the page the storage
// entry is "<game name>/" followed by it, beside the game's settings, and
// each key's entry that name, "/" and the key with every byte but letters,
// digits, "-" and "_" written as "%XX".
constexpr const char* kSavedDataFileName = "saved-data.qelsave";

// Natively the store file's path, in the page its storage entry's name;
// empty: nowhere, the data lasts for this run only.
struct SavePlace
{
    std::string where;
    // Why there is no place, when the game had one to name: said once.
    std::string nowhere;
};

// The exported game's store, and the page's: natively
// "$XDG_DATA_HOME/qel-games/<folder named after the game>/" (XDG's
// ~/.local/share without it); nowhere, saying why, when there is no home
// folder.
SavePlace GameSavePlace(const std::string& gameName);

// A store in a folder of its own (the editor's Play keeps one per project).
SavePlace FolderSavePlace(const std::string& folder);

// A folder name made from a game's name that stays inside the folder it is
// put in: letters, digits, UTF-8 text and " -_.,+()'" are kept, anything
// else becomes "_", leading dots and spaces and trailing ones go, and the
// length is capped. A name that had to change ends in a short hash of the
// original, so two games never share a folder because of it.
std::string SafeFolderName(const std::string& gameName);

struct SavedBytes
{
    enum class State
    {
        Missing,   // nothing stored yet
        Read,      // bytes holds it
        Unusable,  // something else is there, or it could not be read: error says what
    };
    State state = State::Missing;
    std::string bytes;
    std::string error;
    // Unusable, yet something stored is there that SetAsideSavedBytes can
    // move (natively a regular file, in the page an entry).
    bool movable = false;
};

// The stored bytes; more than maxBytes is Unusable. Only a regular file is
// read natively (never a link, a folder or a pipe).
SavedBytes ReadSavedBytes(const SavePlace& place, std::size_t maxBytes);

// The keys kept in entries of their own beside the store, each with its
// entry's place: in the page, where such an entry stands over the store's
// value of its key and an empty one says the key was removed; natively
// none, every key lives in the store's file.
std::map<std::string, SavePlace> SavedKeyPlaces(const SavePlace& place);

// This run's changes: each key it saved with its value's text, or nothing
// for a key it removed.
using SavedChanges = std::map<std::string, std::optional<std::string>>;

// Writes this run's changes into the store as just read, creating the
// folder when needed: natively wholeText, the store with them, replaces
// the file (a kill at any moment leaves the old bytes or the new ones, and
// a link in the file's place is refused, so nothing is written outside its
// folder); in the page only the entries of the changed keys are set.
// False with the reason in error.
bool WriteSavedChanges(const SavePlace& place, std::string_view wholeText, const SavedChanges& changes,
                       std::string& error);

// Removes the stored bytes and the keys' own entries (nothing stored is
// fine); false with the reason.
bool RemoveSavedBytes(const SavePlace& place, std::string& error);

// Moves the stored bytes, unchanged, beside the store under a name of their
// own ("<store>.unreadable-<n>", the first n free), so that no write
// replaces them; that name in aside, or false with the reason.
bool SetAsideSavedBytes(const SavePlace& place, std::string& aside, std::string& error);

// Runs use with no other copy of the game reading or writing the store in
// between: natively under a lock on the store's folder (created first when
// createFolder), waited for a short while at most; in the page as it is:
// each tab's storage calls run in one go, and a write sets only its own
// keys' entries.
void WithSavePlaceLocked(const SavePlace& place, bool createFolder, const std::function<void()>& use);

} // namespace qel
