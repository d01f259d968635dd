// The editor's text rules that need no window: the window title, the status
// line, export game names, the "editor.ini" line, the start-up hook values
// the Outliner's filter and the recovery popup's lines.
#pragma once

#include "content/RecoveryFile.h"
#include "world/World.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace qel {

// "<file name or Untitled>[*] - Qel Editor <version>".
std::string EditorWindowTitle(const std::string& scenePath, bool dirty);

// The status bar's right-hand text; never longer than kStatusTextMax bytes.
// Errors are named script errors only when scripts caused all of them; an
// fps of 0 (the loop rested since its last figure) reads "resting".
inline constexpr std::size_t kStatusTextMax = 199;
std::string EditorStatusText(int errors, int scriptErrors, std::size_t objectCount, bool dirty, float fps);

// The game name with the characters a file name cannot hold removed;
// "MyGame" when nothing usable is left (empty, or only dots).
std::string CleanGameName(const char* typed);

// The Export Game popup's tips for the level: one when no object is a
// Player Start, one when nothing gives the players a goal (no collectible
// and no Game Mode, whose rules may make the goals as the game runs).
std::vector<std::string> ExportGameTips(const World& world);

// ---- Level files ----------------------------------------------------------------

inline constexpr const char* kEditorIniName = "editor.ini";

// The paths of every "lastScene=" line, in file order.
std::vector<std::string> ReadLastScenes(std::istream& in);
// The file's one line for the open level.
std::string EditorIniText(const std::string& scenePath);
// The path with ".qel" appended unless its file name already ends in
// exactly ".qel".
std::string WithSceneExtension(const std::string& path);

// The Console panel's title: its error count before the fixed "###Console".
std::string ConsoleTitle(int errors);

// ---- Outliner -------------------------------------------------------------------

// ASCII lower case, byte by byte.
std::string AsciiLower(std::string text);
// The row of `name` shows: empty filter, or the lower-cased name holds the
// lower-cased filter.
bool OutlinerShows(const std::string& name, const std::string& filter);
// What a filtered list that shows no row says.
std::string NoMatchesText(const std::string& filter);

// ---- Text fields ----------------------------------------------------------------

// Stands in for characters beyond U+FFFF, which the UI's 16-bit text fields
// would turn into U+FFFD: each distinct one gets a private-use character
// (which no typing or paste can bring into a field) while the field edits
// the text, and is put back byte for byte afterwards.
class WideCharStandIns
{
public:
    // Forgets the stand-ins; the next text chooses them afresh.
    void Reset() { m_Chars.clear(); }
    // The text with each character beyond U+FFFF replaced by its stand-in
    // (new ones chosen among the private-use characters the text lacks).
    std::string ToField(const std::string& text);
    // The field's text with the stand-ins put back.
    std::string FromField(const std::string& text) const;
    // Characters the field's text may lose to stand-ins: the buffer for it
    // is this many bytes smaller, so putting them back always fits.
    std::size_t Count() const { return m_Chars.size(); }

private:
    struct StandIn
    {
        std::string standIn;   // its UTF-8 bytes in the field
        std::string original;  // the character's own four bytes
    };
    std::vector<StandIn> m_Chars;
};

// ---- Start-up hooks -------------------------------------------------------------

struct TestCamera
{
    float x = 0.0f;
    float y = 5.0f;
    float z = 10.0f;
    float yaw = -90.0f;
    float pitch = -20.0f;
};
inline constexpr float kTestCameraMaxPitch = 89.0f;

// "x,y,z,yaw,pitch": values that cannot be read, or are not finite, keep
// their defaults; the pitch is clamped to +-89 degrees.
TestCamera ParseTestCamera(const char* value);
// The non-empty parts between ';'.
std::vector<std::string> SplitImportList(const std::string& value);

// ---- Recovery popup -------------------------------------------------------------

// What the copy is of (its level's path relative to the project, or the
// full path of one outside it), when it was made and its object count
// beside the level file's.
std::vector<std::string> RecoveryOfferLines(const OrphanedCopy& offer, const std::string& projectFolder);
// The warning that the level file changed after the copy's level was opened or saved.
std::string RecoveryChangedOnDiskLine(const RecoveryRecord& record);
// The warning for a copy whose level is not a level file of this project
// (it is recovered as a level never saved); empty for any other copy.
std::string RecoveryNotInProjectLine(const OrphanedCopy& offer, const std::string& projectFolder);
// How many more copies wait behind the one offered, and when they come.
std::string RecoveryMoreCopiesLine(std::size_t more);

} // namespace qel
