// zenity dialogs, the XDG Documents folder, xdg-open launches and the
// executable's path from /proc/self/exe.
#include "core/Platform.h"

#include "core/Assets.h"
#include "core/ImageFormats.h"
#include "core/Log.h"
#include "core/Process.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <malloc.h>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

#ifndef __EMSCRIPTEN__
// GLFW's X11 accessor. glfw3native.h would pull in the Xlib and XRandR
// headers for its one type, Window, which is an XID: unsigned long.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);
#endif

namespace fs = std::filesystem;

namespace qel {
namespace Platform {

namespace {

// ---- Paths handed to helper programs ---------------------------------------

// Absolute, so a dialog keeps the folder and no path can read as an option.
std::string AbsolutePath(const std::string& path)
{
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) abs = fs::path(".") / path;
    return abs.string();
}

bool EntryExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// ---- Dialogs ---------------------------------------------------------------

struct FileFilter
{
    std::string name;
    std::string patterns;  // ";"-separated
    bool anyCase = false;  // matches names in any letter case, as import reads them
};

const std::vector<FileFilter> kSceneFilter = {
    {"Qel Scene (*.qel)", "*.qel"},
    {"All files (*.*)", "*.*"},
};
// Every kind of file the importer takes, then each kind alone; the images
// from their table.
const std::string kImagePatterns = ImageFilePatterns();
const std::vector<FileFilter> kModelsAndTexturesFilter = {
    {"Models, textures & sounds (*.fbx;*.obj;*.gltf;*.glb;" + kImagePatterns + ";*.wav;*.mp3;*.flac)",
     "*.fbx;*.obj;*.gltf;*.glb;" + kImagePatterns + ";*.wav;*.mp3;*.flac", true},
    {"Models (*.fbx;*.obj;*.gltf;*.glb)", "*.fbx;*.obj;*.gltf;*.glb", true},
    {"Textures (" + kImagePatterns + ")", kImagePatterns, true},
    {"Sounds (*.wav;*.mp3;*.flac)", "*.wav;*.mp3;*.flac", true},
    {"All files (*.*)", "*.*"},
};
const std::vector<FileFilter> kWebPageFilter = {
    {"Web page (*.html)", "*.html"},
};

// The pattern with each letter as a choice of both cases: "*.[pP][nN][gG]".
// The dialog's own patterns match letters exactly.
std::string AnyCasePattern(std::string_view pattern)
{
    std::string any;
    for (const char c : pattern) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) any += {'[', static_cast<char>(std::tolower(u)), static_cast<char>(std::toupper(u)), ']'};
        else any += c;
    }
    return any;
}

// zenity's "name | pattern pattern" form. "*.*" becomes "*": on Linux many
// files have no dot, and "All files" must show them too.
std::string ZenityFilter(const FileFilter& filter)
{
    std::string patterns;
    std::string_view rest = filter.patterns;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        const std::string_view pattern = rest.substr(0, end);
        if (!patterns.empty()) patterns += ' ';
        if (pattern == "*.*") patterns += '*';
        else patterns += filter.anyCase ? AnyCasePattern(pattern) : std::string(pattern);
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return "--file-filter=" + filter.name + " | " + patterns;
}

// The X window of the current GL context (the program's window), so the
// dialog stays on top of it; 0 when there is none.
unsigned long ParentWindowId()
{
#ifdef __EMSCRIPTEN__
    return 0;  // a web page has no X window
#else
    GLFWwindow* window = glfwGetCurrentContext();
    return window != nullptr ? glfwGetX11Window(window) : 0;
#endif
}

// "zenity <mode...> --title=<title>", modal over the program's window.
std::vector<std::string> ZenityCommand(const char* title, std::initializer_list<const char*> mode)
{
    std::vector<std::string> argv{"zenity"};
    argv.insert(argv.end(), mode.begin(), mode.end());
    argv.push_back(std::string("--title=") + (title != nullptr ? title : ""));
    if (const unsigned long parent = ParentWindowId()) {
        argv.push_back("--attach=" + std::to_string(parent));
        argv.push_back("--modal");
    }
    return argv;
}

void AddFilters(std::vector<std::string>& argv, const std::vector<FileFilter>& filters)
{
    for (const FileFilter& filter : filters) argv.push_back(ZenityFilter(filter));
}

// Exit status 0 with a path on standard output is a choice; 1 is cancel and
// anything else a failure, both no value.
std::optional<std::string> RunDialog(const std::vector<std::string>& argv)
{
    ProcessResult result = RunProcess(argv, true);
    if (!result.started || result.exitCode != 0) return std::nullopt;
    std::string& path = result.output;
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.empty()) return std::nullopt;
    return path;
}

bool ConfirmReplace(const char* title, const std::string& path)
{
    std::vector<std::string> argv = ZenityCommand(title, {"--question", "--no-markup"});
    argv.push_back("--text=" + Format("A file named \"{}\" already exists. Do you want to replace it?",
                                      fs::path(path).filename().string()));
    return RunProcess(argv).exitCode == 0;
}

std::optional<std::string> SaveDialog(const char* title, const std::string& defaultPath,
                                      const std::vector<FileFilter>& filters, const char* extension)
{
    std::string proposed = defaultPath.empty() ? std::string() : AbsolutePath(defaultPath);
    for (;;) {
        std::vector<std::string> argv = ZenityCommand(title, {"--file-selection", "--save", "--confirm-overwrite"});
        AddFilters(argv, filters);
        if (!proposed.empty()) argv.push_back("--filename=" + proposed);
        const std::optional<std::string> chosen = RunDialog(argv);
        if (!chosen || fs::path(*chosen).has_extension()) return chosen;
        // zenity appends no default extension, and its overwrite question was
        // about the name without one: the full name is confirmed here.
        proposed = *chosen + "." + extension;
        if (!EntryExists(proposed) || ConfirmReplace(title, proposed)) return proposed;
    }
}

