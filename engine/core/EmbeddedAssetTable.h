// The tables generated at build time from the assets folder. Each program
// links exactly one generated table (QelEngine's or the showcase's).
#pragma once

#include "core/Assets.h"

namespace qel {

extern const EmbeddedAsset g_EmbeddedAssets[];
extern const int g_EmbeddedAssetCount;
// The program's assets folder: its name under the working folder, and the
// build-time folder searched next ("" for none).
extern const char* const g_AssetFolderName;
extern const char* const g_BuildAssetFolder;

extern const unsigned char g_EmbeddedUiFont[];
extern const std::size_t g_EmbeddedUiFontSize;
extern const unsigned char g_EmbeddedWindowIcon[];
extern const std::size_t g_EmbeddedWindowIconSize;

} // namespace qel
