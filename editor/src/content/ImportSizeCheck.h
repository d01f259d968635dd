// The cheap count of a model file's triangles, taken before the file is
// read as a model: an OBJ's face lines, the polygon index counts in an FBX
// file's geometry headers. Model import refuses a file this count already
// puts far over the engine's limits without having the loader read all of it.
// Also which of FBX's two forms a file is.
#pragma once

#include <cstdint>
#include <string>

namespace qel {

class ImportProgress;

// The fewest triangles the file can give: each OBJ face of n corners gives
// n - 2; each FBX geometry at least a third of its polygon indices. 0 when
// the file gives no count (another kind of file, or one that cannot be read).
// With progress, tells how far the scan is and stops (answering what it has
// counted) when the import is cancelled.
std::uint64_t CheapTriangleCount(const std::string& path, ImportProgress* progress = nullptr);

// True for an FBX file in the text (ASCII) form: one whose first bytes are
// not the binary form's signature, which is how the loader tells them apart.
bool IsTextFbx(const std::string& path);

} // namespace qel