// ---- Documents folder ------------------------------------------------------

// One shell word as user-dirs.dirs holds it: double quotes with backslash
// escapes, single quotes, or bare text up to a blank.
std::string ShellWord(std::string_view text)
{
    std::string word;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else word += c;
        } else if (c == '\\' && i + 1 < text.size() &&
                   (quote == 0 || std::string_view("$`\"\\").find(text[i + 1]) != std::string_view::npos)) {
            word += text[++i];
        } else if (c == '"' || (c == '\'' && quote == 0)) {
            quote = (quote == c) ? 0 : c;
        } else if (quote == 0 && std::isspace(static_cast<unsigned char>(c))) {
            break;
        } else {
            word += c;
        }
    }
    return word;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: "$HOME/..." or an absolute path,
// the last valid line winning as when a shell reads the file.
std::optional<std::string> XdgDocumentsDir(const std::string& home)
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const fs::path configDir = (configHome != nullptr && fs::path(configHome).is_absolute())
                                   ? fs::path(configHome)
                                   : fs::path(home) / ".config";
    const std::string file = (configDir / "user-dirs.dirs").string();
    if (!IsRegularFile(file)) return std::nullopt;
    std::ifstream in(file);

    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    constexpr std::string_view kHome = "$HOME";
    std::optional<std::string> found;
    for (std::string line; std::getline(in, line);) {
        std::string_view rest = line;
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (rest.substr(0, kKey.size()) != kKey) continue;
        std::string value = ShellWord(rest.substr(kKey.size()));
        if (value.compare(0, kHome.size(), kHome) == 0 && (value.size() == kHome.size() || value[kHome.size()] == '/'))
            value = home + value.substr(kHome.size());
        else if (value.empty() || value.front() != '/')
            continue;
        found = value;
    }
    return found;
}

// Lexical form without a trailing separator, for comparing folders.
fs::path FolderKey(const fs::path& folder)
{
    fs::path key = folder.lexically_normal();
    if (!key.has_filename() && key.has_relative_path()) key = key.parent_path();
    return key;
}

// ---- Opening files ---------------------------------------------------------

// "scheme://..." goes to xdg-open as it is; anything else is a path.
bool IsAddress(const std::string& text)
{
    const std::size_t end = text.find("://");
    if (end == std::string::npos || end == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

// Failures are not reported: the user sees that nothing opened.
void OpenWithDesktop(const std::string& target)
{
    SpawnDetached({"xdg-open", target});
}

} // namespace

// ---- Dialogs ---------------------------------------------------------------

bool HasNativeDialogs()
{
    return IsOnPath("zenity");
}

std::optional<std::string> OpenFileDialog(const char* title, const std::string& initialFolder, bool modelsAndTextures)
{
    std::vector<std::string> argv = ZenityCommand(title, {"--file-selection"});
    AddFilters(argv, modelsAndTextures ? kModelsAndTexturesFilter : kSceneFilter);
    // The trailing separator makes zenity open the folder instead of
    // selecting it inside its parent.
    if (!initialFolder.empty()) argv.push_back("--filename=" + (fs::path(AbsolutePath(initialFolder)) / "").string());
    return RunDialog(argv);
}

std::optional<std::string> SaveSceneDialog(const char* title, const std::string& defaultPath)
{
    return SaveDialog(title, defaultPath, kSceneFilter, "qel");
}

std::optional<std::string> SaveWebPageDialog(const char* title, const std::string& defaultPath)
{
    return SaveDialog(title, defaultPath, kWebPageFilter, "html");
}

std::optional<std::string> BrowseForFolder(const char* title)
{
    return RunDialog(ZenityCommand(title, {"--file-selection", "--directory"}));
}

// ---- Folders and opening files ---------------------------------------------

std::string GetDocumentsFolder()
{
    const char* homeVar = std::getenv("HOME");
    const std::string home = homeVar != nullptr ? homeVar : "";
    if (home.empty()) return GetExeFolder();
    const std::optional<std::string> xdg = XdgDocumentsDir(home);
    // A Documents entry pointing at the home folder itself means "not set".
    if (xdg && FolderKey(*xdg) != FolderKey(home)) return *xdg;
    return (fs::path(home) / "Documents").string();
}

void ShellOpen(const std::string& path)
{
    if (path.empty()) return;
    OpenWithDesktop(IsAddress(path) ? path : AbsolutePath(path));
}

void OpenInTextEditor(const std::string& path)
{
    // Linux has no separate "edit" action: xdg-open hands scripts and other
    // text files to the desktop's default text editor.
    if (path.empty()) return;
    OpenWithDesktop(AbsolutePath(path));
}

// ---- Executable location ---------------------------------------------------

std::string GetExePath()
{
    // readlink does not say whether it cut the target short: grow until it fits.
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetExeFolder()
{
    const std::string exe = GetExePath();
    if (!exe.empty()) return fs::path(exe).parent_path().string();
    std::error_code ec;
    return fs::current_path(ec).string();
}

void KeepFreedMemory()
{
#ifdef __GLIBC__
    // By default glibc trims the heap after each frame's large frees, and the
    // GL driver faults the same pages back in on the next frame.
    mallopt(M_TRIM_THRESHOLD, kKeptHeapTrimThreshold);
#endif
}

} // namespace Platform
} // namespace qel
