// Desktop services: file and folder dialogs (zenity), the Documents folder
// (XDG user dirs), opening files and folders (xdg-open), and the running
// executable's location, and the heap's policy. Every helper program is started from an argument
// vector; no path or title ever reaches a shell.
#pragma once

#include <optional>
#include <string>

namespace qel {
namespace Platform {

// ---- Dialogs -------------------------------------------------------------
// Each dialog blocks the calling thread until the user closes it and yields
// no value when it was cancelled or could not be shown.

// True when the dialog tool is available; callers offer their own path
// entry otherwise.
bool HasNativeDialogs();

// An existing file, starting in initialFolder (the tool's choice when empty):
// with modelsAndTextures, any file the importer takes (models, textures and
// sounds, each kind also alone), else a scene.
std::optional<std::string> OpenFileDialog(const char* title, const std::string& initialFolder, bool modelsAndTextures);

// A scene file to write, proposing defaultPath; ".qel" is appended to a name
// without an extension, and replacing an existing file is confirmed first.
std::optional<std::string> SaveSceneDialog(const char* title, const std::string& defaultPath);

// As SaveSceneDialog for a web page (".html").
std::optional<std::string> SaveWebPageDialog(const char* title, const std::string& defaultPath);

// A folder of the file system.
std::optional<std::string> BrowseForFolder(const char* title);

// ---- Folders and opening files -------------------------------------------

// XDG_DOCUMENTS_DIR from user-dirs.dirs, else $HOME/Documents; the
// executable's folder when there is no home folder.
std::string GetDocumentsFolder();

// Opens a file, folder or address with the desktop's default program.
// Returns at once; the child is reaped later by ReapChildren.
void ShellOpen(const std::string& path);

// Opens a file in the program the desktop edits it with (for scripts and
// text, the default text editor). Returns at once like ShellOpen.
void OpenInTextEditor(const std::string& path);

// ---- Executable location -------------------------------------------------

// Full path of the running executable; empty when it cannot be read.
std::string GetExePath();

// Folder of the running executable, or the working folder when its path is
// unknown; UTF-8.
std::string GetExeFolder();

// Keeps freed heap memory for reuse instead of handing it back to the
// system, so a steady frame makes no page faults. Called once at start-up.
void KeepFreedMemory();
// The C library's heap trim threshold KeepFreedMemory sets, in bytes.
constexpr int kKeptHeapTrimThreshold = 1 << 30;

} // namespace Platform
} // namespace qel
