// The engine's text assets: the assets folder when one is found, otherwise
// the copies compiled into the executable (g_EmbeddedAssets).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

struct EmbeddedAsset
{
    const char* path;  // relative to the assets folder, "/" separated
    const char* text;  // whole file, NUL-terminated
};

// A binary file compiled into the executable (UI font, window icon).
struct EmbeddedBlob
{
    const unsigned char* data;
    std::size_t size;
};

// Searches the program's folder ("assets" for QelEngine) in the working
// folder, then its build-time folder; a candidate counts when it holds an
// entry named "shaders".
std::filesystem::path FindEngineAssetFolder();

// The program's build-time assets folder (the source tree's "assets" for a
// development build of QelEngine); empty when the build has none.
std::filesystem::path BuildAssetsFolder();

// The asset folder joined with relative; empty when no folder was found.
// The folder is searched once per run.
std::string EngineAssetPath(std::string_view relative);

// True for a regular file (after links). Readers open nothing else: a
// folder opens without error on Linux and a named pipe blocks the reader.
bool IsRegularFile(const std::string& path);

// Whole file in binary mode; empty with an error line when it cannot be
// opened, is not a regular file or fails to read.
std::string ReadFileToString(const std::string& path);

// The asset from the folder when it exists there, else the compiled copy.
std::string ReadAssetText(std::string_view relative);

const char* FindEmbeddedAsset(const char* path);
const char* GetEmbeddedAsset(const char* path);
int EmbeddedAssetCount();
const char* EmbeddedAssetPath(int index);
std::vector<std::string> ListEmbeddedAssets(std::string_view prefix);

// Binary embeds.
EmbeddedBlob EmbeddedUiFont();
EmbeddedBlob EmbeddedWindowIcon();

} // namespace qel
