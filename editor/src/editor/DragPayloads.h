// The drag-and-drop payloads the Viewport panel accepts: their type names
// and reading their bytes within the size the UI reports, never past it.
#pragma once

#include <optional>
#include <string>

namespace qel {

// A catalogue piece from the Place panel: a 4-byte native int.
inline constexpr const char* kPlacePayload = "QEL_PLACE";
// Project-relative UTF-8 paths from the Content panel, each with its NUL.
inline constexpr const char* kPrefabPayload = "QEL_PREFAB";
inline constexpr const char* kModelPayload = "QEL_MODEL";
inline constexpr const char* kTexturePayload = "QEL_TEXTURE";
inline constexpr const char* kScriptPayload = "QEL_SCRIPT";

// The place kind of a "QEL_PLACE" payload; none unless it is exactly 4 bytes.
std::optional<int> ReadPlacePayload(const void* data, int size);

// A path payload: its bytes up to the first NUL or its size, whichever
// comes first; empty for no data.
std::string ReadPathPayload(const void* data, int size);

} // namespace qel
