// The editor's window title, status line, game names, "editor.ini" lines,
// start-up hook values and the recovery popup's lines.
#include "editor/EditorText.h"

#include "editor/EditorScene.h"
#include "world/ProjectFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <istream>
#include <utility>

namespace qel {

namespace {

// Builds the text the editor shows or reads back: the window title and status line, cleaned game
// names and export tips, the "lastScene=" lines of the ini file, outliner filter matches, the test
// hooks' values and the recovery popup's lines. Most functions are plain string work with no
// shared state. WideCharStandIns is the exception: ToField records a private-use character for
// each four-byte UTF-8 character it meets, and FromField later swaps those back in the edited
// field. The recovery lines read an OrphanedCopy and name its level relative to the project when
// the canonical path lies inside it.
constexpr const char* kLastScenePrefix = "lastScene=";
// Must equal the length of kLastScenePrefix, since ReadLastScenes both compares and cuts with this
// count.
constexpr std::size_t kLastScenePrefixLength = 10;
// Characters a Windows file name cannot hold; exported games avoid them too.
constexpr const char* kForbiddenNameChars = "\\/:*?\"<>|";

} // namespace

std::string EditorWindowTitle(const std::string& scenePath, bool dirty)
{
    // A new level with unsaved changes reads "Untitled* - Qel Editor " followed by the version.
    std::string title = scenePath.empty() ? std::string("Untitled") : FileNameOf(scenePath);
    if (dirty) title += "*";
    return title + " - Qel Editor " + kEditorVersion;
}

std::string EditorStatusText(int errors, int scriptErrors, std::size_t objectCount, bool dirty, float fps)
{
    // The script note is chosen only when every error is a script error: 3 errors of which 3 are
    // script errors give the script note, but 3 of which 2 give the general one.
    const char* errorNote = errors == 0              ? ""
                            : scriptErrors == errors ? "SCRIPT ERRORS - see Console   "
                                                     : "ERRORS - see Console   ";
    // A resting loop has no frame rate: no figure of the frames before the rest.
    char rate[32] = "resting";
    if (fps > 0.0f) std::snprintf(rate, sizeof(rate), "%.0f FPS", static_cast<double>(fps));
    // snprintf cuts the line at kStatusTextMax characters instead of writing past the buffer.
    char text[kStatusTextMax + 1];
    std::snprintf(text, sizeof(text), "%s%d objects   %s   %s", errorNote, static_cast<int>(objectCount),
                  dirty ? "(unsaved)" : "", rate);
    return text;
}

std::string CleanGameName(const char* typed)
{
    std::string name;
    // typed must be non-null and NUL-terminated. "My:Game?" becomes "MyGame"; a name left empty
    // after stripping also falls back to "MyGame", because find_first_not_of finds nothing in it.
    for (const char* c = typed; *c != '\0'; ++c)
        if (std::strchr(kForbiddenNameChars, *c) == nullptr) name += *c;
    // "." and ".." name folders that already exist; a name of dots is no name.
    if (name.find_first_not_of('.') == std::string::npos) return "MyGame";
    return name;
}

std::vector<std::string> ExportGameTips(const World& world)
{
    const auto& entities = world.entities;
    std::vector<std::string> tips;
    // The Gems tip is skipped when a collectible exists or a game mode script sets its own goal.
    if (std::none_of(entities.begin(), entities.end(), [](const Entity& e) { return e.playerStart; }))
        tips.push_back("Tip: add a Player Start so players spawn in the right place.");
    const bool collectible = std::any_of(entities.begin(), entities.end(),
                                         [](const Entity& e) { return e.behaviour && e.behaviour->collectible; });
    if (!collectible && world.settings.gameModeScript.empty()) tips.push_back("Tip: add Gems to give players a goal.");
    return tips;
}

std::vector<std::string> ReadLastScenes(std::istream& in)
{
    std::vector<std::string> paths;
    std::string line;
    // Every matching line is kept in file order, so a caller picking the last existing path gets
    // the most recent one written.
    while (std::getline(in, line))
        if (line.size() >= kLastScenePrefixLength && line.compare(0, kLastScenePrefixLength, kLastScenePrefix) == 0)
            paths.push_back(line.substr(kLastScenePrefixLength));
    return paths;
}

std::string EditorIniText(const std::string& scenePath) { return kLastScenePrefix + scenePath + "\n"; }

std::string WithSceneExtension(const std::string& path)
{
    const std::string name = FileNameOf(path);
    const std::size_t dot = name.find_last_of('.');
    // The check is case-sensitive: "Cave.QEL" becomes "Cave.QEL.qel".
    if (dot != std::string::npos && name.compare(dot, std::string::npos, ".qel") == 0) return path;
    return path + ".qel";
}

std::string ConsoleTitle(int errors)
{
    constexpr std::size_t kTitleMax = 63;
    char title[kTitleMax + 1];
    // The "###Console" suffix keeps the ImGui window's identity fixed while the visible error
    // count changes.
    if (errors != 0) std::snprintf(title, sizeof(title), "Console (%d errors)###Console", errors);
    else std::snprintf(title, sizeof(title), "Console###Console");
    return title;
}

std::string AsciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool OutlinerShows(const std::string& name, const std::string& filter)
{
    // Only ASCII letters are folded, so the filter "re" matches "Tree", while non-ASCII letters
    // must match exactly.
    return filter.empty() || AsciiLower(name).find(AsciiLower(filter)) != std::string::npos;
}

std::string NoMatchesText(const std::string& filter)
{
    return "No matches for '" + filter + "'";
}

namespace {

constexpr unsigned int kFirstPrivateUse = 0xE000;
constexpr unsigned int kLastPrivateUse = 0xF8FF;

// The length of a well-formed four-byte UTF-8 sequence at `at`, else 0.
std::size_t WideCharAt(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    // Accepts a lead byte from 0xF0 to 0xF4 followed by three continuation bytes of the form
    // 10xxxxxx; anything shorter or different returns 0 and the scan moves on one byte.
    if (at + 4 > text.size() || byte(0) < 0xF0 || byte(0) > 0xF4) return 0;
    for (std::size_t i = 1; i < 4; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return 4;
}

std::string ThreeByteUtf8(unsigned int c)
{
    // Encodes a code point from U+0800 to U+FFFF; 0xE000 gives the bytes EE 80 80.
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

// Replaces every `from` of the pairs by its `to`, scanning once.
std::string ReplaceAll(const std::string& text, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string out;
    out.reserve(text.size());
    // At each position the pairs are tried in order and the first match wins; output is never
    // rescanned, so a `to` that contains another `from` stays as written.
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [from, to] : pairs) {
            if (text.compare(i, from.size(), from) != 0) continue;
            out += to;
            i += from.size();
            replaced = true;
            break;
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

} // namespace

std::string WideCharStandIns::ToField(const std::string& text)
{
    // m_Chars persists across calls, so a character seen before keeps the same replacement; after
    // a match, i skips the sequence's remaining bytes.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t length = WideCharAt(text, i);
        if (length == 0) continue;
        const std::string original = text.substr(i, length);
        const bool known = std::any_of(m_Chars.begin(), m_Chars.end(),
                                       [&](const StandIn& s) { return s.original == original; });
        if (!known) {
            // The next private-use character that neither the text nor another stand-in holds.
            unsigned int c = kFirstPrivateUse;
            // The search spans 6400 private-use code points and skips any already in the text, so
            // a replacement never collides with a character the user really typed.
            while (c <= kLastPrivateUse &&
                   (text.find(ThreeByteUtf8(c)) != std::string::npos ||
                    std::any_of(m_Chars.begin(), m_Chars.end(),
                                [&](const StandIn& s) { return s.standIn == ThreeByteUtf8(c); })))
                ++c;
            if (c > kLastPrivateUse) continue;  // more distinct characters than stand-ins: left as they are
            m_Chars.push_back({ThreeByteUtf8(c), original});
        }
        i += length - 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const StandIn& s : m_Chars) pairs.emplace_back(s.original, s.standIn);
    // The replacement uses every recorded pair, including pairs from earlier calls, so FromField
    // can reverse any of them.
    return ReplaceAll(text, pairs);
}

std::string WideCharStandIns::FromField(const std::string& text) const
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const StandIn& s : m_Chars) pairs.emplace_back(s.standIn, s.original);
    return ReplaceAll(text, pairs);
}

TestCamera ParseTestCamera(const char* value)
{
    const TestCamera defaults;
    float read[5] = {defaults.x, defaults.y, defaults.z, defaults.yaw, defaults.pitch};
    float parsed[5] = {};
    // sscanf returns how many leading fields it read: "1,2" sets x and y and keeps the defaults
    // for z, yaw and pitch; on an empty value it reads none and the loop does not run. Infinite or
    // NaN fields keep their defaults, and pitch is clamped.
    const int count = std::sscanf(value, "%f,%f,%f,%f,%f", &parsed[0], &parsed[1], &parsed[2], &parsed[3], &parsed[4]);
    for (int i = 0; i < count; ++i)
        if (std::isfinite(parsed[i])) read[i] = parsed[i];
    return TestCamera{read[0], read[1], read[2], read[3],
                      std::clamp(read[4], -kTestCameraMaxPitch, kTestCameraMaxPitch)};
}

std::vector<std::string> SplitImportList(const std::string& value)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty pieces are dropped: "a;;b;" gives "a" and "b", and an empty value gives no parts.
    while (start <= value.size()) {
        std::size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        if (end > start) parts.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// ---- Recovery popup -------------------------------------------------------------

namespace {

std::string Objects(std::size_t count) { return std::to_string(count) + (count == 1 ? " object" : " objects"); }

// The copy's level is a full path inside the project folder, links followed.
bool LevelInsideProject(const RecoveryRecord& record, const std::string& projectFolder)
{
    const std::filesystem::path level = std::filesystem::u8path(record.level);
    // A relative path never counts as inside; both sides are canonicalised so that links cannot
    // place a level outside the project while looking inside it.
    return level.is_absolute() &&
           IsWithinFolder(CanonicalPath(level), CanonicalPath(std::filesystem::u8path(projectFolder)));
}

// The copy's level as the offer names it: relative to the project when it
// lies inside, else the path as recorded.
std::string ShownLevel(const RecoveryRecord& record, const std::string& projectFolder)
{
    // An empty level path marks a copy of a level that was never saved.
    if (record.level.empty()) return "a level never saved";
    return LevelInsideProject(record, projectFolder) ? ProjectRelativePath(projectFolder, record.level)
                                                     : record.level;
}

} // namespace

std::vector<std::string> RecoveryOfferLines(const OrphanedCopy& offer, const std::string& projectFolder)
{
    const std::string name = ShownLevel(offer.record, projectFolder);
    const std::time_t time = static_cast<std::time_t>(offer.record.time);
    std::tm local{};
    // The copy's timestamp is shown in local time.
    localtime_r(&time, &local);
    char made[64];
    std::strftime(made, sizeof(made), "%Y-%m-%d %H:%M:%S", &local);
    std::string count = "The copy holds " + Objects(offer.objects);
    // Only a project level adds the saved file's object count, or a note that the file could not
    // be read.
    if (!offer.levelOfProject) count += ".";
    else if (offer.fileObjects) count += "; the saved file holds " + std::to_string(*offer.fileObjects) + ".";
    else count += "; the level file cannot be read.";
    return {"The editor ended before the changes to " + name + " were saved. A copy of them was kept.",
            std::string("Copy made: ") + made, count};
}

std::string RecoveryChangedOnDiskLine(const RecoveryRecord& record)
{
    return FileNameOf(record.level) + " was changed on disk after the copy was made.";
}

std::string RecoveryNotInProjectLine(const OrphanedCopy& offer, const std::string& projectFolder)
{
    // Returns an empty line for a project level or a level never saved, so no note is shown for
    // them.
    if (offer.levelOfProject || offer.record.level.empty()) return {};
    return std::string(LevelInsideProject(offer.record, projectFolder) ? "This is not a level file of this project"
                                                                       : "This file lies outside the project") +
           ": Recover opens the changes as a level never saved, and Save asks where to save them.";
}

std::string RecoveryMoreCopiesLine(std::size_t more)
{
    // With one copy left this reads "1 more copy waits", otherwise "N more copies wait".
    return std::to_string(more) + (more == 1 ? " more copy waits" : " more copies wait") +
           ": Discard shows the next; Recover leaves them for the next start.";
}

} // namespace qel
